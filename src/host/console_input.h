// Waiting for the Enter key, and noticing a console interrupt.
#pragma once

namespace velmora::host {

enum class EnterWait { kPressed, kClosed, kInterrupted };

// Waits until a line is read from standard input, standard input is closed
// or unusable, or INTERRUPTED is raised.
EnterWait esperar_enter();

// Whether the console is the program's alone and closes when it ends, as when
// it was started from Explorer or a shortcut rather than from a command
// prompt (Windows; never elsewhere).
bool console_closes_with_program();

// Makes a console interrupt (Ctrl+C) raise INTERRUPTED instead of ending the
// process. On Windows, closing the console window, signing out and shutting
// down then run the exit routine before the process ends. Start-up only.
void instalar_tratador_de_interrupcao();

}  // namespace velmora::host
