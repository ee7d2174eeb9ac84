// Read by clang-tidy only (scripts/check-tidy), before each file. clang (14
// to 19) cannot parse qpdf 11's <qpdf/JSON.hh> as C++20 against libstdc++
// 12: it instantiates the constexpr destructor of std::vector<JSON> while
// JSON is still incomplete, and every file that includes a qpdf header fails
// to compile. No code here uses JSON, so this declares it and keeps its
// header out, with the headers that it would have brought in.
#pragma once

#include <qpdf/DLL.h>
#include <qpdf/Types.h>
#include <qpdf/PointerHolder.hh>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#define JSON_HH
class JSON;
