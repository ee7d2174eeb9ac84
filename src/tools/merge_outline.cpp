#include "tools/merge_outline.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <qpdf/QUtil.hh>
#include <set>
#include <utility>

#include "tools/pdf_destinations.h"
#include "util/result.h"
#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

// Real outlines nest a handful of levels and hold at most some thousands of
// bookmarks; past these a file's outline is taken as damaged. The bounds also
// keep the walk below (which recurses once per level) shallow.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxBookmarks = 10000;

// An explicit destination has the page, the kind of view and at most four
// numbers.
constexpr int kMaxDestinationItems = 6;

// A bookmark as it is written into the result.
struct Bookmark {
  QPDFObjectHandle title;        // a text string
  QPDFObjectHandle destination;  // explicit, into the result; uninitialized for none
  QPDFObjectHandle color;        // /C, or uninitialized
  QPDFObjectHandle style;        // /F, or uninitialized
  bool open = false;
  std::vector<Bookmark> children;
};

QPDFObjectHandle view_of_whole_page(const QPDFObjectHandle& page) {
  // The left, top and zoom that the reader has now: a jump to a file keeps
  // the zoom the user chose.
  return QPDFObjectHandle::newArray({page, QPDFObjectHandle::newName("/XYZ"),
                                     QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull(),
                                     QPDFObjectHandle::newNull()});
}

// A number or name of a destination or colour, made anew for the result.
QPDFObjectHandle number_or_name(QPDFObjectHandle item) {
  if (item.isName()) return QPDFObjectHandle::newName(item.getName());
  if (item.isInteger()) return QPDFObjectHandle::newInteger(item.getIntValue());
  if (item.isReal()) return QPDFObjectHandle::newReal(item.getRealValue());
  return QPDFObjectHandle::newNull();
}

// Reads one file's outline into bookmarks whose destinations point into the
// result, from `source`'s catalog.
class OutlineReader {
 public:
  OutlineReader(QPDF& source, const PageMap& pages) : source_(source), pages_(pages) {}

  // The bookmarks, or why the outline cannot be used (kInvalid). qpdf's own
  // exceptions pass through.
  Result<std::vector<Bookmark>> read() {
    QPDFObjectHandle outlines = source_.getRoot().getKey("/Outlines");
    if (outlines.isNull()) return std::vector<Bookmark>{};
    if (!outlines.isDictionary()) return damage("lista de marcadores de tipo inválido");
    QPDFObjectHandle first = outlines.getKey("/First");
    if (first.isNull()) return std::vector<Bookmark>{};
    return read_siblings(first, 1);
  }

 private:
  static Error damage(std::string reason) { return Error(ErrorKind::kInvalid, std::move(reason)); }

  Result<std::vector<Bookmark>> read_siblings(const QPDFObjectHandle& first, int depth) {
    if (depth > kMaxDepth) return damage("mais de " + std::to_string(kMaxDepth) + " níveis");
    std::vector<Bookmark> siblings;
    for (QPDFObjectHandle item = first; !item.isNull(); item = item.getKey("/Next")) {
      Result<Bookmark> bookmark = read_item(item, depth);
      if (!bookmark) return bookmark.error();
      siblings.push_back(std::move(bookmark).value());
    }
    return siblings;
  }

  Result<Bookmark> read_item(QPDFObjectHandle item, int depth) {
    if (!item.isDictionary()) return damage("marcador de tipo inválido");
    // Every item is walked once, so a second visit is a loop (or an item
    // shared by two parents, which makes a loop for readers that follow
    // /Parent).
    if (item.isIndirect() && !seen_.insert(item.getObjGen()).second) {
      return damage("laço entre os marcadores");
    }
    if (++count_ > kMaxBookmarks) {
      return damage("mais de " + std::to_string(kMaxBookmarks) + " marcadores");
    }
    Bookmark bookmark;
    QPDFObjectHandle title = item.getKey("/Title");
    if (!title.isNull() && !title.isString()) return damage("título de tipo inválido");
    bookmark.title = pdf_text_string(title.isString() ? title.getUTF8Value() : std::string());
    bookmark.destination = destination_of(item);
    QPDFObjectHandle color = item.getKey("/C");
    if (color.isArray() && color.getArrayNItems() == 3) {
      std::vector<QPDFObjectHandle> rgb;
      for (int i = 0; i < 3; ++i) {
        QPDFObjectHandle part = color.getArrayItem(i);
        if (part.isNumber()) rgb.push_back(number_or_name(part));
      }
      if (rgb.size() == 3) bookmark.color = QPDFObjectHandle::newArray(rgb);
    }
    QPDFObjectHandle style = item.getKey("/F");
    if (style.isInteger()) bookmark.style = QPDFObjectHandle::newInteger(style.getIntValue() & 3);
    QPDFObjectHandle count = item.getKey("/Count");
    bookmark.open = count.isInteger() && count.getIntValue() > 0;
    QPDFObjectHandle first_child = item.getKey("/First");
    if (!first_child.isNull()) {
      Result<std::vector<Bookmark>> children = read_siblings(first_child, depth + 1);
      if (!children) return children.error();
      bookmark.children = std::move(children).value();
    }
    return bookmark;
  }

