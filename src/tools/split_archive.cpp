#include "tools/split_archive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <qpdf/QPDFWriter.hh>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/usable_cpus.h"
#include "tools/page_ranges.h"
#include "tools/pdf_output_file.h"
#include "tools/pdf_stream_filters.h"
#include "tools/split_deflate.h"
#include "tools/split_page_queue.h"
#include "tools/split_resources.h"
#include "util/cancellation.h"
#include "util/paths.h"

namespace velmora::tools {
namespace {

// What the pages being made and those waiting for the archive may hold
// together: a few times the upload, since a page can carry a resource as
// large as the whole file, but never less than this.
constexpr std::uint64_t kWindowInputs = 8;
constexpr std::uint64_t kMinWindowBytes = std::uint64_t{128} << 20;
// The shared pieces of a document come from the file itself: twice its size
// holds them and their compressed blocks.
constexpr std::uint64_t kSharedInputs = 2;
constexpr std::uint64_t kMinSharedBytes = std::uint64_t{16} << 20;

Error compression_failed() { return Error(ErrorKind::kSystem, "compressão da página falhou"); }

// The document of `wanted`'s pages of `pages` (those of `source`) compressed
// as it is written, so that it is never held whole uncompressed as well.
// qpdf's exceptions pass.
Result<DeflatedMember> deflated_member(QPDF& source, const std::vector<QPDFPageObjectHelper>& pages,
                                       const SplitMember& wanted, SharedBlocks& shared) {
  std::vector<QPDFPageObjectHelper> own;
  own.reserve(wanted.pages.size());
  for (std::size_t index : wanted.pages) own.push_back(pages.at(index));
  DeflatedMember member;
  try {
    MemberDeflater deflater(member, shared);
    write_pages_pdf(source, own, deflater);
    deflater.done();
  } catch (const ErrorException& e) {
    return e.error();
  }
  if (member.deflate_size() == 0) return compression_failed();
  return member;
}

// libzip's error record, released on every way out.
class ZipError {
 public:
  ZipError() { zip_error_init(&error_); }
  explicit ZipError(int code) { zip_error_init_with_code(&error_, code); }
  ~ZipError() { zip_error_fini(&error_); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;

  zip_error_t* get() { return &error_; }
  std::string text() { return zip_error_strerror(&error_); }

 private:
  zip_error_t error_;
};

// An archive being written, discarded unless closed, and a member's source,
// freed unless the archive took it.
struct ZipDiscard {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;
struct ZipSourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFree>;

// One member's data for libzip, which reads the sources only while the
// archive is being closed. The member is fetched from the queue when libzip
// first asks about it and dropped as soon as libzip has read it.
struct MemberSource {
  MemberSource(PageQueue* queue, std::size_t index) : queue(queue), index(index) {}

