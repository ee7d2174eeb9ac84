// What every module of the program (src/modules/NAME, and src/window) shares:
// the mark on its entry point. A module is a folder whose files build one
// shared library on Linux, loaded by the program at run time (see
// host/program_module.h), and are linked into the one Windows program. It
// speaks to the program through a table of functions:
//
//   struct SomeModule {
//     int api_version;       // the version of the table of the build that made it
//     Status (*start)();     // readies the module for the process
//     ...                    // the module's own functions
//   };
//
// A module is always built with the program it ships with, so the table speaks
// C++. Its code includes only its own folder, this file and the util headers
// that hold no code of their own: it links none of the program, whose console
// and other process-wide state exist once, in the program.
#pragma once

// Marks a module's entry point, the C function that gives its table and the
// one name the program looks up in it; everything else in a module stays
// hidden.
#if defined(_WIN32)
#define VELMORA_MODULE_EXPORT
#else
#define VELMORA_MODULE_EXPORT __attribute__((visibility("default")))
#endif
