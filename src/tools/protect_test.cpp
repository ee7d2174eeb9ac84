#include "tools/protect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include "platform/crypto.h"
#include "tools/test_pdfs.h"
#include "tools/unlock.h"

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using testing::TestPdf;

class ProtectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("protect_test_" + random_hex_token(8));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The document of `bytes`, protected with "segredo" and opened again with it.
  std::shared_ptr<QPDF> protect(const std::string& bytes) {
    const fs::path input = dir_ / "entrada.pdf";
    testing::write_bytes(input, bytes);
    OpenedPdf opened = open_pdf(input).value();
    const fs::path result = dir_ / "protegido.pdf";
    EXPECT_TRUE(write_protected_pdf(opened, result, "segredo"));
    auto reread = std::make_shared<QPDF>();
    reread->processFile(result.string().c_str(), "segredo");
    EXPECT_TRUE(reread->isEncrypted());
    return reread;
  }
  std::shared_ptr<QPDF> protect(const TestPdf& shape) {
    const fs::path made = dir_ / "feito.pdf";
    testing::write_test_pdf(made, shape);
    return protect(testing::read_bytes(made));
  }

  fs::path dir_;
};

// Checks that `pdf`, made from report_pdf() with a bookmark "Índice" through a
// string of the name tree, carries all that the report carries.
void expect_everything_of_the_report(QPDF& pdf) {
  EXPECT_EQ(testing::page_texts(pdf), testing::numbered_pages(3, "Relatorio"));
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Relatório de março");
  QPDFObjectHandle root = pdf.getRoot();
  EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "pt-BR");
  for (const char* key : {"/Metadata", "/ViewerPreferences", "/MarkInfo", "/StructTreeRoot",
                          "/OCProperties", "/PageLabels", "/Outlines", "/Dests", "/AcroForm"}) {
    EXPECT_TRUE(root.hasKey(key)) << key;
  }
  EXPECT_TRUE(root.getKey("/Names").hasKey("/EmbeddedFiles"));
  EXPECT_TRUE(root.getKey("/Names").hasKey("/Dests"));

  // Bookmarks lead to their pages, also through the named destinations.
  const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  std::vector<std::string> bookmarks;
  QPDFOutlineDocumentHelper outline(pdf);  // its items refer to it
  for (QPDFOutlineObjectHelper& item : outline.getTopLevelOutlines()) {
    QPDFObjectHandle target = item.getDestPage();
    const auto page = std::find_if(pages.begin(), pages.end(), [&](const QPDFObjectHandle& p) {
      return p.isSameObjectAs(target);
    });
    bookmarks.push_back(item.getTitle() + " @" +
                        (page == pages.end() ? "-" : std::to_string(page - pages.begin() + 1)));
  }
  // qpdf's helper does not follow a string of the name tree; its entry is there.
  EXPECT_EQ(bookmarks, (std::vector<std::string>{"Resumo @1", "Assinaturas @3", "Índice @-"}));
  std::vector<std::string> fields;
  QPDFAcroFormDocumentHelper form(pdf);
  for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
    fields.push_back(field.getFullyQualifiedName() + "=" + field.getValueAsString());
  }
  // One entry for each widget.
  EXPECT_EQ(fields,
            (std::vector<std::string>{"nome=Ana", "assinatura=Ana Lima", "assinatura=Ana Lima"}));
  QPDFPageLabelDocumentHelper labels(pdf);
  EXPECT_EQ(labels.getLabelForPage(0).getKey("/S").getName(), "/r");
  EXPECT_EQ(labels.getLabelForPage(2).getKey("/S").getName(), "/D");
  // The attachment is readable with the password, and the same.
  QPDFObjectHandle embedded_files = root.getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names");
  EXPECT_EQ(embedded_files.getArrayItem(1).getKey("/EF").getKey("/F").getStreamData()->getSize(),
            std::string("conteúdo do anexo\n").size());
}

