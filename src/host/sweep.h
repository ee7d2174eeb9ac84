// The sweep of the work folder.
#pragma once

namespace velmora::host {

// Removes the regular files (and links to them) directly inside
// UPLOAD_FOLDER, printing a line for each that cannot be removed and a count
// line when any was removed. Sub-folders, and the files that requests in
// progress hold (work_files.h), are left alone. Does nothing before start-up
// has fixed UPLOAD_FOLDER. Never fails; safe from several threads at once.
void limpar_arquivos_temp();

}  // namespace velmora::host
