#include "web/page_renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace velmora::web {
namespace {

namespace fs = std::filesystem;

class PageRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velmora_pages_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Put(const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files) std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Render(const PageRenderer& pages, const std::string& name) {
    output::PageValues values;
    values.set("nome", "<Ana>");
    return pages.render(name, values, {"ok"});
  }

  fs::path dir_;
};

TEST_F(PageRendererTest, PutsPartialsInTheirPlacesWhateverTheSpacesInTheirTags) {
  Put({{"_topo.html", "[topo {{> _marca}}]"},
       {"_marca.html", "V"},
       {"_fim.html", "fim"},
       {"a.html", "{{>_topo}}|{{>  _topo  }}|{{>\n_fim\t}}|{{nome}}"},
       {"b.html", "{{#mensagens}}{{texto}}{{/mensagens}} {{> _fim}}"}});
  PageRenderer pages(dir_);
  EXPECT_EQ(Render(pages, "a.html"), "[topo V]|[topo V]|fim|&lt;Ana&gt;");
  EXPECT_EQ(Render(pages, "b.html"), "ok fim");
  // A second render of a page parsed once gives the same.
  EXPECT_EQ(Render(pages, "a.html"), "[topo V]|[topo V]|fim|&lt;Ana&gt;");
}

TEST_F(PageRendererTest, ABrokenPageFailsWhenRenderedAndLeavesTheOthersWorking) {
  struct Case {
    const char* page;
    const char* text;
    const char* failure;
  };
  const Case cases[] = {
      {"sem_parcial.html", "x {{> _nada}}", "template inválido: _nada.html"},
      {"em_si.html", "{{> _laco}}", "template inválido: _laco.html"},
      {"aberta.html", "{{#secao}} sem fim", "template inválido aberta.html: "},
  };
  Put({{"_laco.html", "{{> _laco}}"}, {"boa.html", "boa"}});
  for (const Case& c : cases) Put({{c.page, c.text}});
  PageRenderer pages(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    try {
      Render(pages, c.page);
      ADD_FAILURE() << "rendered";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.failure, 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(Render(pages, "boa.html"), "boa");
  EXPECT_THROW(Render(pages, "nenhuma.html"), std::runtime_error);
}

}  // namespace
}  // namespace velmora::web
