# Included at the end of project(velmora) by the asan preset.
#
# The end-to-end harness starts the program with an environment of its own,
# so ASAN_OPTIONS and UBSAN_OPTIONS never reach it: the program carries its
# options instead, and writes any report into sanitizer-reports/ of the build,
# where scripts/test looks for them after the suite.
set(VELMORA_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
# The sanitizers cannot write a report into a folder that is not there.
file(MAKE_DIRECTORY ${VELMORA_SANITIZER_REPORTS})

function(velmora_sanitizer_defaults)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  if(TARGET velmora)
    target_sources(velmora PRIVATE ${here}/sanitizer_defaults.cpp)
    set_source_files_properties(${here}/sanitizer_defaults.cpp
      PROPERTIES COMPILE_DEFINITIONS
        "VELMORA_SANITIZER_LOG=\"${VELMORA_SANITIZER_REPORTS}/velmora\";VELMORA_LSAN_SUPPRESSIONS=\"${here}/lsan.supp\"")
  endif()
  if(TARGET velmora_window_driver)
    target_sources(velmora_window_driver PRIVATE ${here}/window_tool_leak_check.cpp)
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmora_sanitizer_defaults)
