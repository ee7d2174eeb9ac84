// Page templates: mustache files in the template folder, HTML-escaped.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"

namespace velmora::web {

// Gives the values that every page receives (favicon_url).
using ContextProvider = std::function<http::PageValues()>;

class PageRenderer {
 public:
  explicit PageRenderer(std::filesystem::path template_dir) : dir_(std::move(template_dir)) {}
  void set_context_provider(ContextProvider provider) { provider_ = std::move(provider); }

  // The HTML of `template_name` filled with the provider's values, `values`
  // and the flashed messages `mensagens` (a list of items with `texto`).
  // Partials `{{> _nome}}` come from _nome.html beside the page. Throws
  // std::runtime_error when the template (or a partial) is missing or invalid.
  std::string render(std::string_view template_name, const http::PageValues& values,
                     const std::vector<std::string>& mensagens) const;

 private:
  std::filesystem::path dir_;
  ContextProvider provider_;
};

}  // namespace velmora::web
