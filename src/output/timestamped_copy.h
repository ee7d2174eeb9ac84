// The time-stamped copy of a result in the output folder.
#pragma once

#include <filesystem>
#include <string>

#include "output/page_request.h"
#include "util/result.h"

namespace velmora::output {

// The copy's file name: `nome_sugerido` split at its last dot, with "_" and
// `stamp` before the extension ("a.b.zip" -> "a.b_<stamp>.zip").
std::string nome_com_carimbo(const std::string& nome_sugerido, const std::string& stamp);

// The stamp of the `number`th copy of one name in one second: `stamp` for
// the first, then `stamp` + "_2", "_3", ...
std::string numbered_stamp(const std::string& stamp, int number);

// Copies `caminho_gerado` into the output folder in force (created when
// missing) as nome_com_carimbo(nome_sugerido, now), or, when a file of that
// name exists, under the first free numbered_stamp, never replacing a file;
// with the source's permission bits and access and modification times.
// Prints the line and returns the target's path. A failure of any step is
// returned, a file_failure at the path concerned, and no copy is left; the
// tool frame answers it as its catch-all answers any failure of the work.
Result<std::filesystem::path> salvar_copia_na_pasta_saida(
    PageRequest& request, const std::filesystem::path& caminho_gerado,
    const std::string& nome_sugerido);

}  // namespace velmora::output
