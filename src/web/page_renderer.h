// Page templates: mustache files in the template folder, HTML-escaped.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/page_values.h"

namespace velmora::web {

// Gives the values that every page receives (favicon_url).
using ContextProvider = std::function<output::PageValues()>;

class PageRenderer {
 public:
  // Reads every page of `template_dir` once, partials `{{> _nome}}` (from
  // _nome.html beside the pages) put in their places; each is parsed when it
  // is first rendered. A page that is missing, cannot be read or does not
  // parse fails when it is rendered, not here.
  explicit PageRenderer(const std::filesystem::path& template_dir);
  ~PageRenderer();
  void set_context_provider(ContextProvider provider) { provider_ = std::move(provider); }

  // The HTML of `template_name` filled with the provider's values, `values`
  // and the flashed messages `mensagens` (a list of items with `texto`).
  // Throws std::runtime_error when the template (or a partial) is missing or
  // invalid: a page the program was installed without, which no route can
  // answer but through the request's catch-all. Safe from any thread.
  std::string render(std::string_view template_name, const output::PageValues& values,
                     const std::vector<std::string>& mensagens) const;

 private:
  struct Page;
  std::map<std::string, std::unique_ptr<Page>, std::less<>> pages_;
  ContextProvider provider_;
};

}  // namespace velmora::web
