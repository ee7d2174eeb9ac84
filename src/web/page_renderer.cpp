#include "web/page_renderer.h"

#include <cctype>
#include <fstream>
#include <kainjow/mustache.hpp>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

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

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The partial tag `{{> name }}` that starts at `at`: the name, and where the
// tag ends; nothing when the text there is not such a tag.
std::optional<std::pair<std::string_view, std::size_t>> partial_tag(std::string_view text,
                                                                    std::size_t at) {
  std::size_t i = at + 3;  // past "{{>"
  while (i < text.size() && is_space(text[i])) ++i;
  const std::size_t name_start = i;
  while (i < text.size() && !is_space(text[i]) && text[i] != '}') ++i;
  if (i == name_start) return std::nullopt;
  std::string_view name = text.substr(name_start, i - name_start);
  while (i < text.size() && is_space(text[i])) ++i;
  if (text.substr(i, 2) != "}}") return std::nullopt;
  return std::pair{name, i + 2};
}

// `text` with each `{{> _nome}}` replaced by that partial's own text, so
// that the page is parsed once with all of it; or an error naming a partial
// that is missing or invalid.
Result<std::string> with_partials(std::string_view text,
                                  const std::map<std::string, std::string, std::less<>>& partials,
                                  int depth = 0) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = text.find("{{>"); at != std::string_view::npos;) {
    auto tag = partial_tag(text, at);
    if (!tag) {
      at = text.find("{{>", at + 1);
      continue;
    }
    auto partial = partials.find(tag->first);
    if (partial == partials.end() || depth >= kMostPartialDepth) {
      return Error(ErrorKind::kInvalid, "template inválido: " + std::string(tag->first) + ".html");
    }
    out.append(text.substr(copied, at - copied));
    Result<std::string> included = with_partials(partial->second, partials, depth + 1);
    if (!included) return included.error();
    out += *included;
    copied = tag->second;
    at = text.find("{{>", copied);
  }
  out.append(text.substr(copied));
  return out;
}

// The text of the page `file` named `name`, partials included.
Result<std::string> page_text(const fs::path& file, const std::string& name,
                              const std::map<std::string, std::string, std::less<>>& partials) {
  std::optional<std::string> text = read_text(file);
  if (!text) return Error(ErrorKind::kNotFound, "template não encontrado: " + name);
  return with_partials(*text, partials);
}

void put(data& target, const output::PageValues& values) {
  for (const auto& [name, value] : values.values()) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      target.set(name, *text);
    } else {
      target.set(name, std::get<bool>(value) ? data::type::bool_true : data::type::bool_false);
    }
  }
}

}  // namespace

// One page: parsed when it is first rendered, so that the start does not
// wait for pages no one has asked for yet; then rendered one request at a
// time (the library's renderer keeps state while it runs). Or why it cannot
// be.
struct PageRenderer::Page {
  std::string name;
  std::string text;  // until it is parsed
  std::optional<mustache> parsed;
  std::string failure;
  std::once_flag parse_once;
  std::mutex mutex;  // guards the rendering of parsed

  void parse() {
    if (!failure.empty()) return;
    parsed.emplace(text);
    std::string().swap(text);
    if (!parsed->is_valid()) {
      failure = "template inválido " + name + ": " + parsed->error_message();
      parsed.reset();
    }
  }
};

PageRenderer::PageRenderer(const fs::path& template_dir) {
  std::map<std::string, std::string, std::less<>> partials;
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
    page->name = path_to_utf8(file.filename());
    Result<std::string> text = page_text(file, page->name, partials);
    if (text) {
      page->text = std::move(*text);
    } else {
      page->failure = text.error().text();
    }
    pages_.emplace(page->name, std::move(page));
  }
}

PageRenderer::~PageRenderer() = default;

std::string PageRenderer::render(std::string_view template_name, const output::PageValues& values,
                                 const std::vector<std::string>& mensagens) const {
  auto found = pages_.find(template_name);
  if (found == pages_.end()) {
    throw std::runtime_error("template não encontrado: " + std::string(template_name));
  }
  Page& page = *found->second;
  std::call_once(page.parse_once, [&page] { page.parse(); });
  if (!page.parsed) throw std::runtime_error(page.failure);
  data context;
  if (provider_) put(context, provider_());
  put(context, values);
  // The program's version, in every page's footer.
  context.set("versao", std::string(VELMORA_VERSION));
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
