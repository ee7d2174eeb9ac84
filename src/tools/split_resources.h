// Narrowing a page's resources to what its content names, before the page is
// split off into a document of its own, within a bound on what that costs.
#pragma once

#include <cstdint>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace velmora::tools {

// What narrowing may parse of one page: its decoded content and that of the
// form XObjects it draws. The parser holds about three times as much in
// memory, and real pages stay far below it.
inline constexpr std::uint64_t kMaxPrunedContentBytes = 4 << 20;

// The decoded bytes of content that narrowing `page`'s resources parses: its
// content streams, and each form XObject of its resources (recursively) once
// for every name it is listed under, as the parser meets them. Counting stops
// as soon as the total passes `limit`, and the value is then over it; content
// that cannot be decoded counts as over it too, since it cannot be parsed.
// Decodes as it counts and keeps nothing: memory stays constant. Throws only
// when memory runs out.
std::uint64_t content_bytes_to_parse(QPDFPageObjectHelper page, std::uint64_t limit);

// Removes from `page`'s resources (and from those of the form XObjects it
// draws) the fonts and XObjects its content never names, so that a page of a
// document whose pages share one resource dictionary carries only its own.
// A page whose content passes `max_content` keeps its resources whole, and so
// does one whose content cannot be parsed.
// Changes `page`'s document, which belongs to the calling thread.
void prune_unused_resources(QPDFPageObjectHelper page,
                            std::uint64_t max_content = kMaxPrunedContentBytes);

}  // namespace velmora::tools
