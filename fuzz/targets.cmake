# The libFuzzer targets, included by fuzzing.cmake once the whole project is
# defined. They cover the parts of the program that read what a user or a
# browser sends: names, cookies, the settings file, multipart forms, the
# split's page ranges, PDFs and images. Each CTest test runs one target for a
# bounded time from its committed seed corpus (fuzz/corpus/<target>, where a
# crash once found stays as a regression input); new inputs go to the build
# folder only.

set(VELMORA_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz test runs")

set(fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(velmora_fuzz_support STATIC ${fuzz_dir}/fuzz_support.cpp)
target_link_libraries(velmora_fuzz_support PUBLIC velmora_core)
target_compile_definitions(velmora_fuzz_support PUBLIC
  VELMORA_TEMPLATES="${CMAKE_SOURCE_DIR}/templates")

set(fuzz_work ${CMAKE_BINARY_DIR}/fuzz)
set(fuzz_env
  "ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:print_stacktrace=1"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/reliability/lsan.supp:print_suppressions=0")

# velmora_fuzz(<name> [ARGS libFuzzer options...]) builds <name>_fuzz from
# <name>_fuzz.cpp and adds the test fuzz_<name>.
function(velmora_fuzz name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ARGS")
  add_executable(${name}_fuzz ${fuzz_dir}/${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE velmora_fuzz_support)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  file(MAKE_DIRECTORY ${fuzz_work}/${name}/corpus ${fuzz_work}/${name}/artifacts)
  add_test(NAME fuzz_${name}
    COMMAND ${name}_fuzz -max_total_time=${VELMORA_FUZZ_SECONDS} -timeout=30
            -rss_limit_mb=3072 -close_fd_mask=1 -print_final_stats=1 ${arg_ARGS}
            -artifact_prefix=${fuzz_work}/${name}/artifacts/
            ${fuzz_work}/${name}/corpus ${fuzz_dir}/corpus/${name})
  math(EXPR limit "${VELMORA_FUZZ_SECONDS} * 3 + 60")
  set_tests_properties(fuzz_${name} PROPERTIES
    ENVIRONMENT "${fuzz_env}" TIMEOUT ${limit} LABELS fuzz)
endfunction()

velmora_fuzz(secure_filename ARGS -max_len=4096)
velmora_fuzz(session_cookie ARGS -max_len=8192)
velmora_fuzz(settings_file ARGS -max_len=65536)
velmora_fuzz(multipart ARGS -max_len=65536)
velmora_fuzz(request ARGS -max_len=16384)
velmora_fuzz(page_ranges ARGS -max_len=4096)
velmora_fuzz(pdf ARGS -max_len=262144)
velmora_fuzz(image ARGS -max_len=262144)
# The image code is a module of the program; the target calls it directly.
target_link_libraries(image_fuzz PRIVATE velmora_image_code)
# It sees qpdf's headers, which clang compiles as C++17 only (fuzzing.cmake).
set_target_properties(pdf_fuzz PROPERTIES CXX_STANDARD 17)
