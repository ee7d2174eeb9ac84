// LeakSanitizer's options for the test tools of a sanitizer build that run
// WebKit and then return from main. Its stop-the-world tracer crashes at the
// exit of such a process about every other run, failing a test for nothing;
// the check at exit is left out there (the program itself ends with _Exit and
// never runs it). Every other sanitizer check stays on.

extern "C" const char* __lsan_default_options() { return "leak_check_at_exit=0"; }
