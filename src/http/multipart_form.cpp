/*
 * Turns the parser's callbacks into a filled Form. Each part's head picks a destination, held in
 * file_ or text_; the content slices that follow go there, and a part with neither set is dropped
 * as it streams. Kept files enter the form on arrival, but text fields wait in texts_ until
 * finish() finds the body whole. Exceeding a text limit stops the reading, while a malformed body
 * or a failed write lets it run on until finish() reports it.
 */
#include "http/multipart_form.h"

#include <algorithm>

namespace velmora::http {
namespace {

// At this charge, 65536 fields with neither name nor value reach kFormTextLimit exactly, and the
// next one is refused.
constexpr std::size_t kFieldOverhead = 64;

}  // namespace

// The callbacks capture `this`, so a copied or moved reader would still call into the original.
// The policy and the form are held by reference and must outlive the reader.
MultipartFormReader::MultipartFormReader(const std::string& boundary, const FormPolicy& policy,
                                         std::filesystem::path spool_folder, Form& form)
    : policy_(policy),
      spool_folder_(std::move(spool_folder)),
      form_(form),
      parser_(
          boundary, [this](const PartHead& head) { start_part(head); },
          [this](std::string_view content) { add_content(content); }, [this] { end_file(); }) {}

void MultipartFormReader::start_part(const PartHead& head) {
  file_ = nullptr;
  text_ = nullptr;
  if (!head.has_filename) {
    // Each field also costs its place in the list, empty or not.
    text_bytes_ += head.name.size() + kFieldOverhead;
    if (text_bytes_ > kFormTextLimit) {
      too_large_ = true;
      return;
    }
    texts_.emplace_back(head.name, "");
    // This pointer into texts_ stays valid because the vector grows only here, when a new part has
    // already replaced the old pointer.
    text_ = &texts_.back().second;
    return;
  }
  auto field =
      std::find_if(policy_.file_fields.begin(), policy_.file_fields.end(),
                   [&head](const FormPolicy::FileField& f) { return f.name == head.name; });
  if (field == policy_.file_fields.end()) return;
  auto kept = std::find_if(kept_.begin(), kept_.end(),
                           [&head](const auto& k) { return k.first == head.name; });
  if (kept == kept_.end()) kept = kept_.insert(kept_.end(), {head.name, 0});
  if (kept->second >= field->most) {
    form_.count_skipped_file(head.name);
    return;
  }
  ++kept->second;
  UploadedFile& file = form_.add_file(head.name);
  file.filename = head.filename;
  file.content_type = head.content_type;
  // After a failed write the rest of the body is only read, not kept.
  if (!failure_) file.content = SpoolFile(spool_folder_);
  file_ = &file;
}

void MultipartFormReader::add_content(std::string_view content) {
  if (text_) {
    text_bytes_ += content.size();
    if (text_->size() + content.size() > policy_.text_field_limit || text_bytes_ > kFormTextLimit) {
      too_large_ = true;
      text_ = nullptr;
      return;
    }
    text_->append(content);
  } else if (file_ && !failure_) {
    if (Status appended = file_->content.append(content.data(), content.size()); !appended) {
      failure_ = appended.error();
      // The form can no longer be used, and the rest of the body may take
      // long to arrive: what it spooled goes at once.
      for (const auto& [name, count] : kept_) {
        for (UploadedFile* kept : form_.files(name)) kept->content = SpoolFile();
      }
    }
  }
}

void MultipartFormReader::end_file() {
  if (file_) file_->content.finish();
  file_ = nullptr;
  text_ = nullptr;
}

bool MultipartFormReader::feed(std::string_view piece) {
  if (too_large_) return false;
  if (!malformed_) malformed_ = !parser_.feed(piece);
  return !too_large_;
}

Status MultipartFormReader::finish() {
  end_file();
  // A failed write is reported ahead of a malformed body when both happened.
  if (failure_) return *failure_;
  if (malformed_ || !parser_.complete()) return malformed_multipart_body();
  for (auto& [name, value] : texts_) form_.add_field(std::move(name), std::move(value));
  texts_.clear();
  return {};
}

}  // namespace velmora::http
