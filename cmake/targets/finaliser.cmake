# FINALISE.EXE, the small program an uninstaller starts at its very end to
# remove its own file and the emptied install folder. Windows only; the demo
# packs it into its uninstaller (scripts/demo.sh).
# The setup program's target list includes it too (its tests need it).
if(NOT WIN32 OR TARGET finaliser)
  return()
endif()
add_executable(finaliser WIN32 tools/finaliser/finaliser.cpp)
target_link_options(finaliser PRIVATE -municode -s)
target_link_libraries(finaliser PRIVATE shell32)
