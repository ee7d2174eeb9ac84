// Reading the streams of a document from its file in one piece.
#pragma once

#include <filesystem>
#include <qpdf/QPDF.hh>

namespace velmora::tools {

// Makes every stream of `pdf`, read from the file at `path`, hand its data on
// in one piece, read straight from the file. qpdf's own reader hands it on in
// pieces of 10 KB, and its writer gathers them into a buffer that grows as it
// goes: for a document of scans or photos that copying took a sixth of the
// time of a merge or protect. The data and filters stay the same. A document
// qpdf had to repair (its warnings say so) is left as it is, since a stream
// length it recovered is its own. A stream that cannot be read from the file
// fails the write with an ErrorException ("ler NAME: the system's
// description"), which the writer's caller returns (PdfOutputFile). The file
// stays open as long as `pdf` does.
void read_streams_whole(QPDF& pdf, const std::filesystem::path& path);

}  // namespace velmora::tools
