# Runs "mksetup --inspect" on the demo's package and compares the listing with
# the committed one (tests/compiler/data/demo_inspect.txt): every entry with
# its group, size and check, the setup information and the compiled script
# line by line. What depends on the deflater (stored sizes, offsets,
# checksums of the stored bytes, even whether a small entry is worth packing)
# and on the build's keys (enciphered parameters) is masked.
#   -DMKSETUP=... -DPACKAGE=... -DEXPECTED=... -DACTUAL=... [-DEMULATOR=...]
cmake_policy(SET CMP0007 NEW)  # keep the empty lines
execute_process(COMMAND ${EMULATOR} ${MKSETUP} --inspect ${PACKAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mksetup --inspect failed (${rc}): ${out}${err}")
endif()
string(REPLACE "\r" "" out "${out}")
string(REGEX REPLACE "Table Offset: [0-9]+" "Table Offset: *" out "${out}")
string(REGEX REPLACE "stored: [0-9]+  original: ([0-9]+)  offset: [0-9]+  crc: [0-9A-F]+"
       "original: \\1" out "${out}")
string(REGEX REPLACE "(\n *[0-9]+: [a-z_]+ \"[^\"\n]*\") \"[^\"\n]*\"([^\n]*\\[parameter 2 enciphered\\])"
       "\\1 \"*\"\\2" out "${out}")
file(WRITE ${ACTUAL} "${out}")
file(READ ${EXPECTED} expected)
string(REPLACE "\r" "" expected "${expected}")
if(NOT out STREQUAL expected)
  # Lines as list elements: brackets would hold the list together, so they are
  # shown as braces.
  foreach(side out expected)
    string(REPLACE "[" "{" shown "${${side}}")
    string(REPLACE "]" "}" shown "${shown}")
    string(REPLACE ";" "," shown "${shown}")
    string(REPLACE "\n" ";" ${side}_lines "${shown}")
  endforeach()
  set(got_lines ${out_lines})
  set(want_lines ${expected_lines})
  set(n 0)
  foreach(want IN LISTS want_lines)
    list(LENGTH got_lines count)
    if(n LESS count)
      list(GET got_lines ${n} got)
    else()
      set(got "(end of the listing)")
    endif()
    if(NOT got STREQUAL want)
      math(EXPR line "${n} + 1")
      message(FATAL_ERROR "The listing differs from ${EXPECTED} at line ${line}:\n"
                          "  expected: ${want}\n  got:      ${got}\nWhole listing: ${ACTUAL}")
    endif()
    math(EXPR n "${n} + 1")
  endforeach()
  message(FATAL_ERROR "The listing is longer than ${EXPECTED}; whole listing: ${ACTUAL}")
endif()
