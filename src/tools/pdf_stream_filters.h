// The stream filters through which qpdf decodes every Flate, LZW and
// run-length stream of every document: the object and cross-reference streams
// it reads, and the contents the tools count or parse. What they inflate counts
// against the program's InflateBudget, so that a small file whose streams
// inflate to gigabytes fails like a damaged one instead of exhausting memory.
#pragma once

#include <cstdint>

#include "tools/inflate_budget.h"

namespace velmora::tools {

// What all documents' decodes may hold at once, and the decodes of one request
// (a tool request; an open_pdfs batch without one). Real documents keep their
// object and cross-reference streams to a few megabytes; contents counted for
// the split are cut at a few megabytes already.
inline constexpr std::uint64_t kPdfInflateBytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kPdfRequestInflateBytes = std::uint64_t{128} << 20;

InflateBudget& pdf_inflate_budget();

// Puts the filters in place of qpdf's own, once for the process; any thread
// may call it any number of times, and it returns only once they are in
// place. Must be called before any document is decoded.
void use_metered_stream_filters();

}  // namespace velmora::tools