TEST_F(ProtectTest, KeepsEverythingTheDocumentCarries) {
  using Target = testing::TestBookmark::Target;
  TestPdf shape = testing::report_pdf();
  // A bookmark through a string of the name tree, too.
  shape.outline.push_back({"Índice", 1, Target::kString});
  std::shared_ptr<QPDF> pdf = protect(shape);
  expect_everything_of_the_report(*pdf);
}

TEST_F(ProtectTest, UnlockingGivesTheDocumentWithEverythingItCarriesAndNoPassword) {
  using Target = testing::TestBookmark::Target;
  TestPdf shape = testing::report_pdf();
  shape.outline.push_back({"Índice", 1, Target::kString});
  shape.user_password = "chave çã";
  const fs::path locked = dir_ / "trancado.pdf";
  testing::write_test_pdf(locked, shape);
  // As it is, or with the blanks that this program trims off its passwords.
  for (const char* typed : {"chave çã", "  chave çã "}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(open_pdf(locked, "errada").encrypted());
    OpenedPdf opened = open_pdf(locked, typed).value();
    ASSERT_TRUE(opened.pdf->isEncrypted());
    const fs::path result = dir_ / "desprotegido.pdf";
    ASSERT_TRUE(write_unlocked_pdf(opened, result));
    QPDF reread;
    reread.processFile(result.string().c_str());
    EXPECT_FALSE(reread.isEncrypted());
    expect_everything_of_the_report(reread);
  }
}