  PageQueue* queue;
  std::size_t index;
  std::optional<DeflatedMember> member;
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  bool fetched = false;
  ZipError error;
};

bool fetch(MemberSource& source) {
  if (source.fetched) return true;
  // libzip reads the members while the archive closes: a split whose
  // client has gone stops at the next page, and the archive is discarded.
  if (CancelSignal::current_raised()) {
    zip_error_set(source.error.get(), ZIP_ER_INTERNAL, 0);
    return false;
  }
  source.member = source.queue->take(source.index);
  if (!source.member) {
    zip_error_set(source.error.get(), ZIP_ER_INTERNAL, 0);
    return false;
  }
  source.compressed_size = source.member->deflate_size();
  source.crc = source.member->crc;
  source.size = source.member->size;
  source.fetched = true;
  return true;
}

zip_int64_t member_callback(void* userdata, void* data, zip_uint64_t length,
                            zip_source_cmd_t command) {
  auto* source = static_cast<MemberSource*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      if (!fetch(*source)) return -1;
      if (!source->member) {
        // Read once already and dropped.
        zip_error_set(source->error.get(), ZIP_ER_INTERNAL, 0);
        return -1;
      }
      source->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::size_t n =
          source->member->read_deflate(source->offset, static_cast<char*>(data), length);
      source->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      source->member.reset();
      source->queue->written(source->index);
      return 0;
    case ZIP_SOURCE_STAT: {
      if (!fetch(*source)) return -1;
      // Data that says it is Deflate-compressed already, with its CRC, is
      // copied into the archive as it is.
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      stat->size = source->size;
      stat->comp_size = source->compressed_size;
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = source->crc;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(source->error.get(), data, length);
    case ZIP_SOURCE_FREE: {
      // The source owned it from its creation on.
      std::unique_ptr<MemberSource> owned(source);
      return 0;
    }
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(source->error.get(), ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// libzip writes no file at all for an archive without members, so the empty
// archive (its end-of-central-directory record alone) is written here, through
// a temporary name like every other archive.
Status write_empty_archive(const std::filesystem::path& archive) {
  static constexpr char kEndOfCentralDirectory[22] = {'P', 'K', 5, 6};
  return atomic_write(archive, [&](const std::filesystem::path& temporary) -> Status {
    Status bytes = write_file(temporary, {kEndOfCentralDirectory, sizeof kEndOfCentralDirectory});
    if (!bytes) {
      return Error(ErrorKind::kSystem,
                   "não foi possível gravar o arquivo ZIP " + path_to_utf8(archive),
                   bytes.error().code());
    }
    return {};
  });
}

Error zip_failure(std::string what) { return Error(ErrorKind::kSystem, std::move(what)); }

// Adds the members and closes the archive; libzip then reads the members in
// order, each from the queue.
Status write_members(PageQueue& queue, const std::vector<SplitMember>& members,
                     const std::filesystem::path& archive) {
  int code = 0;
  ZipArchive zip(zip_open(path_to_utf8(archive).c_str(), ZIP_CREATE | ZIP_EXCL, &code));
  if (!zip) return zip_failure("não foi possível criar o arquivo ZIP: " + ZipError(code).text());
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto member = std::make_unique<MemberSource>(&queue, i);
    ZipError error;
    ZipSource source(zip_source_function_create(member_callback, member.get(), error.get()));
    if (!source) return zip_failure("não foi possível preparar a página: " + error.text());
    (void)member.release();  // the source frees it
    zip_int64_t added = zip_file_add(zip.get(), members[i].name.c_str(), source.get(), 0);
    if (added >= 0) (void)source.release();  // the archive's now
    if (added < 0 || zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(added),
                                              ZIP_CM_DEFLATE, 0) < 0) {
      return zip_failure("não foi possível adicionar a página ao ZIP: " +
                         std::string(zip_strerror(zip.get())));
    }
  }
  if (zip_close(zip.get()) < 0) {
    return zip_failure("não foi possível gravar o arquivo ZIP: " +
                       std::string(zip_strerror(zip.get())));
  }
  (void)zip.release();  // closed, and freed with it
  return {};
}

// The document's title and language, so that a viewer names and reads each
// member's document as it did the whole.
void keep_title_and_language(QPDF& source, QPDF& document) {
  QPDFObjectHandle info = source.getTrailer().getKey("/Info");
  if (info.isDictionary() && info.getKey("/Title").isString()) {
    QPDFObjectHandle own = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
    own.replaceKey("/Title", QPDFObjectHandle::newString(info.getKey("/Title").getStringValue()));
    document.getTrailer().replaceKey("/Info", own);
  }
  QPDFObjectHandle lang = source.getRoot().getKey("/Lang");
  if (lang.isString()) {
    document.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString(lang.getStringValue()));
  }
}

// Whether `link` (a link annotation) leads to a page or name of the source
// that its page's document does not hold: a destination whose page was left
// behind (null) or a named one, whose names stay behind too.
bool leads_nowhere(QPDFObjectHandle link) {
  QPDFObjectHandle destination = link.getKey("/Dest");
  QPDFObjectHandle action = link.getKey("/A");
  if (destination.isNull() && action.isDictionary() &&
      action.getKey("/S").isNameAndEquals("/GoTo")) {
    destination = action.getKey("/D");
  }
  if (destination.isName() || destination.isString()) return true;
  return destination.isArray() && destination.getArrayNItems() > 0 &&
         destination.getArrayItem(0).isNull();
}

// Takes off `page` the links to other pages: viewers warn about them and they
// go nowhere.
void drop_links_that_lead_nowhere(QPDFObjectHandle page) {
  QPDFObjectHandle annotations = page.getKey("/Annots");
  if (!annotations.isArray()) return;
  std::vector<QPDFObjectHandle> kept;
  for (QPDFObjectHandle annotation : annotations.getArrayAsVector()) {
    const bool dead = annotation.isDictionary() &&
                      annotation.getKey("/Subtype").isNameAndEquals("/Link") &&
                      leads_nowhere(annotation);
    if (!dead) kept.push_back(annotation);
  }
  annotations.setArrayFromVector(kept);
}

}  // namespace

std::string page_member_name(std::size_t number) { return range_member_name({number, number}); }

std::vector<SplitMember> one_member_per_page(std::size_t page_count) {
  std::vector<SplitMember> members;
  members.reserve(page_count);
  for (std::size_t i = 0; i < page_count; ++i) members.push_back({page_member_name(i + 1), {i}});
  return members;
}

void write_pages_pdf(QPDF& source, const std::vector<QPDFPageObjectHelper>& pages, Pipeline& out) {
  // Pages often share one resource dictionary that names every font and
  // image of the document; narrowed first, each page carries only its own.
  for (const QPDFPageObjectHelper& page : pages) prune_unused_resources(page);
  std::shared_ptr<QPDF> document = new_empty_pdf();
  std::vector<QPDFObjectHandle> copies = append_pages(*document, source, pages, FormFields::kKeep);
  for (QPDFObjectHandle& copy : copies) drop_links_that_lead_nowhere(copy);
  keep_title_and_language(source, *document);
  write_filtered_streams_as_they_are(*document);
  QPDFWriter writer(*document);
  writer.setOutputPipeline(&out);
  writer.write();
}

Status write_page_archive(OpenedPdf& input, const std::filesystem::path& source_path,
                          const std::filesystem::path& archive) {
  return write_page_archive(input, source_path, archive, one_member_per_page(input.pages.size()));
}

Status write_page_archive(OpenedPdf& input, const std::filesystem::path& source_path,
                          const std::filesystem::path& archive,
                          const std::vector<SplitMember>& members, std::string_view password) {
  const std::size_t count = members.size();
  if (count == 0) return write_empty_archive(archive);

  const std::size_t workers = worker_threads();
  std::error_code no_size;  // the workers report a file that went missing
  const std::uintmax_t input_size = std::filesystem::file_size(source_path, no_size);
  const std::uint64_t window_bytes =
      std::max(kMinWindowBytes, no_size ? 0 : kWindowInputs * input_size);
  PageQueue queue(count, std::max<std::size_t>(2 * workers, 8), window_bytes);
  SharedBlocks shared(std::max(kMinSharedBytes, no_size ? 0 : kSharedInputs * input_size));

  // qpdf sets up its crypto provider (used for the document identifier) the
  // first time a document is written, and not safely from several threads at
  // once: the first member is written here, before any worker starts.
  std::optional<std::size_t> first = queue.next();
  Result<DeflatedMember> first_member =
      deflated_member(*input.pdf, input.pages, members[*first], shared);
  if (!first_member) return first_member.error();
  const std::uint64_t first_size = first_member->size;
  queue.put(*first, std::move(*first_member));

  // The workers' own opens of the file share one request's part of the
  // inflate budget.
  std::optional<InflateBudget::Request> own_request;
  InflateBudget::Request* request = InflateBudget::Request::current();
  if (request == nullptr) request = &own_request.emplace(pdf_inflate_budget());

  std::vector<std::thread> threads;
  // On every way out the work stops and no worker outlives the queue.
  struct JoinWorkers {
    PageQueue& queue;
    std::vector<std::thread>& threads;
    ~JoinWorkers() {
      queue.stop();
      for (std::thread& thread : threads) thread.join();
    }
  } join_workers{queue, threads};

  // A thread's memory keeps the size of the largest page it made (the
  // allocator holds on to it), so no more threads start than the window
  // holds pages as large as the first: with pages that each carry a resource
  // as large as the file, the window alone would not bound the memory.
  const std::size_t thread_count =
      std::min({workers, count - 1,
                std::max<std::size_t>(
                    1, window_bytes / std::max<std::uint64_t>(1, bytes_to_make(first_size)))});
  for (std::size_t t = 0; t < thread_count; ++t) {
    threads.emplace_back([&queue, &shared, &source_path, &members, password, request] {
      const InflateBudget::Request::Scope scope(request);
      try {
        OpenPdfResult own = open_pdf(source_path, password);
        if (!own) {
          queue.stop(own.error().within("não foi possível reabrir o PDF"));
          return;
        }
        while (std::optional<std::size_t> index = queue.next()) {
          Result<DeflatedMember> member =
              deflated_member(*own->pdf, own->pages, members[*index], shared);
          if (!member) {
            queue.stop(member.error().within("página não gravada"));
            return;
          }
          queue.put(*index, std::move(*member));
        }
      } catch (const std::exception& e) {
        queue.stop(Error(ErrorKind::kInvalid, "página não gravada", e.what()));
      }
    });
  }

  if (Status written = write_members(queue, members, archive); !written) {
    // A worker's failure stops the queue first and makes libzip fail after
    // it: the first failure is the one told.
    queue.stop(written.error());
    return *queue.error();
  }
  return {};
}

}  // namespace velmora::tools
