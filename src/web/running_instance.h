// The program started while another copy of it runs in the user's session.
#pragma once

namespace velmora::web {

// Asks the copy that runs to bring its window forward (POST /janela/frente),
// waiting up to 10 s for one that is still starting, and prints the one line
// of this start: that the program is open and its window was brought
// forward, or why it could not be asked. Touches no file of the running
// copy.
void trazer_programa_aberto();

}  // namespace velmora::web
