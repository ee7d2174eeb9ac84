// The exit routine.
#pragma once

namespace velmora::host {

// Sweeps the work folder, lowers the running flag, closes the desktop window
// when there is one, and ends the process at once with status 0. Never
// returns; takes no lock; may run on several threads at once, the first to
// reach the end ending the process.
[[noreturn]] void encerrar_aplicacao();

}  // namespace velmora::host
