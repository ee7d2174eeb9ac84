/*
 * Checks the outline of a merged PDF from end to end. A test calls add() for each file, which
 * builds a source PDF and appends its pages to the shared result, then merge(), which adds the
 * outline, writes the file and opens it again. OutlineLines turns the outline read back into text
 * lines, so that one comparison covers titles, nesting, target pages and links. Sources may be
 * altered between add() and merge(), since their outlines are read only in merge(). Two tests call
 * the title helpers directly on tables of cases.
 */
#include "tools/merge_outline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>
#include <string>
#include <vector>

#include "platform/crypto.h"
#include "tools/pdf_document.h"
#include "tools/test_pdfs.h"

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::TestBookmark;
using testing::TestPdf;
using Target = TestBookmark::Target;

// `page` is an index from 0, whereas OutlineLines prints page numbers from 1: bookmark("x", 2) in
// the first file reads back as "x @3".
TestBookmark bookmark(std::string title, std::size_t page, std::vector<TestBookmark> children = {},
                      bool open = false) {
  return TestBookmark{std::move(title), page, Target::kPage, open, std::move(children)};
}

TestBookmark bookmark_to(std::string title, Target target, std::size_t page = 0) {
  return TestBookmark{std::move(title), page, target, false, {}};
}

TestPdf pdf_with(std::size_t pages, std::vector<TestBookmark> outline) {
  TestPdf shape = testing::numbered_pdf(pages);
  shape.outline = std::move(outline);
  return shape;
}

// Bookmarks nested `levels` deep, one per level.
TestBookmark nested(int levels) {
  // The title carries the levels still to come, so the outermost bookmark of nested(64) is "nível
  // 64" and the innermost "nível 1". With one bookmark per level, the depth is also the number of
  // bookmarks.
  TestBookmark b = bookmark("nível " + std::to_string(levels), 0);
  if (levels > 1) b.children.push_back(nested(levels - 1));
  return b;
}

TestPdf pdf_with_bookmarks(std::size_t count) {
  std::vector<TestBookmark> outline(count, bookmark("item", 0));
  return pdf_with(1, std::move(outline));
}

