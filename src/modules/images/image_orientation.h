// The camera's orientation tag of an image file: how its stored pixels are to
// be turned and mirrored to be seen the right way up, as phones record it
// instead of turning the pixels themselves.
#pragma once

#include <string_view>

namespace velmora::tools {

// The values of the tag (EXIF and TIFF tag 274), by where the first stored
// row and column are seen: 1 top and left, as stored; 2 top and right
// (mirrored); 3 bottom and right (half a turn); 4 bottom and left (mirrored
// top to bottom); 5 left and top (mirrored along the diagonal); 6 right and
// top (a quarter turn clockwise); 7 right and bottom; 8 left and bottom (a
// quarter turn counter-clockwise).
inline constexpr int kUpright = 1;

// The orientation tag of the image file `content`: the Exif APP1 segment of a
// JPEG, the eXIf chunk of a PNG, the EXIF chunk of a WebP, the first IFD of a
// TIFF. kUpright when the file has none, names a value outside 1 to 8, or
// cannot be read that far. Reads headers only, never past `content`.
int orientation_tag(std::string_view content);

// Whether an image of `orientation` is seen with its width and height swapped.
inline bool swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace velmora::tools
