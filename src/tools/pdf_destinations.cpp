/*
 * Follows a bookmark to its destination array. of_bookmark picks the raw destination from the item
 * and hands it to resolve, which looks names and strings up in both of the catalog's places,
 * unwraps a dictionary and lets only an array through. Whatever fails on the way comes out as
 * null. The name tree helper is built at the first lookup that needs it and kept in names_.
 */
#include "tools/pdf_destinations.h"

#include <exception>
#include <new>
#include <string>

namespace velmora::tools {
namespace {

// `dictionary`'s entry `key`, or null when `dictionary` is not one. qpdf
// treats a lookup in anything else as a fault of the caller.
QPDFObjectHandle entry(QPDFObjectHandle dictionary, const std::string& key) {
  // Null is no dictionary either, so nested calls carry a missing level through as null.
  return dictionary.isDictionary() ? dictionary.getKey(key) : QPDFObjectHandle::newNull();
}

}  // namespace

QPDFObjectHandle Destinations::of_bookmark(QPDFObjectHandle item) {
  // /Dest wins: when it resolves to nothing, the action is not tried.
  if (item.hasKey("/Dest")) return resolve(item.getKey("/Dest"));
  QPDFObjectHandle action = item.getKey("/A");
  if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) {
    return resolve(action.getKey("/D"));
  }
  return QPDFObjectHandle::newNull();
}

QPDFObjectHandle Destinations::resolve(QPDFObjectHandle destination) {
  if (destination.isName() || destination.isString()) {
    // getName keeps the leading slash. It is cut for the tree, whose keys have none, and put back
    // for the dictionary.
    const std::string text =
        destination.isName() ? destination.getName().substr(1) : destination.getUTF8Value();
    QPDFObjectHandle in_dictionary = entry(entry(pdf_.getRoot(), "/Dests"), "/" + text);
    QPDFObjectHandle in_tree = from_name_tree(text);
    if (destination.isName()) {
      destination = in_dictionary.isNull() ? in_tree : in_dictionary;
    } else {
      destination = in_tree.isNull() ? in_dictionary : in_tree;
    }
  }
  // Applies to looked-up values as well as direct ones. A name found under a name is not followed
  // again, so names cannot loop.
  if (destination.isDictionary()) destination = destination.getKey("/D");
  return destination.isArray() ? destination : QPDFObjectHandle::newNull();
}

QPDFObjectHandle Destinations::from_name_tree(const std::string& text) {
  QPDFObjectHandle tree = entry(entry(pdf_.getRoot(), "/Names"), "/Dests");
  if (!tree.isDictionary()) return QPDFObjectHandle::newNull();
  // A broken name tree loses its names, not the bookmarks.
  try {
    if (!names_) names_ = std::make_unique<QPDFNameTreeObjectHelper>(tree, pdf_, false);
    QPDFObjectHandle found;
    if (names_->findObject(text, found)) return found;
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the tree, so it is passed on.
    throw;
  } catch (const std::exception&) {
  }
  return QPDFObjectHandle::newNull();
}

}  // namespace velmora::tools