// The outline of a written PDF read back as lines: two blanks per level, the
// title, "@" and the page number (from 1) or "@-" when it leads nowhere, and
// "aberto" or "fechado" for a bookmark with children. Links that do not hold
// together (/Parent, /Prev, /Last, /Count) add a line starting with "!".
class OutlineLines {
 public:
  explicit OutlineLines(QPDF& pdf) {
    int number = 1;
    // Filled before the walk, because children() looks up each destination's page here by its
    // object.
    for (const QPDFObjectHandle& page : pdf.getAllPages())
      page_numbers_[page.getObjGen()] = number++;
    QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
    if (!outlines.isDictionary()) return;
    const long long visible = children(outlines, 0);
    // children() counts what shows while the root is open, which is what the root's /Count has to
    // state.
    if (outlines.getKey("/Count").getIntValue() != visible) lines_.push_back("! contagem da raiz");
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // Adds the lines of `parent`'s children and gives how many show while it is open.
  long long children(QPDFObjectHandle parent, int depth) {
    long long visible = 0;
    QPDFObjectHandle previous = QPDFObjectHandle::newNull();
    for (QPDFObjectHandle item = parent.getKey("/First"); item.isDictionary();
         item = item.getKey("/Next")) {
      // The set spans the whole walk, so an item reached again at any level ends that list instead
      // of running forever. Leaving before `previous` changes keeps the /Last check below on the
      // last item that was new.
      if (!seen_.insert(item.getObjGen()).second) {
        lines_.push_back("! laço");
        break;
      }
      std::string line = std::string(2 * depth, ' ') + item.getKey("/Title").getUTF8Value() + " @";
      QPDFObjectHandle dest = item.getKey("/Dest");
      // The merge writes targets as /Dest only, so an action in the result is reported even if the
      // bookmark also leads to a page.
      if (item.hasKey("/A")) lines_.push_back("! ação");
      if (dest.isArray()) {
        // A "?" means the destination names an object that is not a page of the result, such as a
        // page still belonging to the source.
        auto page = page_numbers_.find(dest.getArrayItem(0).getObjGen());
        line += page == page_numbers_.end() ? "?" : std::to_string(page->second);
      } else {
        line += dest.isNull() ? "-" : "? " + dest.unparse();
      }
      if (item.hasKey("/First"))
        line += item.getKey("/Count").getIntValue() > 0 ? " aberto" : " fechado";
      lines_.push_back(line);
      if (item.getKey("/Parent").getObjGen() != parent.getObjGen()) lines_.push_back("! /Parent");
      // The first item must have no /Prev and each later one must point to the item just walked.
      // The null comparison comes first, so object ids are compared only when both exist.
      if (item.getKey("/Prev").isNull() != previous.isNull() ||
          (!previous.isNull() && item.getKey("/Prev").getObjGen() != previous.getObjGen())) {
        lines_.push_back("! /Prev");
      }
      if (item.hasKey("/First")) {
        const long long below = children(item, depth + 1);
        const long long count = item.getKey("/Count").getIntValue();
        // The sign of /Count holds the open state and its size the number of items below: two
        // visible children give 2 when open and -2 when closed. Only an open bookmark passes that
        // number up to its parent's count.
        if (count != below && count != -below) lines_.push_back("! /Count");
        if (count > 0) visible += below;
      }
      previous = item;
      ++visible;
    }
    // `previous` is still null when the parent had no dictionary under /First, and then there is
    // no /Last to compare.
    if (!previous.isNull() && parent.getKey("/Last").getObjGen() != previous.getObjGen()) {
      lines_.push_back("! /Last");
    }
    return visible;
  }

  std::map<QPDFObjGen, int> page_numbers_;
  std::set<QPDFObjGen> seen_;
  std::vector<std::string> lines_;
};

// What an explicit destination shows of its page: the items after the page.
std::string view(QPDFObjectHandle destination) {
  std::string text;
  // Starts at 1 to skip the page reference, whose object number differs between documents: [page
  // /XYZ 72 700 0] gives "/XYZ 72 700 0".
  for (int i = 1; i < destination.getArrayNItems(); ++i) {
    if (i > 1) text += ' ';
    text += destination.getArrayItem(i).unparse();
  }
  return text;
}

class MergeOutlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random token gives each test a directory of its own, so tests running at the same time
    // do not overwrite each other's juntado.pdf.
    dir_ = fs::temp_directory_path() / ("merge_outline_test_" + random_hex_token(8));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    result_.reset();  // Windows removes no file that is still open
    fs::remove_all(dir_);
  }

  // Appends the pages of `shape` (all, or those of `only`) to the result as
  // the file `title`, and gives the source to damage further.
  QPDF& add(const std::string& title, const TestPdf& shape,
            std::optional<std::vector<std::size_t>> only = std::nullopt) {
    // The source has to outlive add(): MergedFile keeps a plain pointer to it, and qpdf copies
    // page contents only when the result is written.
    sources_.push_back(testing::build_test_pdf(shape));
    QPDF& source = *sources_.back();
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
    if (only) {
      std::vector<QPDFPageObjectHelper> chosen;
      // Indexes count from 0 in the source; at() throws for one past its last page.
      for (std::size_t p : *only) chosen.push_back(pages.at(p));
      pages = chosen;
    }
    // merged_file pairs pages with copies by position, so both calls must get the same `pages`,
    // already narrowed by `only`.
    files_.push_back(merged_file(title, source, pages,
                                 append_pages(*target_, source, pages, FormFields::kKeep)));
    // The reference stays valid through later add() calls: a growing sources_ moves the shared
    // pointers, not the documents.
    return source;
  }

  // Gives the result its outline, writes it and reads it back.
  std::vector<std::string> merge() {
    // Replaces the damage of an earlier merge, so damage_ speaks of the latest one only.
    damage_ = add_merge_outline(*target_, files_);
    result_.reset();  // it holds the file of the previous merge open
    fs::path out = dir_ / "juntado.pdf";
    EXPECT_TRUE(write_pdf_file(*target_, out));
    result_ = std::make_shared<QPDF>();
    result_->processFile(out.string().c_str());
    return OutlineLines(*result_).lines();
  }

  QPDFObjectHandle first_bookmark() {
    return result_->getRoot().getKey("/Outlines").getKey("/First");
  }

  fs::path dir_;
  // Pages pile up here over the add() calls, so the page numbers a test expects depend on the
  // order and size of the files added before.
  std::shared_ptr<QPDF> target_ = new_empty_pdf();
  std::vector<std::shared_ptr<QPDF>> sources_;
  std::vector<MergedFile> files_;
  std::vector<OutlineDamage> damage_;
  std::shared_ptr<QPDF> result_;
};

