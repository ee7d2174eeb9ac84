/*
 * Tests how many content bytes pruning would have to parse, and that pruning leaves a page alone
 * when that number passes the bound. Each case describes a page as a PageShape, which make_page
 * turns into a real page in the fixture's document. The first test checks the count itself; the
 * second prunes the page and looks at which fonts are left. Both use a limit of 1000, so a count
 * of 1001 means over the limit or not decodable.
 */
#include "tools/split_resources.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <string>

#include "tools/test_pdfs.h"

namespace velmora::tools {
namespace {

// One page of a document of its own, with fonts /F1 and /F2 in its
// resources, of which its content uses /F1 only.
struct PageShape {
  std::string name = {};
  // 37 bytes, the count that the plain case expects.
  std::string content = "BT /F1 24 Tf 72 720 Td (Pagina) Tj ET";
  bool flate = false;             // the content stored Flate-compressed
  bool broken_flate = false;      // the content labelled Flate but not Flate data
  std::string form_content = {};  // when set, a form XObject that the page lists
  int form_listings = 1;          // under the names /X1 ... /Xn
};

class SplitResourcesTest : public ::testing::Test {
 protected:
  QPDFPageObjectHelper make_page(const PageShape& shape) {
    // The broken Flate case makes qpdf warn, which is expected here.
    pdf_.setSuppressWarnings(true);
    pdf_.emptyPDF();
    QPDFObjectHandle font = pdf_.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    // Both names lead to the same font object, which is enough because pruning goes by the name
    // that the content uses. getKey gives a handle to the dictionary inside resources, so
    // replaceKey changes it in place.
    resources.getKey("/Font").replaceKey("/F1", font);
    resources.getKey("/Font").replaceKey("/F2", font);
    // An empty form_content means no form at all, so a form with empty content cannot be
    // described.
    if (!shape.form_content.empty()) {
      QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf_, shape.form_content);
      form.replaceDict(
          QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>"));
      QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
      // Every name leads to the same stream object, so its size is measured once but added for
      // each listing.
      for (int i = 1; i <= shape.form_listings; ++i) {
        xobjects.replaceKey("/X" + std::to_string(i), form);
      }
      resources.replaceKey("/XObject", xobjects);
    }
    QPDFObjectHandle content = QPDFObjectHandle::newStream(&pdf_);
    if (shape.broken_flate) {
      // The filter argument only labels the data and qpdf stores the bytes as given, so the
      // failure comes when they are decoded.
      content.replaceStreamData("x\x9c\xff\xfe no deflate data",
                                QPDFObjectHandle::newName("/FlateDecode"),
                                QPDFObjectHandle::newNull());
    } else if (shape.flate) {
      // Compressed beforehand, for the same reason: naming the filter does not apply it.
      content.replaceStreamData(testing::deflated(shape.content),
                                QPDFObjectHandle::newName("/FlateDecode"),
                                QPDFObjectHandle::newNull());
    } else {
      content.replaceStreamData(shape.content, QPDFObjectHandle::newNull(),
                                QPDFObjectHandle::newNull());
    }
    QPDFObjectHandle page = pdf_.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    page.replaceKey("/Contents", content);
    page.replaceKey("/Resources", resources);
    QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(page), false);
    // Passing false to addPage puts the page at the end, so the last page is the one just made.
    return QPDFPageObjectHelper(pdf_.getAllPages().back());
  }

  // Pages from make_page are handles into this document, so it has to outlive them.
  QPDF pdf_;
};

// 10 bytes, and it draws /X1 only; the other names a form is listed under count without being
// drawn.
const std::string kDrawsForm = "q /X1 Do Q";

// One form of 300 bytes gives 10 + 300 = 310, and under three names 10 + 3 * 300 = 910. With 100
// listings of 100 bytes, the tenth would make 1010, so the total becomes 1001 and stays there.
TEST_F(SplitResourcesTest, CountsWhatThePrunerParsesAndStopsPastTheLimit) {
  struct Case {
    PageShape shape;
    std::uint64_t expected;
  } cases[] = {
      {{.name = "plain content"}, 37},
      {{.name = "Flate content, counted decoded", .content = std::string(900, ' '), .flate = true},
       900},
      {{.name = "content and the form it draws",
        .content = kDrawsForm,
        .form_content = std::string(300, ' ')},
       310},
      {{.name = "a form listed under three names",
        .content = kDrawsForm,
        .form_content = std::string(300, ' '),
        .form_listings = 3},
       910},
      {{.name = "content past the limit", .content = std::string(5000, ' '), .flate = true}, 1001},
      {{.name = "a form that takes it past the limit",
        .content = kDrawsForm,
        .form_content = std::string(995, ' ')},
       1001},
      {{.name = "a form listed often enough to pass it",
        .content = kDrawsForm,
        .form_content = std::string(100, ' '),
        .form_listings = 100},
       1001},
      {{.name = "content that does not decode", .broken_flate = true}, 1001},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_bytes_to_parse(make_page(c.shape), 1000), c.expected) << c.shape.name;
  }
}

// The bound applies to decoded bytes: the third case has 37 + 2000 = 2037 of them, however small
// its Flate data is. /F1 must survive in every case, while /F2 goes only where the page was
// pruned.
TEST_F(SplitResourcesTest, PrunesOnlyPagesWhoseContentItMayParse) {
  struct Case {
    PageShape shape;
    bool pruned;
  } cases[] = {
      {{.name = "small content"}, true},
      {{.name = "small Flate content", .flate = true}, true},
      {{.name = "content over the bound",
        .content = "BT /F1 24 Tf 72 720 Td (Pagina) Tj ET" + std::string(2000, ' '),
        .flate = true},
       false},
      {{.name = "content that does not decode", .broken_flate = true}, false},
  };
  for (const Case& c : cases) {
    QPDFPageObjectHelper page = make_page(c.shape);
    prune_unused_resources(page, 1000);
    // Fetched after pruning to see what the page ends up with; false asks qpdf not to copy shared
    // resources for this look.
    QPDFObjectHandle fonts = page.getAttribute("/Resources", false).getKey("/Font");
    EXPECT_TRUE(fonts.hasKey("/F1")) << c.shape.name;
    EXPECT_EQ(!fonts.hasKey("/F2"), c.pruned) << c.shape.name;
  }
}

}  // namespace
}  // namespace velmora::tools
