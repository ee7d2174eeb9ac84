#include "web/page_renderer.h"

#include <fstream>
#include <kainjow/mustache.hpp>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "util/paths.h"
#include "util/result.h"

namespace velmora::web {

namespace fs = std::filesystem;
using kainjow::mustache::data;
using kainjow::mustache::mustache;

namespace {

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) return std::nullopt;
  return text.str();
}

// Partials nest a few levels at most; deeper means one includes itself.
constexpr int kMostPartialDepth = 8;

// `text` with each `{{> _nome}}` replaced by that partial's own text, so
// that the page is parsed once with all of it; or an error naming a partial
// that is missing or invalid.
Result<std::string> with_partials(const std::string& text,
                                  const std::map<std::string, std::string>& partials,
                                  int depth = 0) {
  static const std::regex kTag(R"(\{\{>\s*([^\s}]+)\s*\}\})");
  std::string out;
  auto from = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), kTag), end; it != end; ++it) {
    const std::string name = (*it)[1];
    auto partial = partials.find(name);
    if (partial == partials.end() || depth >= kMostPartialDepth) {
      return Error(ErrorKind::kInvalid, "template inválido: " + name + ".html");
    }
    out.append(from, (*it)[0].first);
    Result<std::string> included = with_partials(partial->second, partials, depth + 1);
    if (!included) return included.error();
    out += *included;
    from = (*it)[0].second;
  }
  out.append(from, text.cend());
  return out;
}

// The text of the page `file` named `name`, partials included.
Result<std::string> page_text(const fs::path& file, const std::string& name,
                              const std::map<std::string, std::string>& partials) {
  std::optional<std::string> text = read_text(file);
  if (!text) return Error(ErrorKind::kNotFound, "template não encontrado: " + name);
  return with_partials(*text, partials);
}

void put(data& target, const http::PageValues& values) {
  for (const auto& [name, value] : values.values()) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      target.set(name, *text);
    } else {
      target.set(name, std::get<bool>(value) ? data::type::bool_true : data::type::bool_false);
    }
  }
}

}  // namespace

// One page: parsed once, rendered one request at a time (the library's
// renderer keeps state while it runs), or why it cannot be.
struct PageRenderer::Page {
  std::optional<mustache> parsed;
  std::string failure;
  std::mutex mutex;  // guards the rendering of parsed
};

PageRenderer::PageRenderer(const fs::path& template_dir) {
  std::map<std::string, std::string> partials;
  std::vector<fs::path> page_files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(template_dir, ec)) {
    std::string name = path_to_utf8(entry.path().filename());
    if (!name.ends_with(".html")) continue;
    if (name[0] != '_') {
      page_files.push_back(entry.path());
    } else if (std::optional<std::string> text = read_text(entry.path())) {
      partials.emplace(name.substr(0, name.size() - 5), std::move(*text));
    }
  }
  for (const fs::path& file : page_files) {
    auto page = std::make_unique<Page>();
    const std::string name = path_to_utf8(file.filename());
    Result<std::string> text = page_text(file, name, partials);
    if (!text) {
      page->failure = text.error().text();
    } else {
      page->parsed.emplace(*text);
      if (!page->parsed->is_valid()) {
        page->failure = "template inválido " + name + ": " + page->parsed->error_message();
        page->parsed.reset();
      }
    }
    pages_.emplace(name, std::move(page));
  }
}

PageRenderer::~PageRenderer() = default;

std::string PageRenderer::render(std::string_view template_name, const http::PageValues& values,
                                 const std::vector<std::string>& mensagens) const {
  auto found = pages_.find(template_name);
  if (found == pages_.end()) {
    throw std::runtime_error("template não encontrado: " + std::string(template_name));
  }
  Page& page = *found->second;
  if (!page.parsed) throw std::runtime_error(page.failure);
  data context;
  if (provider_) put(context, provider_());
  put(context, values);
  data list{data::type::list};
  for (const auto& texto : mensagens) {
    data item;
    item.set("texto", texto);
    list.push_back(item);
  }
  context.set("mensagens", list);

  std::lock_guard lock(page.mutex);
  std::string html = page.parsed->render(context);
  if (!page.parsed->is_valid()) {
    throw std::runtime_error("falha ao renderizar " + std::string(template_name) + ": " +
                             page.parsed->error_message());
  }
  return html;
}

}  // namespace velmora::web