// The files bring 3, 2, 0 and 1 pages, so they start at pages 1, 4, none and 6. The empty file
// keeps its bookmark without a target, and the repeated title stays a second bookmark rather than
// joining the first.
TEST_F(MergeOutlineTest, OneClosedBookmarkPerFileWithItsOwnBookmarksUnderIt) {
  add("Capítulo 1 — Introdução",
      pdf_with(
          3, {bookmark("Início", 0),
              bookmark("Parte A", 1,
                       {bookmark("Seção A.1", 1), bookmark("Seção A.2", 2, {bookmark("Nota", 2)})},
                       true),
              bookmark("Parte B", 2, {bookmark("Seção B.1", 2)})}));
  add("RELATORIO", testing::numbered_pdf(2));
  add("vazio", TestPdf());
  add("Capítulo 1 — Introdução", pdf_with(1, {bookmark("Início", 0)}));

  EXPECT_EQ(merge(), (std::vector<std::string>{
                         "Capítulo 1 — Introdução @1 fechado",
                         "  Início @1",
                         "  Parte A @2 aberto",
                         "    Seção A.1 @2",
                         "    Seção A.2 @3 fechado",
                         "      Nota @3",
                         "  Parte B @3 fechado",
                         "    Seção B.1 @3",
                         "RELATORIO @4",
                         "vazio @-",
                         "Capítulo 1 — Introdução @6 fechado",
                         "  Início @6",
                     }));
  EXPECT_TRUE(damage_.empty());
  EXPECT_TRUE(result_->getRoot().getKey("/PageMode").isNameAndEquals("/UseOutlines"));
  // The file bookmarks start closed: only they show.
  EXPECT_EQ(result_->getRoot().getKey("/Outlines").getKey("/Count").getIntValue(), 4);
}

TEST_F(MergeOutlineTest, DestinationsMoveToTheMergedPagesOrLeadNowhere) {
  // These two pages shift the next file: its index 0 becomes page 3, and its index 2 becomes page
  // 4 because index 1 is not copied.
  add("antes", testing::numbered_pdf(2));
  std::vector<TestBookmark> outline = {
      bookmark_to("explícito", Target::kPage, 2),
      bookmark_to("ação GoTo", Target::kGoTo, 2),
      bookmark_to("nome", Target::kName, 0),
      bookmark_to("nome na árvore", Target::kString, 2),
      bookmark_to("GoTo com nome", Target::kGoToString, 0),
      bookmark_to("página fora do resultado", Target::kPage, 1),
      bookmark_to("página fora da árvore", Target::kPage, 7),
      bookmark_to("nome fora do resultado", Target::kString, 1),
      bookmark_to("web", Target::kUri),
      bookmark_to("script", Target::kJavaScript),
      bookmark_to("nada", Target::kNothing),
  };
  // Page 2 of this file (index 1) is left out of the result.
  QPDF& source = add("destinos", pdf_with(3, outline), std::vector<std::size_t>{0, 2});
  // The first bookmark, "explícito", is changed in the source after its pages were appended;
  // merge() still sees the change.
  QPDFObjectHandle styled = source.getRoot().getKey("/Outlines").getKey("/First");
  styled.replaceKey("/C", QPDFObjectHandle::parse("[1 0 0.5]"));
  styled.replaceKey("/F", QPDFObjectHandle::newInteger(3));

  EXPECT_EQ(merge(), (std::vector<std::string>{
                         "antes @1",
                         "destinos @3 fechado",
                         "  explícito @4",
                         "  ação GoTo @4",
                         "  nome @3",
                         "  nome na árvore @4",
                         "  GoTo com nome @3",
                         "  página fora do resultado @-",
                         "  página fora da árvore @-",
                         "  nome fora do resultado @-",
                         "  web @-",
                         "  script @-",
                         "  nada @-",
                     }));
  // The view of the destination stays; the file bookmark keeps the reader's.
  QPDFObjectHandle file = first_bookmark().getKey("/Next");
  // 72 700 0 comes from the source bookmark: only the page is swapped for its copy, and the items
  // after it are made anew with the same values.
  EXPECT_EQ(view(file.getKey("/First").getKey("/Dest")), "/XYZ 72 700 0");
  EXPECT_EQ(view(file.getKey("/Dest")), "/XYZ null null null");
  // So do the colour and the style.
  EXPECT_EQ(file.getKey("/First").getKey("/C").unparse(), "[ 1 0 0.5 ]");
  // The reader keeps the two lowest bits of /F, so 3 comes through whole.
  EXPECT_EQ(file.getKey("/First").getKey("/F").getIntValue(), 3);
}

