// How the program ends: the exit routine, the inactivity watch and the
// shutdown request's thread.
#pragma once

namespace velmora::host {

// Sweeps the work folder (the files of requests still running included),
// lowers the running flag, closes the desktop window
// when there is one, and ends the process at once with status 0. Never
// returns; takes no lock; may run on several threads at once, the first to
// reach the end ending the process.
[[noreturn]] void encerrar_aplicacao();

// Whether the gap since the last activity is past the limit (strictly more).
bool inatividade_excedida(double agora, double ultimo_acesso, double limite);

// The body of the inactivity watch thread: every 30 seconds, ends the program
// through the exit routine once more than TIMEOUT seconds have passed since
// the last request; stops when the running flag is found down.
void monitorar_inatividade();

// The body of the shutdown thread: waits 2 seconds, then runs the exit routine.
[[noreturn]] void shutdown_server();

}  // namespace velmora::host
