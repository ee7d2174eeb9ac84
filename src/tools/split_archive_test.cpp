#include "tools/split_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "platform/crypto.h"
#include "tools/test_pdfs.h"

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using testing::TestPdf;

using Member = testing::ArchiveMember;

class SplitArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("split_archive_test_" + random_hex_token(8));
    fs::create_directories(dir_);
    // Only the path is set here: write_page_archive opens the archive with ZIP_EXCL and fails if
    // the file exists.
    archive_ = dir_ / "paginas.zip";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The archive of the PDF described by `shape`.
  std::vector<Member> split(const TestPdf& shape) {
    fs::path source = dir_ / "input.pdf";
    testing::write_test_pdf(source, shape);
    OpenedPdf input = open_pdf(source).value();
    EXPECT_TRUE(write_page_archive(input, source, archive_));
    return testing::read_archive(archive_);
  }

  fs::path dir_;
  fs::path archive_;
};

TEST_F(SplitArchiveTest, OneDeflatedOnePagePdfPerPageInPageOrder) {
  // More pages than the workers may hold ahead of the archive.
  const std::size_t count = 70;
  TestPdf shape = testing::numbered_pdf(count);
  shape.links = true;
  std::vector<Member> members = split(shape);

  ASSERT_EQ(members.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(members[i].name);
    EXPECT_EQ(members[i].name, page_member_name(i + 1));
    EXPECT_EQ(members[i].method, ZIP_CM_DEFLATE);
    std::shared_ptr<QPDF> page = testing::pdf_from_bytes(members[i].content);
    EXPECT_EQ(testing::page_texts(*page), std::vector<std::string>{shape.page_texts[i]});
    EXPECT_FALSE(page->anyWarnings());
  }
  EXPECT_EQ(members.front().name, "pagina_001.pdf");
  EXPECT_EQ(members.back().name, "pagina_070.pdf");
  // Page 1 linked to the last page, which is not in its document: viewers
  // warn about a link that goes nowhere, so it is gone.
  std::shared_ptr<QPDF> first = testing::pdf_from_bytes(members[0].content);
  QPDFObjectHandle page = first->getAllPages()[0];
  EXPECT_EQ(page.getKey("/Annots").getArrayNItems(), 0);
}

TEST_F(SplitArchiveTest, EachPageKeepsItsFieldsWithTheTitleAndLanguageAndNothingElse) {
  TestPdf shape = testing::numbered_pdf(3);
  shape.form_field = true;    // "nome" on page 1
  shape.shared_field = true;  // "assinatura", a widget on pages 2 and 3
  shape.links = true;
  shape.title = "Relatório anual";
  shape.lang = "pt-BR";
  // Beside page 1's link to page 3: a link to the web and one to page 1 itself.
  const fs::path source = dir_ / "input.pdf";
  {
    std::shared_ptr<QPDF> built = testing::build_test_pdf(shape);
    QPDFObjectHandle first = built->getAllPages()[0];
    QPDFObjectHandle web = built->makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI "
                                "/URI (https://a.b/) >> >>"));
    QPDFObjectHandle self = built->makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 20 10 30] >>"));
    QPDFObjectHandle to_self = QPDFObjectHandle::newArray();
    to_self.appendItem(first);
    to_self.appendItem(QPDFObjectHandle::newName("/Fit"));
    self.replaceKey("/Dest", to_self);
    first.getKey("/Annots").appendItem(web);
    first.getKey("/Annots").appendItem(self);
    const std::string name = source.string();  // QPDFWriter keeps the pointer
    QPDFWriter writer(*built, name.c_str());
    writer.write();
  }
  OpenedPdf input = open_pdf(source).value();
  EXPECT_TRUE(write_page_archive(input, source, archive_));
  std::vector<Member> members = testing::read_archive(archive_);
  ASSERT_EQ(members.size(), 3u);
  // Page 1 keeps its widget and the links that lead somewhere; pages 2 and 3
  // keep their widgets, their links to other pages gone.
  const std::vector<std::string> expected_annotations[] = {
      {"/Widget", "/Link self", "/Link https://a.b/"}, {"/Widget"}, {"/Widget"}};
  const std::string expected_fields[] = {"nome=Ana", "assinatura=Ana Lima", "assinatura=Ana Lima"};
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].name);
    std::shared_ptr<QPDF> pdf = testing::pdf_from_bytes(members[i].content);
    EXPECT_EQ(pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Relatório anual");
    EXPECT_EQ(pdf->getRoot().getKey("/Lang").getUTF8Value(), "pt-BR");
    QPDFAcroFormDocumentHelper form(*pdf);
    std::vector<std::string> fields;
    for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
      fields.push_back(field.getFullyQualifiedName() + "=" + field.getValueAsString());
    }
    EXPECT_EQ(fields, std::vector<std::string>{expected_fields[i]});

    // Every widget in the file is on its one page, and nothing refers to a
    // page of the source: a field's other widgets stay behind.
    QPDFObjectHandle page = pdf->getAllPages().at(0);
    std::set<QPDFObjGen> annotations;
    std::vector<std::string> kinds;
    for (QPDFObjectHandle annotation : page.getKey("/Annots").getArrayAsVector()) {
      annotations.insert(annotation.getObjGen());
      std::string kind = annotation.getKey("/Subtype").getName();
      if (annotation.getKey("/A").isDictionary()) {
        kind.append(" ").append(annotation.getKey("/A").getKey("/URI").getStringValue());
      } else if (annotation.getKey("/Dest").isArray()) {
        kind.append(annotation.getKey("/Dest").getArrayItem(0).isSameObjectAs(page) ? " self"
                                                                                    : " ?");
      }
      kinds.push_back(kind);
    }
    std::sort(kinds.begin(), kinds.end(), std::greater<>());
    EXPECT_EQ(kinds, expected_annotations[i]);
    for (QPDFObjectHandle object : pdf->getAllObjects()) {
      QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
      if (!dict.isDictionary()) continue;
      if (dict.getKey("/Subtype").isNameAndEquals("/Widget")) {
        EXPECT_EQ(annotations.count(object.getObjGen()), 1u) << object.unparse();
      }
      QPDFObjectHandle on = dict.getKey("/P");
      if (on.isDictionary()) {
        EXPECT_TRUE(on.isSameObjectAs(page)) << object.unparse();
      }
    }
  }
}