TEST_F(MergeOutlineTest, ABrokenNameTreeLosesItsNamesNotTheOutline) {
  QPDF& source =
      add("nomes", pdf_with(1, {bookmark_to("nome", Target::kString, 0), bookmark("página", 0)}));
  // A tree whose only kid is itself.
  QPDFObjectHandle tree = source.getRoot().getKey("/Names").getKey("/Dests");
  // Without its names and with itself as a kid, the tree can resolve nothing and would be endless
  // to a search that does not notice the loop. "nome" loses its target, while "página" needs no
  // name and keeps page 1.
  tree.removeKey("/Names");
  tree.replaceKey("/Kids", QPDFObjectHandle::newArray({tree}));
  add("outro", testing::numbered_pdf(1));

  EXPECT_EQ(merge(),
            (std::vector<std::string>{"nomes @1 fechado", "  nome @-", "  página @1", "outro @2"}));
  // A name that cannot be resolved is an empty destination, not damage that drops the file's
  // outline.
  EXPECT_TRUE(damage_.empty());
}

TEST_F(MergeOutlineTest, TitlesArePdfTextStrings) {
  // The s suffix keeps the zero bytes that a plain C string would end at. Literals are split
  // before A, a and b because these are hex digits: "\x00A" would be read as one escape. The tab
  // lies outside 0x20 to 0x7e, so even "a\tb" becomes UTF-16, and 😀 needs the surrogate pair d83d
  // de00.
  struct Case {
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {"Capitulo 1", "Capitulo 1"},
      {"", ""},
      {"Ação",
       "\xfe\xff\x00"
       "A\x00\xe7\x00\xe3\x00o"s},
      {"—", "\xfe\xff\x20\x14"s},
      {"😀", "\xfe\xff\xd8\x3d\xde\x00"s},
      {"a\tb",
       "\xfe\xff\x00"
       "a\x00\t\x00"
       "b"s},
      {"x\xff", "\xfe\xff\x00x\xff\xfd"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdf_text_string(c.utf8).getStringValue(), c.bytes) << c.utf8;
  }

  // Source titles in PDFDocEncoding come out as UTF-16 as well.
  add("Relatório", pdf_with(1, {bookmark("Capítulo 1 — Introdução", 0)}));
  add("outro", testing::numbered_pdf(1));
  merge();
  QPDFObjectHandle file = first_bookmark();
  EXPECT_EQ(file.getKey("/Title").getStringValue(), pdf_text_string("Relatório").getStringValue());
  // The byte-order mark shows that the title was written anew as UTF-16; the next check decodes it
  // to show that no character was lost.
  EXPECT_EQ(file.getKey("/First").getKey("/Title").getStringValue().substr(0, 2), "\xfe\xff");
  EXPECT_EQ(file.getKey("/First").getKey("/Title").getUTF8Value(), "Capítulo 1 — Introdução");
}

TEST_F(MergeOutlineTest, FileTitleIsTheNameWithoutItsPdfEnding) {
  // One ending is cut, once and in any letter case: "x.pdf.pdf" gives "x.pdf", and ".pdf" leaves
  // an empty title.
  struct Case {
    const char* name;
    const char* title;
  } cases[] = {
      {"a.pdf", "a"},
      {"RELATORIO.PDF", "RELATORIO"},
      {"ata (2).Pdf", "ata (2)"},
      {"x.pdf.pdf", "x.pdf"},
      {".pdf", ""},
      {"Capítulo 1 — Introdução.pdf", "Capítulo 1 — Introdução"},
      {"notas", "notas"},
  };
  for (const Case& c : cases) EXPECT_EQ(bookmark_title(c.name), c.title) << c.name;
}

