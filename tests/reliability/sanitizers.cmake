# Included at the end of project(velmora) by the asan preset.
#
# The end-to-end harness starts the program with an environment of its own,
# so ASAN_OPTIONS and UBSAN_OPTIONS never reach it: the program carries its
# options instead, and writes any report into sanitizer-reports/ of the build,
# where scripts/test looks for them after the suite.
set(VELMORA_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)

function(velmora_sanitizer_defaults)
  if(NOT TARGET velmora)
    return()
  endif()
  target_sources(velmora PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizer_defaults.cpp)
  set_source_files_properties(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizer_defaults.cpp
    PROPERTIES COMPILE_DEFINITIONS
      "VELMORA_SANITIZER_LOG=\"${VELMORA_SANITIZER_REPORTS}/velmora\";VELMORA_LSAN_SUPPRESSIONS=\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lsan.supp\"")
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmora_sanitizer_defaults)
