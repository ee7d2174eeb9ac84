// Which folder receives the results, and how that choice is remembered.
//
// The choice is held in the Session (output_dir) for the current sign-in and
// in the settings file output_config.json for later runs. Every call resolves
// afresh: nothing is cached.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "output/page_request.h"
#include "output/page_values.h"
#include "util/result.h"

namespace velmora::output {

using Settings = nlohmann::ordered_json;

// The longest output folder path, in bytes: the copies' names (up to about
// 160 bytes) must still fit under it in every system's path limits.
inline constexpr std::size_t kMaxFolderPathBytes = 1024;

// CONFIG_PATH: RUNTIME_DIR joined with output_config.json. Set once at start-up.
void set_config_path(std::filesystem::path path);
const std::filesystem::path& CONFIG_PATH();

// The first of Downloads, Download and Baixados in the home folder that is a
// folder; else the home folder's Downloads, which does not exist.
std::string sugestao_downloads();

// The settings object; an empty object when there is no file or it cannot be
// read (logged). A top-level value that is not an object counts as unreadable.
// (Spelled with the "ç" but without the "ã" of "configuração", and kept so:
// it is the name this function has always been known by.)
Settings carregar_configuraçao_persistida();

// Writes `cfg` pretty-printed to CONFIG_PATH through a temporary file that
// replaces it, so a crash never leaves half a file. A file there that cannot
// be read is first moved to output_config.json.invalido (one line), never
// written over. Failures are logged only.
void salvar_configuracao_persistida(const Settings& cfg);

// Removes what writes of the settings file left beside it when the program
// was ended in the middle of one (output_config.json.tmp-*), each with its
// line when it cannot be removed. For the start, before any request can be
// writing the file.
void limpar_temporarios_da_configuracao();

// The output folder in force for this request: the Session's output_dir, the
// settings file's, QUILLET_OUTPUT_DIR, or the suggestion. Never empty; the
// folder need not exist.
std::string get_output_dir(PageRequest& request);

// A typed folder path as the user means it: a leading "~" is the home folder.
std::string expand_typed_folder(const std::string& typed);

// The path to set for the typed text `pasta`: without white space at either
// end, without the double quotes that Explorer's "Copiar como caminho" puts
// around a path (and the white space inside them), with %NAME% of every set
// environment variable replaced by its value on Windows, and a leading "~"
// made the home folder (expand_typed_folder). Empty when nothing is left.
std::string pasta_digitada(std::string_view pasta);

// Creates `path`, proves it writable with a test file, stores it in the
// Session and (when `persistir`) in the settings file, and prints the line.
// Returns a kInvalid error with a description when `path` is no folder the
// tools could serve (not UTF-8, control characters, longer than
// kMaxFolderPathBytes, not absolute, the work folder or inside it) before
// anything is created, and a
// file_failure when the folder cannot be created or written; nothing is
// stored then.
Status set_output_dir(PageRequest& request, const std::string& path, bool persistir = true);

// Whether the output folder in force is an existing folder outside the work
// folder (one inside it, from the settings file or the environment, would
// lose the copies at the next sweep).
bool exigir_output_dir(PageRequest& request);

// The page values pasta_atual, pasta_definida (as exigir_output_dir) and
// pasta_temporaria (whether pasta_atual is the work folder or inside it,
// which the pages name as the reason it cannot be used).
PageValues output_ctx(PageRequest& request);

}  // namespace velmora::output