TEST_F(MergeOutlineTest, DamagedOutlineLeavesItsFileWithTheFileBookmarkOnly) {
  using Damage = std::function<void(QPDF&)>;
  // Finds the outline anew for each document, as the damage functions run later, on the source
  // that add() built.
  auto outline = [](QPDF& pdf) { return pdf.getRoot().getKey("/Outlines"); };
  struct Case {
    const char* name;
    TestPdf shape;
    // Null when the shape alone makes the case, as with the depth and count limits.
    Damage damage;
    const char* reason;    // nullptr: the outline is kept
    std::size_t kept = 0;  // bookmarks of the kept outline
  } cases[] = {
      {"looped /Next",
       [] {
         TestPdf s = pdf_with(1, {bookmark("um", 0), bookmark("dois", 0)});
         s.looped_outline = true;
         return s;
       }(),
       nullptr, "laço entre os marcadores"},
      {"child leads back to its parent", pdf_with(1, {bookmark("pai", 0, {bookmark("filho", 0)})}),
       [&](QPDF& pdf) {
         QPDFObjectHandle parent = outline(pdf).getKey("/First");
         // The reader has already noted the parent when it reaches it again as its own grandchild,
         // so the walk ends there and not at the depth limit.
         parent.getKey("/First").replaceKey("/First", parent);
       },
       "laço entre os marcadores"},
      {"64 levels", pdf_with(1, {nested(64)}), nullptr, nullptr, 64},
      {"65 levels", pdf_with(1, {nested(65)}), nullptr, "mais de 64 níveis"},
      {"10000 bookmarks", pdf_with_bookmarks(10000), nullptr, nullptr, 10000},
      {"10001 bookmarks", pdf_with_bookmarks(10001), nullptr, "mais de 10000 marcadores"},
      {"outline is an array", pdf_with(1, {}),
       [](QPDF& pdf) { pdf.getRoot().replaceKey("/Outlines", QPDFObjectHandle::newArray()); },
       "lista de marcadores de tipo inválido"},
      {"/First is a number", pdf_with(1, {bookmark("um", 0)}),
       [&](QPDF& pdf) { outline(pdf).replaceKey("/First", QPDFObjectHandle::newInteger(3)); },
       "marcador de tipo inválido"},
      {"/Next is a string", pdf_with(1, {bookmark("um", 0)}),
       [&](QPDF& pdf) {
         // A string is not null, so the walk over the siblings goes on to it and refuses it as an
         // item.
         outline(pdf).getKey("/First").replaceKey("/Next", QPDFObjectHandle::newString("x"));
       },
       "marcador de tipo inválido"},
      {"/Title is a number", pdf_with(1, {bookmark("um", 0)}),
       [&](QPDF& pdf) {
         outline(pdf).getKey("/First").replaceKey("/Title", QPDFObjectHandle::newInteger(1));
       },
       "título de tipo inválido"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty result, since the checks below count on the damaged file
    // being file 0 and starting at page 1.
    target_ = new_empty_pdf();
    sources_.clear();
    files_.clear();
    QPDF& source = add("estragado", c.shape);
    if (c.damage) c.damage(source);
    // A sound file after the damaged one shows that the damage stays with its own file.
    add("bom", pdf_with(1, {bookmark("capa", 0)}));

    std::vector<std::string> lines = merge();
    if (c.reason == nullptr) {
      EXPECT_TRUE(damage_.empty());
      EXPECT_EQ(lines.front(), "estragado @1 fechado");
      // One line for the damaged file's bookmark, `kept` below it, and two for "bom" and "capa":
      // 64 levels give 67 lines. A broken link would add a "!" line and fail here too.
      EXPECT_EQ(lines.size(), 1 + c.kept + 2);
      EXPECT_EQ(lines.back(), "  capa @2");
    } else {
      ASSERT_EQ(damage_.size(), 1u);
      EXPECT_EQ(damage_[0].file, 0u);
      EXPECT_EQ(damage_[0].reason, c.reason);
      // Nothing read before the damage was met may remain: "estragado" has no children at all, not
      // even the sound ones that came first.
      EXPECT_EQ(lines, (std::vector<std::string>{"estragado @1", "bom @2 fechado", "  capa @2"}));
    }
  }
}

}  // namespace
}  // namespace velmora::tools
