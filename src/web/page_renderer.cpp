#include "web/page_renderer.h"

#include <fstream>
#include <kainjow/mustache.hpp>
#include <sstream>
#include <stdexcept>

#include "util/paths.h"

namespace velmora::web {

namespace fs = std::filesystem;
using kainjow::mustache::data;
using kainjow::mustache::mustache;

namespace {

std::string read_template(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("template não encontrado: " + path_to_utf8(path.filename()));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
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

std::string PageRenderer::render(std::string_view template_name, const http::PageValues& values,
                                 const std::vector<std::string>& mensagens) const {
  mustache page{read_template(dir_ / path_from_utf8(template_name))};
  if (!page.is_valid()) {
    throw std::runtime_error("template inválido " + std::string(template_name) + ": " +
                             page.error_message());
  }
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

  // A partial that fails to load or parse would silently blank the page, so
  // it is checked here and reported like a missing page.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    std::string name = path_to_utf8(entry.path().filename());
    if (name.size() < 6 || name[0] != '_' || !name.ends_with(".html")) continue;
    std::string text = read_template(entry.path());
    if (!mustache{text}.is_valid()) throw std::runtime_error("template inválido: " + name);
    context.set(name.substr(0, name.size() - 5),
                kainjow::mustache::partial([text] { return text; }));
  }

  std::string html = page.render(context);
  if (!page.is_valid()) {
    throw std::runtime_error("falha ao renderizar " + std::string(template_name) + ": " +
                             page.error_message());
  }
  return html;
}

}  // namespace velmora::web
