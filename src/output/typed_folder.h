// The folder path that a user types or pastes on the settings page.
#pragma once

#include <string>
#include <string_view>

namespace velmora::output {

// The path to set for the typed text `pasta`: without white space at either
// end, without the double quotes that Explorer's "Copiar como caminho" puts
// around a path (and the white space inside them), with %NAME% of every set
// environment variable replaced by its value on Windows, and a leading "~"
// made the home folder (expand_typed_folder). Empty when nothing is left.
std::string pasta_digitada(std::string_view pasta);

}  // namespace velmora::output