TEST_F(SplitArchiveTest, MembersOfSeveralPagesKeepTheLinksBetweenThem) {
  // Page 1 links to the last page, page 2 back to page 1; shared images, so
  // that pruning one page's resources must not take another's.
  TestPdf shape = testing::numbered_pdf(5);
  shape.links = true;
  shape.shared_images = true;
  shape.user_password = "segredo";
  const fs::path source = dir_ / "input.pdf";
  testing::write_test_pdf(source, shape);
  OpenedPdf input = open_pdf(source, "segredo").value();
  const std::vector<SplitMember> wanted = {
      {"pagina_001-002.pdf", {0, 1}}, {"pagina_005.pdf", {4}}, {"fim_e_inicio.pdf", {4, 0}}};
  ASSERT_TRUE(write_page_archive(input, source, archive_, wanted, "segredo"));
  std::vector<Member> members = testing::read_archive(archive_);

  ASSERT_EQ(members.size(), 3u);
  const std::vector<std::string> texts[] = {
      {"Pagina 1", "Pagina 2"}, {"Pagina 5"}, {"Pagina 5", "Pagina 1"}};
  // Links per page that still lead to a page of their own member.
  const std::vector<std::size_t> links[] = {{0, 1}, {0}, {0, 1}};
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].name);
    EXPECT_EQ(members[i].name, wanted[i].name);
    std::shared_ptr<QPDF> pdf = testing::pdf_from_bytes(members[i].content);
    EXPECT_FALSE(pdf->isEncrypted());
    EXPECT_EQ(testing::page_texts(*pdf), texts[i]);
    std::vector<std::size_t> kept;
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
      EXPECT_EQ(page.getImages().size(), 1u);
      QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
      kept.push_back(annotations.isArray() ? annotations.getArrayNItems() : 0);
    }
    EXPECT_EQ(kept, links[i]);
  }
}

TEST_F(SplitArchiveTest, EachPageCarriesOnlyTheResourcesItUses) {
  TestPdf shape = testing::numbered_pdf(12);
  shape.shared_images = true;
  std::vector<Member> members = split(shape);

  ASSERT_EQ(members.size(), 12u);
  for (const Member& member : members) {
    std::shared_ptr<QPDF> page = testing::pdf_from_bytes(member.content);
    QPDFPageObjectHelper helper(page->getAllPages()[0]);
    // Without the pruning in write_one_page_pdf, a resource dictionary shared by the pages would
    // bring its other images along.
    EXPECT_EQ(helper.getImages().size(), 1u) << member.name;
    // Twice one image's size leaves room for the image and the document's own structure. The
    // content is measured after inflating, so the ZIP's compression cannot hide extra data.
    EXPECT_LT(member.content.size(), 2 * shape.image_bytes) << member.name;
  }
}

TEST_F(SplitArchiveTest, StreamsAreCopiedAsTheyAreWithoutDecoding) {
  // The writer decodes and compresses again a stream whose filters are not
  // plain Flate; filtered twice over, a few kilobytes inflate to gigabytes.
  TestPdf shape = testing::numbered_pdf(2);
  shape.twice_deflated = true;
  const fs::path source = dir_ / "input.pdf";
  testing::write_test_pdf(source, shape);
  OpenedPdf input = open_pdf(source).value();
  EXPECT_TRUE(write_page_archive(input, source, archive_));
  std::vector<Member> members = testing::read_archive(archive_);

  ASSERT_EQ(members.size(), 2u);
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::shared_ptr<QPDF> page = testing::pdf_from_bytes(members[i].content);
    QPDFObjectHandle first = page->getAllPages()[0];
    QPDFObjectHandle content = first.getKey("/Contents");
    QPDFObjectHandle filters = content.getDict().getKey("/Filter");
    EXPECT_EQ(filters.unparse(), "[ /FlateDecode /FlateDecode ]") << members[i].name;
    EXPECT_EQ(testing::page_texts(*page),
              std::vector<std::string>{"Pagina " + std::to_string(i + 1)});
  }
}

TEST_F(SplitArchiveTest, DocumentWithoutPagesGivesValidEmptyArchive) {
  EXPECT_TRUE(split(TestPdf()).empty());
  // 22 bytes is the end-of-central-directory record alone, which write_empty_archive writes
  // without libzip.
  EXPECT_EQ(fs::file_size(archive_), 22u);
}

TEST_F(SplitArchiveTest, FailureLeavesNothingAtTheArchivePath) {
  fs::path source = dir_ / "input.pdf";
  testing::write_test_pdf(source, testing::numbered_pdf(5));
  OpenedPdf input = open_pdf(source).value();
  // The workers open the file again for themselves and find it gone.
  fs::remove(source);

  Status written = write_page_archive(input, source, archive_);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(),
            "não foi possível reabrir o PDF: o arquivo input.pdf não existe mais");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace velmora::tools
