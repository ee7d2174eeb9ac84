/* A library with a name no system folder holds, which the library search
   test leaves where no program should look for it. */
__declspec(dllexport) int velmora_planted(void) { return 42; }
