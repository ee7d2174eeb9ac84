// Marks the entry point of a module of the program, the one name that the
// program looks up in it; everything else in a module stays hidden.
#pragma once

#if defined(_WIN32)
#define VELMORA_MODULE_EXPORT
#else
#define VELMORA_MODULE_EXPORT __attribute__((visibility("default")))
#endif