  // The bookmark's destination in the result: its /Dest, or the target of its
  // GoTo action. Other actions lead nowhere in the result.
  QPDFObjectHandle destination_of(const QPDFObjectHandle& item) {
    QPDFObjectHandle destination = destinations_.of_bookmark(item);
    if (!destination.isArray() || destination.getArrayNItems() < 1) return {};
    QPDFObjectHandle page = destination.getArrayItem(0);
    if (!page.isIndirect()) return {};
    auto found = pages_.find(page.getObjGen());
    if (found == pages_.end()) return {};
    const int items = std::min(destination.getArrayNItems(), kMaxDestinationItems);
    std::vector<QPDFObjectHandle> moved = {found->second};
    for (int i = 1; i < items; ++i) moved.push_back(number_or_name(destination.getArrayItem(i)));
    if (moved.size() < 2 || !moved[1].isName()) return view_of_whole_page(found->second);
    return QPDFObjectHandle::newArray(moved);
  }

  QPDF& source_;
  const PageMap& pages_;
  Destinations destinations_{source_};
  std::set<QPDFObjGen> seen_;
  std::size_t count_ = 0;
};

// Writes `bookmarks` into `target` as the children of `parent` and returns
// how many of them and their descendants show while `parent` is open.
std::int64_t write_children(QPDF& target, QPDFObjectHandle parent,
                            const std::vector<Bookmark>& bookmarks) {
  std::int64_t visible = 0;
  QPDFObjectHandle previous;
  for (const Bookmark& bookmark : bookmarks) {
    QPDFObjectHandle item = target.makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", bookmark.title);
    item.replaceKey("/Parent", parent);
    if (bookmark.destination.isInitialized()) item.replaceKey("/Dest", bookmark.destination);
    if (bookmark.color.isInitialized()) item.replaceKey("/C", bookmark.color);
    if (bookmark.style.isInitialized()) item.replaceKey("/F", bookmark.style);
    if (!bookmark.children.empty()) {
      const std::int64_t below = write_children(target, item, bookmark.children);
      item.replaceKey("/Count", QPDFObjectHandle::newInteger(bookmark.open ? below : -below));
      if (bookmark.open) visible += below;
    }
    if (previous.isInitialized()) {
      previous.replaceKey("/Next", item);
      item.replaceKey("/Prev", previous);
    } else {
      parent.replaceKey("/First", item);
    }
    previous = item;
    ++visible;
  }
  if (previous.isInitialized()) parent.replaceKey("/Last", previous);
  return visible;
}

}  // namespace

MergedFile merged_file(std::string title, QPDF& source,
                       const std::vector<QPDFPageObjectHelper>& source_pages,
                       const std::vector<QPDFObjectHandle>& copies) {
  MergedFile file{std::move(title), &source, {}, {}};
  const std::size_t count = std::min(source_pages.size(), copies.size());
  for (std::size_t i = 0; i < count; ++i) {
    // A page that stands twice in the source keeps its first copy.
    file.pages.emplace(QPDFPageObjectHelper(source_pages[i]).getObjectHandle().getObjGen(),
                       copies[i]);
  }
  if (count > 0) file.first_page = copies.front();
  return file;
}

std::string bookmark_title(std::string_view client_name) {
  if (ends_with(lower_ascii(client_name), ".pdf")) client_name.remove_suffix(4);
  return std::string(client_name);
}

QPDFObjectHandle pdf_text_string(std::string_view utf8) {
  const bool printable_ascii =
      std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
  if (printable_ascii) return QPDFObjectHandle::newString(std::string(utf8));
  return QPDFObjectHandle::newString(QUtil::utf8_to_utf16(std::string(utf8)));
}

std::vector<OutlineDamage> add_merge_outline(QPDF& target, const std::vector<MergedFile>& files) {
  std::vector<OutlineDamage> damaged;
  std::vector<Bookmark> top;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const MergedFile& file = files[i];
    Bookmark bookmark;
    bookmark.title = pdf_text_string(file.title);
    if (file.first_page.isInitialized()) bookmark.destination = view_of_whole_page(file.first_page);
    try {
      Result<std::vector<Bookmark>> children = OutlineReader(*file.source, file.pages).read();
      if (children) {
        bookmark.children = std::move(children).value();
      } else {
        damaged.push_back({i, children.error().text()});
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      damaged.push_back({i, std::string("leitura falhou (") + e.what() + ")"});
    }
    top.push_back(std::move(bookmark));
  }

  QPDFObjectHandle outlines =
      target.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
  const std::int64_t visible = write_children(target, outlines, top);
  outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(visible));
  QPDFObjectHandle root = target.getRoot();
  root.replaceKey("/Outlines", outlines);
  root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
  return damaged;
}

}  // namespace velmora::tools
