// Where a bookmark of a document leads: its explicit destination, found
// through the names a document may give its destinations.
#pragma once

#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace velmora::tools {

// The destinations of one document. Uses the document from the calling
// thread only; it must outlive this.
class Destinations {
 public:
  explicit Destinations(QPDF& pdf) : pdf_(pdf) {}

  // The explicit destination (an array whose first item should be a page)
  // that the bookmark `item` leads to: its /Dest, or the target of its GoTo
  // action. Null for a bookmark of any other action or none, and for a name
  // the document does not define.
  QPDFObjectHandle of_bookmark(QPDFObjectHandle item);

  // `destination` (explicit, a name or a string) as an explicit destination,
  // or null. Names are looked up in the catalog's /Dests and strings in the
  // /Dests name tree, each also in the other place, since writers mix them up;
  // a named destination may be a dictionary that holds the array as /D.
  QPDFObjectHandle resolve(QPDFObjectHandle destination);

 private:
  QPDFObjectHandle from_name_tree(const std::string& text);

  QPDF& pdf_;
  std::unique_ptr<QPDFNameTreeObjectHelper> names_;
};

}  // namespace velmora::tools
