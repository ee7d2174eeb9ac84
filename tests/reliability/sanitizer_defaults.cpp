// Sanitizer options built into the program of a sanitizer build. A report
// ends the process at once and is written to a file of the build, so that a
// fault in a request thread cannot go unseen behind an answer that still came.
// The environment's variables, where a caller passes them, still win.

extern "C" {

const char* __asan_default_options() {
  return "halt_on_error=1:abort_on_error=0:detect_leaks=1:print_stacktrace=1:"
         "check_initialization_order=1:log_path=" VELMORA_SANITIZER_LOG;
}

const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:log_path=" VELMORA_SANITIZER_LOG;
}

const char* __lsan_default_options() {
  return "suppressions=" VELMORA_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

}  // extern "C"