TEST_F(ProtectTest, RestrictionsForbidWhatWasChosenAndTheUserPasswordLiftsNone) {
  struct Case {
    const char* name;
    Restrictions restrictions;
    bool print, copy, edit;
  } cases[] = {
      {"none", {}, true, true, true},
      {"print", {.print = true}, false, true, true},
      {"copy", {.copy = true}, true, false, true},
      {"edit", {.edit = true}, true, true, false},
      {"all", {true, true, true}, false, false, false},
  };
  const fs::path input = dir_ / "entrada.pdf";
  testing::write_test_pdf(input, testing::numbered_pdf(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPdf opened = open_pdf(input).value();
    const fs::path result = dir_ / "protegido.pdf";
    ASSERT_TRUE(write_protected_pdf(opened, result, "segredo", c.restrictions));
    QPDF reread;
    reread.processFile(result.string().c_str(), "segredo");
    EXPECT_TRUE(reread.userPasswordMatched());
    EXPECT_FALSE(reread.ownerPasswordMatched());
    EXPECT_EQ(reread.allowPrintHighRes(), c.print);
    EXPECT_EQ(reread.allowPrintLowRes(), c.print);
    EXPECT_EQ(reread.allowExtractAll(), c.copy);
    EXPECT_TRUE(reread.allowAccessibility());
    EXPECT_EQ(reread.allowModifyAll(), c.edit);
    EXPECT_EQ(reread.allowModifyAssembly(), c.edit);
    EXPECT_EQ(reread.allowModifyAnnotation(), c.edit);
    EXPECT_EQ(reread.allowModifyOther(), c.edit);
    EXPECT_TRUE(reread.allowModifyForm());
    EXPECT_EQ(has_restrictions(reread), c.restrictions.any());
  }
}

TEST_F(ProtectTest, ADamagedPageTreeGivesThePagesTheReaderFound) {
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  auto page = [](int parent, int contents) {
    return "<< /Type /Page /Parent " + std::to_string(parent) +
           " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(contents) + " 0 R >>";
  };
  auto text = [](const std::string& words) {
    const std::string content = "BT /F1 24 Tf 72 720 Td (" + words + ") Tj ET";
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
  };
  struct Case {
    const char* name;
    std::vector<std::string> objects;
    std::vector<std::string> pages;
  } cases[] = {
      {"a count of two billion",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 2147483647 >>",
        font, page(2, 5), text("Um")},
       {"Um"}},
      {"one page listed twice",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 2 >>",
        font, page(2, 5), text("Um")},
       {"Um", "Um"}},
      {"attributes inherited from the tree",
       {"<< /Type /Catalog /Pages 2 0 R >>",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one object on two lines
        "<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 300 200] /Resources << /Font << "
        "/F1 3 0 R >> >> >>",
        font, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>", text("Herdada")},
       {"Herdada"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = testing::pdf_of_objects(c.objects);
    testing::write_bytes(dir_ / "lido.pdf", bytes);
    Result<OpenedPdf> opened = open_pdf(dir_ / "lido.pdf");
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    const std::size_t read = opened->pages.size();
    std::shared_ptr<QPDF> pdf = protect(bytes);
    EXPECT_EQ(testing::page_texts(*pdf), c.pages);
    EXPECT_EQ(pdf->getAllPages().size(), read);
    EXPECT_EQ(pdf->getRoot().getKey("/Pages").getKey("/Count").getIntValue(),
              static_cast<long long>(c.pages.size()));
  }
  std::shared_ptr<QPDF> inherited = protect(testing::pdf_of_objects(cases[2].objects));
  QPDFObjectHandle first = inherited->getAllPages()[0];
  EXPECT_EQ(first.getKey("/MediaBox").unparseResolved(), "[ 0 0 300 200 ]");
}

TEST_F(ProtectTest, ChainsOutsideThePagesAreWrittenWithoutRecursion) {
  // The writer follows references one object at a time, not by recursion:
  // a chain far deeper than the thread's stack is written whole.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Cadeia 4 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
  constexpr int kLength = 30000;
  for (int i = 0; i < kLength; ++i) {
    objects.push_back("<< /Seguinte " + std::to_string(5 + i) + " 0 R >>");
  }
  objects.push_back("<< >>");
  std::shared_ptr<QPDF> pdf = protect(testing::pdf_of_objects(objects));
  QPDFObjectHandle link = pdf->getRoot().getKey("/Cadeia");
  int length = 0;
  while (link.hasKey("/Seguinte")) {
    link = link.getKey("/Seguinte");
    ++length;
  }
  EXPECT_EQ(length, kLength);
}

TEST_F(ProtectTest, ADamagedDocumentThatCannotBeWrittenWholeGivesItsPages) {
  // Shifted offsets make qpdf rebuild the file, with warnings; an object it
  // cannot write stands outside the pages.
  TestPdf shape = testing::numbered_pdf(2);
  shape.title = "Inteiro";
  const fs::path made = dir_ / "feito.pdf";
  testing::write_test_pdf(made, shape);
  std::string bytes = testing::read_bytes(made);
  bytes.insert(bytes.find("1 0 obj"), "       ");
  const fs::path input = dir_ / "entrada.pdf";
  testing::write_bytes(input, bytes);
  OpenedPdf opened = open_pdf(input).value();
  ASSERT_TRUE(opened.pdf->anyWarnings());
  opened.pdf->getRoot().replaceKey("/Falha", QPDFObjectHandle::newReserved(opened.pdf.get()));

  const fs::path result = dir_ / "protegido.pdf";
  EXPECT_TRUE(write_protected_pdf(opened, result, "segredo"));
  {
    QPDF reread;  // holds the file open until the end of the block
    reread.processFile(result.string().c_str(), "segredo");
    EXPECT_EQ(testing::page_texts(reread), testing::numbered_pages(2));
    EXPECT_FALSE(reread.getRoot().hasKey("/Falha"));
  }

  // A sound document fails as it is: nothing is written in its place.
  OpenedPdf sound = open_pdf(made).value();
  sound.pdf->getRoot().replaceKey("/Falha", QPDFObjectHandle::newReserved(sound.pdf.get()));
  const fs::path other = dir_ / "outro.pdf";
  EXPECT_ANY_THROW(static_cast<void>(write_protected_pdf(sound, other, "segredo")));
  EXPECT_FALSE(fs::exists(other));
}

}  // namespace
}  // namespace velmora::tools
