/*
 * Checks both halves of the bookmark split separately. The member tests feed hand-made bookmarks
 * to bookmark_members, so page ranges and names are checked without a PDF. The reading tests build
 * small documents with chosen outlines and pass their pages to page_bookmarks. Results are
 * flattened into strings with pages counted from 1, so a failed comparison shows readable names
 * and pages.
 */
#include "tools/split_bookmarks.h"

#include <gtest/gtest.h>

#include "tools/test_pdfs.h"

namespace velmora::tools {
namespace {

using Target = testing::TestBookmark::Target;

// "name: first-last" (pages from 1) for each member.
std::vector<std::string> described(const std::vector<SplitMember>& members) {
  // Lists every page rather than just the ends of the range, so a gap or a repeat would show:
  // pages 1 and 2 of "01_A.pdf" give "01_A.pdf: 2 3".
  std::vector<std::string> lines;
  for (const SplitMember& member : members) {
    std::string line = member.name + ":";
    for (std::size_t page : member.pages) line.append(" ").append(std::to_string(page + 1));
    lines.push_back(line);
  }
  return lines;
}

TEST(BookmarkMembersTest, EachBookmarkHoldsItsPagesUpToTheNextOne) {
  struct Case {
    const char* name;
    std::vector<PageBookmark> bookmarks;
    std::size_t pages;
    std::vector<std::string> members;
  } cases[] = {
      {"in page order",
       {{"Introdução", 0}, {"Métodos", 2}, {"Fim", 4}},
       6,
       {"01_Introdução.pdf: 1 2", "02_Métodos.pdf: 3 4", "03_Fim.pdf: 5 6"}},
      {"pages before the first bookmark",
       {{"Capítulo 1", 2}},
       4,
       {"00_inicio.pdf: 1 2", "01_Capítulo_1.pdf: 3 4"}},
      {"out of page order",
       {{"B", 3}, {"A", 1}},
       5,
       {"00_inicio.pdf: 1", "01_A.pdf: 2 3", "02_B.pdf: 4 5"}},
      {"two on one page: the later one",
       {{"Capa", 0}, {"Sumário", 0}, {"Texto", 1}},
       2,
       {"01_Sumário.pdf: 1", "02_Texto.pdf: 2"}},
      {"titles made safe",
       {{"a/b: c?", 0}, {"", 1}, {"***", 2}, {"CON", 3}},
       4,
       {"01_a_b_c.pdf: 1", "02_marcador.pdf: 2", "03_marcador.pdf: 3", "04__CON.pdf: 4"}},
      {"none", {}, 3, {}},
  };
  // The case name is printed on failure, since all the cases share this one assertion.
  for (const Case& c : cases) {
    EXPECT_EQ(described(bookmark_members(c.bookmarks, c.pages)), c.members) << c.name;
  }
}

TEST(BookmarkMembersTest, NumbersTakeTheDigitsTheLastOneNeeds) {
  std::vector<PageBookmark> bookmarks;
  // Starting at page 1 leaves page 0 before the first bookmark, so 100 bookmarks over 101 pages
  // give 101 members, numbered 0 to 100 with three digits.
  for (std::size_t i = 1; i <= 100; ++i) {
    bookmarks.push_back({std::string("s").append(std::to_string(i)), i});
  }
  std::vector<SplitMember> members = bookmark_members(bookmarks, 101);
  // Must be an assertion that ends the test, because the fixed indexes below would run past a
  // shorter vector.
  ASSERT_EQ(members.size(), 101u);
  EXPECT_EQ(members[0].name, "000_inicio.pdf");
  EXPECT_EQ(members[1].name, "001_s1.pdf");
  EXPECT_EQ(members[100].name, "100_s100.pdf");
}

TEST(PageBookmarksTest, ReadsTheTopLevelBookmarksThatLeadToAPage) {
  testing::TestPdf shape = testing::numbered_pdf(5);
  // "Filho" is nested, "Site" leads to a URI and "Fora" points at index 9 of five pages, so none
  // of the three may appear in the result. The rest reach their page through different kinds of
  // target.
  shape.outline = {
      {"Explícito", 0, Target::kPage, false, {{"Filho", 1}}},
      {"Ação", 1, Target::kGoTo},
      {"Nome", 2, Target::kName},
      {"Texto", 3, Target::kString},
      {"Site", 0, Target::kUri},
      {"Fora", 9, Target::kPage},
      {"Ação com texto", 4, Target::kGoToString},
  };
  std::shared_ptr<QPDF> pdf = testing::build_test_pdf(shape);
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  std::vector<std::string> read;
  for (const PageBookmark& b : page_bookmarks(*pdf, pages)) {
    read.push_back(b.title + " @" + std::to_string(b.page + 1));
  }
  EXPECT_EQ(read, (std::vector<std::string>{"Explícito @1", "Ação @2", "Nome @3", "Texto @4",
                                            "Ação com texto @5"}));
}

TEST(PageBookmarksTest, StopsAtALoopAndReadsNothingOfNoOutline) {
  testing::TestPdf shape = testing::numbered_pdf(3);
  shape.outline = {{"Um", 0}, {"Dois", 2}};
  shape.looped_outline = true;
  std::shared_ptr<QPDF> looped = testing::build_test_pdf(shape);
  // Exactly two shows that each bookmark is read once; without the check for items already seen,
  // repeats would pile up until the walk limit.
  EXPECT_EQ(page_bookmarks(*looped, QPDFPageDocumentHelper(*looped).getAllPages()).size(), 2u);

  std::shared_ptr<QPDF> plain = testing::build_test_pdf(testing::numbered_pdf(3));
  EXPECT_TRUE(page_bookmarks(*plain, QPDFPageDocumentHelper(*plain).getAllPages()).empty());
}

}  // namespace
}  // namespace velmora::tools
