// Waiting for the Enter key, and noticing a console interrupt.
#pragma once

namespace velmora::host {

enum class EnterWait { kPressed, kClosed, kInterrupted };

// Waits until a line is read from standard input, standard input is closed
// or unusable, or INTERRUPTED is raised.
EnterWait esperar_enter();

// Makes a console interrupt (Ctrl+C) raise INTERRUPTED instead of ending the
// process. Start-up only.
void instalar_tratador_de_interrupcao();

}  // namespace velmora::host
