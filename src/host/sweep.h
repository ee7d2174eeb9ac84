// The sweep of the work folder.
#pragma once

#include "host/work_files.h"

namespace velmora::host {

// Removes the regular files (and links to them) directly inside
// UPLOAD_FOLDER, printing a line for each that cannot be removed and a count
// line when any was removed. Sub-folders are left alone, and so are the
// files that requests in progress hold (work_files.h: their uploads as they
// arrive, their saved uploads and results) unless `held` says to take them
// too, as the exit routine does. Does nothing before start-up has fixed
// UPLOAD_FOLDER. Never fails; safe from several threads at once.
void limpar_arquivos_temp(HeldFiles held = HeldFiles::kPassedOver);

}  // namespace velmora::host
