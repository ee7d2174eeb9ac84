/*
 * Checks the parser, the even split and the member names through their public functions. The
 * parser tests walk tables of inputs and compare whole results: the ranges in order, or the
 * refusal's kind and exact text, so rewording a message means changing its row here. The limits
 * have a test of their own with generated lists, since their inputs are too long for a table.
 */
#include "tools/page_ranges.h"

#include <gtest/gtest.h>

namespace velmora::tools {
namespace {

// The en dash case is two literals because "4" is a hex digit and would otherwise be read as part
// of the \x93 escape.
TEST(PageRangesTest, ReadsRangesInTheOrderWritten) {
  struct Case {
    const char* text;
    std::vector<PageRange> ranges;
  } cases[] = {
      {"1-3, 5, 8-10", {{1, 3}, {5, 5}, {8, 10}}},
      {" 8 - 10 ;2", {{8, 10}, {2, 2}}},
      {"3\xE2\x80\x93"
       "4",
       {{3, 4}}},  // an en dash, as word processors write it
      {"1-3, 2-4", {{1, 3}, {2, 4}}},
      {"10", {{10, 10}}},
      {"007-010", {{7, 10}}},
  };
  for (const Case& c : cases) {
    Result<std::vector<PageRange>> ranges = parse_page_ranges(c.text, 10);
    // Stops the test on a refusal, since the next line dereferences the result.
    ASSERT_TRUE(ranges) << c.text << ": " << ranges.error().text();
    EXPECT_EQ(*ranges, c.ranges) << c.text;
  }
}

// The long entry is cut after "lo", its 30th character though its 33rd byte, as á, ê and ó take
// two bytes each. The long run of nines is reported as past the last page, not as invalid, because
// whole_number turns it into SIZE_MAX.
TEST(PageRangesTest, RefusesNamingTheRangeAndThePageCount) {
  struct Case {
    const char* text;
    std::size_t pages;
    const char* refusal;
  } cases[] = {
      {"  ", 10, "Informe os intervalos de páginas, como 1-3, 5, 8-10. O PDF tem 10 páginas."},
      {"1-3, , 5", 10, "Intervalo vazio entre as vírgulas. O PDF tem 10 páginas."},
      {"1-3,", 10, "Intervalo vazio entre as vírgulas. O PDF tem 10 páginas."},
      {"abc", 10,
       "Intervalo inválido: “abc”; use páginas como 1-3, 5, 8-10. O PDF tem 10 páginas."},
      {"1-2-3", 10,
       "Intervalo inválido: “1-2-3”; use páginas como 1-3, 5, 8-10. O PDF tem 10 páginas."},
      {"5-", 10, "Intervalo inválido: “5-”; use páginas como 1-3, 5, 8-10. O PDF tem 10 páginas."},
      {"-5", 10, "Intervalo inválido: “-5”; use páginas como 1-3, 5, 8-10. O PDF tem 10 páginas."},
      {"0-2", 10, "Intervalo inválido: “0-2”; as páginas começam em 1. O PDF tem 10 páginas."},
      {"1, 5-3", 10,
       "Intervalo invertido: “5-3”; escreva a primeira página antes. O PDF tem 10 páginas."},
      {"8-12", 10, "Intervalo “8-12” passa da última página. O PDF tem 10 páginas."},
      {"2", 1, "Intervalo “2” passa da última página. O PDF tem 1 página."},
      {"99999999999999999999999", 10,
       "Intervalo “99999999999999999999999” passa da última página. O PDF tem 10 páginas."},
      {"1-3, 5, 1 - 3", 10, "Intervalo repetido: “1 - 3”. O PDF tem 10 páginas."},
      {"5, 5-5", 10, "Intervalo repetido: “5-5”. O PDF tem 10 páginas."},
      {"página três de um relatório longo", 10,
       "Intervalo inválido: “página três de um relatório lo…”; use páginas como 1-3, 5, 8-10. O "
       "PDF tem 10 páginas."},
  };
  for (const Case& c : cases) {
    Result<std::vector<PageRange>> ranges = parse_page_ranges(c.text, c.pages);
    ASSERT_FALSE(ranges) << c.text;
    EXPECT_EQ(ranges.error().kind(), ErrorKind::kRefused);
    EXPECT_EQ(ranges.error().text(), c.refusal) << c.text;
  }
}

TEST(PageRangesTest, BoundsTheRangesAndTheirPages) {
  std::string many;
  for (int i = 1; i <= 501; ++i) many += std::to_string(i) + ",";
  // A comma left at the end would be refused as an empty range before the count is reached.
  many.pop_back();
  EXPECT_EQ(parse_page_ranges(many, 501).error().text(),
            "Intervalos demais: no máximo 500 de uma vez.");
  // Drops ",501", leaving exactly the 500 ranges that are allowed.
  many = many.substr(0, many.rfind(','));
  EXPECT_EQ(parse_page_ranges(many, 500)->size(), 500u);

  std::string overlapping;
  // The ends fall from 500 to 490 so that no range repeats another. The first ten add up to 4955
  // pages, and the eleventh brings 5445, over the limit.
  for (int i = 0; i < 11; ++i) overlapping += "1-" + std::to_string(500 - i) + ",";
  overlapping.pop_back();
  EXPECT_EQ(parse_page_ranges(overlapping, 500).error().text(),
            "Os intervalos somam mais de 5000 páginas. O PDF tem 500 páginas.");
}

// Covers a short last run, an exact fit with no empty run after it, a step longer than the
// document, and a document of no pages.
TEST(PageRangesTest, EveryNPagesEndsWithWhatIsLeft) {
  EXPECT_EQ(ranges_of_every(3, 7), (std::vector<PageRange>{{1, 3}, {4, 6}, {7, 7}}));
  EXPECT_EQ(ranges_of_every(2, 4), (std::vector<PageRange>{{1, 2}, {3, 4}}));
  EXPECT_EQ(ranges_of_every(500, 3), (std::vector<PageRange>{{1, 3}}));
  EXPECT_EQ(ranges_of_every(2, 0), std::vector<PageRange>{});
}

TEST(PageRangesTest, MemberNamesShowTheFirstAndLastPage) {
  EXPECT_EQ(range_member_name({1, 3}), "pagina_001-003.pdf");
  EXPECT_EQ(range_member_name({5, 5}), "pagina_005.pdf");
  EXPECT_EQ(range_member_name({98, 1000}), "pagina_098-1000.pdf");
}

}  // namespace
}  // namespace velmora::tools
