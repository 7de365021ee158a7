# Values that every program of the system must agree on. They are build
# settings, not source constants: a publisher builds the compiler and the setup
# program from the same cache and may choose their own values.
set(TARN_INSTALL_LOG_KEY
  "5174885823184184038189679275418093476297516838332516771712540417470620698542745341970428765812690603337926571162950442968678535701892100477260785714385181924149155645681739308520808922112597534751812583507783069468622071244633167562159999186224"
  CACHE STRING "Digit key (244 decimal digits) that enciphers install log entries")
set(TARN_UPDATE_PARAM_KEY
  "1981888602331771142923872051323373587134034745940540209598050281650080372760424659365532679389909094371984617874301571336451076109274686332667810251050872660185590873609442086562443067566553002546307266112912689798200098181840835525844461133965"
  CACHE STRING "Digit key (244 decimal digits) that enciphers the second parameter of pak update commands")
set(TARN_PAK_ACCESS_WORD "quarrel"
  CACHE STRING "Access word (seven lower-case ASCII letters) that allows changing a pak's official flag")

foreach(key TARN_INSTALL_LOG_KEY TARN_UPDATE_PARAM_KEY)
  if(NOT "${${key}}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${key} must consist of decimal digits only")
  endif()
  string(LENGTH "${${key}}" key_length)
  if(NOT key_length EQUAL 244)
    message(FATAL_ERROR "${key} must be 244 digits long, not ${key_length}")
  endif()
endforeach()
if(NOT TARN_PAK_ACCESS_WORD MATCHES "^[a-z][a-z][a-z][a-z][a-z][a-z][a-z]$")
  message(FATAL_ERROR "TARN_PAK_ACCESS_WORD must be seven lower-case ASCII letters")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
