/*
 * Checks how PDF documents are opened, copied page by page and written, mostly by sending small
 * generated files through the whole round trip. A test typically writes a source file, opens it
 * with open_pdf, appends its pages to a new document, writes that with write_pdf_file and inspects
 * the file read back, so an error in any step shows in the result. Sources have to stay alive
 * until the target is written, because page contents are copied lazily. The remaining tests feed
 * in locked, cut, missing or deeply chained files and look at the kind of failure and at what is
 * left in the folder.
 */
#include "tools/pdf_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <set>

#include "platform/crypto.h"
#include "tools/test_pdfs.h"

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using testing::TestPdf;

// Gives each test a folder of its own, so a test may count the folder's entries and reuse plain
// file names.
class PdfDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random part of the name keeps test processes that run at the same time out of each
    // other's files.
    dir_ = fs::temp_directory_path() / ("pdf_document_test_" + random_hex_token(8));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const TestPdf& shape) {
    fs::path path = dir_ / name;
    testing::write_test_pdf(path, shape);
    return path;
  }

  // `pages` of the document at `path` appended to a new document, written and
  // read back.
  std::shared_ptr<QPDF> copy_of(const fs::path& path, const std::vector<std::size_t>& pages,
                                FormFields fields, int times = 1) {
    // Declared before the sources and filled in rounds: with pages {0, 1} and times 2, the target
    // ends up with four pages, the second round's at indexes 2 and 3.
    std::shared_ptr<QPDF> target = new_empty_pdf();
    // Holds every source open until write_pdf_file has run below. A source local to the loop would
    // be gone before its page contents are read.
    std::vector<OpenedPdf> sources;
    for (int t = 0; t < times; ++t) {
      // Each round opens the file again, so the target receives pages from separate documents, as
      // when a user merges the same file twice.
      sources.push_back(open_pdf(path).value());
      std::vector<QPDFPageObjectHelper> chosen;
      for (std::size_t p : pages) chosen.push_back(sources.back().pages.at(p));
      append_pages(*target, *sources.back().pdf, chosen, fields);
    }
    fs::path out = dir_ / "copy.pdf";
    EXPECT_TRUE(write_pdf_file(*target, out));
    // The result is read back from disk rather than returned from memory, so callers see what was
    // really written. It goes on reading from copy.pdf as objects are needed.
    auto reread = std::make_shared<QPDF>();
    reread->processFile(out.string().c_str());
    return reread;
  }

  fs::path dir_;
};

TEST_F(PdfDocumentTest, TellsUsableEncryptedAndDamagedFiles) {
  TestPdf two_pages = testing::numbered_pdf(2);
  TestPdf no_pages;
  TestPdf opens_without_password = testing::numbered_pdf(1);
  opens_without_password.user_password = "";
  TestPdf needs_password = testing::numbered_pdf(1);
  needs_password.user_password = "segredo";
  TestPdf linearized = testing::numbered_pdf(30);
  linearized.linearize = true;

  // A linearized file has a cross-reference section for its first page near the start. Cut in
  // half, it therefore still begins like a whole document, though most of its pages are lost.
  fs::path truncated = write("linearized.pdf", linearized);
  std::string bytes = testing::read_bytes(truncated);
  testing::write_bytes(truncated, bytes.substr(0, bytes.size() / 2));

  // One row for each file and password tried. `pages` is compared only for usable files, so the 0
  // in the failing rows is not checked. Rows that name a file by `dir_ / ...` reuse what another
  // row writes, or the two files written after the table.
  struct Case {
    const char* name;
    fs::path path;
    std::optional<ErrorKind> failure;  // none: usable
    std::size_t pages;
    const char* password = "";
    bool encrypted = false;
  } cases[] = {
      {"two pages", write("two.pdf", two_pages), std::nullopt, 2},
      {"two pages, a password given", dir_ / "two.pdf", std::nullopt, 2, "segredo"},
      {"no pages", write("none.pdf", no_pages), std::nullopt, 0},
      {"opens without password", write("open.pdf", opens_without_password), ErrorKind::kInvalid, 0,
       "", true},
      {"needs a password", write("locked.pdf", needs_password), ErrorKind::kInvalid, 0, "", true},
      {"needs a password, given it", dir_ / "locked.pdf", std::nullopt, 1, "segredo"},
      {"needs a password, given it with blanks", dir_ / "locked.pdf", std::nullopt, 1,
       " segredo\t"},
      {"needs a password, given the owner's", dir_ / "locked.pdf", std::nullopt, 1, "dono"},
      {"needs a password, given another", dir_ / "locked.pdf", ErrorKind::kInvalid, 0, "outra",
       true},
      {"opens without password, given the owner's", dir_ / "open.pdf", std::nullopt, 1, "dono"},
      {"opens without password, given another", dir_ / "open.pdf", ErrorKind::kInvalid, 0, "outra",
       true},
      {"truncated linearized", truncated, ErrorKind::kInvalid, 0},
      {"empty file", dir_ / "empty.pdf", ErrorKind::kInvalid, 0},
      {"text file", dir_ / "text.pdf", ErrorKind::kInvalid, 0},
  };
  // The table holds only paths, so these files may be created after it, but they must exist before
  // the loop: a missing file fails with kNotFound instead of kInvalid.
  testing::write_bytes(dir_ / "empty.pdf", "");
  testing::write_bytes(dir_ / "text.pdf", "isto não é um PDF\n");

  for (const Case& c : cases) {
    OpenPdfResult opened = open_pdf(c.path, c.password);
    ASSERT_EQ(opened.ok(), !c.failure) << c.name;
    // Checked for usable files too: a locked file opened with its password must not report
    // encrypted().
    EXPECT_EQ(opened.encrypted(), c.encrypted) << c.name;
    if (opened) {
      EXPECT_EQ(opened->pages.size(), c.pages) << c.name;
      EXPECT_NE(opened->pdf, nullptr) << c.name;
    } else {
      EXPECT_EQ(opened.error().kind(), *c.failure) << c.name;
      EXPECT_FALSE(opened.error().text().empty()) << c.name;
    }
  }
}

TEST_F(PdfDocumentTest, AFileOpenedWithItsPasswordGivesItsPagesDecrypted) {
  // Older files hold a password in a single-byte encoding: typed in UTF-8,
  // it still opens them.
  const fs::path old = dir_ / "antigo.pdf";
  {
    std::shared_ptr<QPDF> built = testing::build_test_pdf(testing::numbered_pdf(2, "Antiga"));
    const std::string name = old.string();
    QPDFWriter writer(*built, name.c_str());
    // These bytes are "ção" in Latin-1: E7 is ç and E3 is ã, where UTF-8 needs two bytes for each.
    // The password typed below in UTF-8 thus differs from the stored bytes, and open_pdf has to
    // try another encoding to match them.
    writer.setR4EncryptionParametersInsecure("\xe7\xe3o", "dono", true, true, true, true, true,
                                             true, qpdf_r3p_full, true, true);
    writer.write();
  }
  TestPdf modern = testing::numbered_pdf(2, "Nova");
  modern.user_password = "ção";
  for (const auto& [path, texts] :
       {std::pair{old, testing::numbered_pages(2, "Antiga")},
        std::pair{write("novo.pdf", modern), testing::numbered_pages(2, "Nova")}}) {
    SCOPED_TRACE(path.filename().string());
    // The same letters without their marks are a different password, so trying other encodings
    // must not go as far as dropping accents.
    EXPECT_TRUE(open_pdf(path, "cao").encrypted());
    OpenedPdf opened = open_pdf(path, "ção").value();
    std::shared_ptr<QPDF> copy = new_empty_pdf();
    append_pages(*copy, *opened.pdf, opened.pages, FormFields::kKeep);
    const fs::path out = dir_ / "copia.pdf";
    ASSERT_TRUE(write_pdf_file(*copy, out));
    QPDF reread;
    reread.processFile(out.string().c_str());
    // The encryption belongs to the source only: the copy opens with no password, and its texts
    // match, so the contents were decrypted on the way.
    EXPECT_FALSE(reread.isEncrypted());
    EXPECT_EQ(testing::page_texts(reread), texts);
  }
}

TEST_F(PdfDocumentTest, AFileTakenAwayBeforeItOpensFailsInsteadOfCountingAsDamaged) {
  fs::path good = write("good.pdf", testing::numbered_pdf(1));
  OpenPdfResult one = open_pdf(dir_ / "missing.pdf");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().kind(), ErrorKind::kNotFound);
  EXPECT_EQ(one.error().text(), "o arquivo missing.pdf não existe mais");
  // The missing file stands between two good ones: the batch as a whole fails with its error,
  // rather than returning two documents and one failed entry.
  auto batch = open_pdfs({good, dir_ / "missing.pdf", good});
  ASSERT_FALSE(batch);
  EXPECT_EQ(batch.error().text(), "o arquivo missing.pdf não existe mais");
}

// The destination of the first link on `page`.
QPDFObjectHandle link_target(QPDFObjectHandle page) {
  // An explicit destination is an array whose first item is the page it leads to. This reads only
  // the first annotation, so the link has to come first on the page.
  return page.getKey("/Annots").getArrayItem(0).getKey("/Dest").getArrayItem(0);
}

// A PDF written as text whose page tree holds one page: `levels` nested page
// tree nodes above it, or (with `resources`) `levels` resource objects that
// each refer to the next.
std::string chained_pdf(int levels, bool resources) {
  // References count objects from 1 in the order of this vector, so the catalog is object 1 and
  // the root of the page tree object 2. Adding an object in between shifts all the numbers worked
  // out below.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  const int page = resources ? 3 : 2 + levels;
  if (resources) {
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>");
    // Object 4 + i refers to object 5 + i. With 200 levels, objects 4 to 203 form the chain and
    // 203 refers to 204, the empty dictionary that ends it.
    for (int i = 0; i < levels; ++i) {
      objects.push_back("<< /Seguinte " + std::to_string(5 + i) + " 0 R >>");
    }
    objects.push_back("<< >>");
  } else {
    // Node i is object 2 + i and its only kid is 3 + i. With 200 levels the nodes are objects 2 to
    // 201, the page is 202, and its parent is 201.
    for (int i = 0; i < levels; ++i) {
      objects.push_back("<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>");
    }
    objects.push_back("<< /Type /Page /Parent " + std::to_string(page - 1) +
                      " 0 R /MediaBox [0 0 612 792] >>");
  }
  return testing::pdf_of_objects(objects);
}

TEST_F(PdfDocumentTest, ChainsDeeperThanTheStackAreDamagedInsteadOfEndingTheProgram) {
  for (bool resources : {false, true}) {
    SCOPED_TRACE(resources ? "resources" : "page tree");
    const fs::path deep = dir_ / "deep.pdf";
    // A depth of 100000 is far past the limit of a thousand. If the check were lost, the recursion
    // could end the whole test program instead of failing one assertion.
    testing::write_bytes(deep, chained_pdf(100000, resources));
    OpenPdfResult opened = open_pdf(deep);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), ErrorKind::kInvalid);
    // The message has to name the limit; the rest of its wording is left free.
    EXPECT_NE(opened.error().text().find("1000"), std::string::npos) << opened.error().text();

    // Ordinary depths still open and copy.
    const fs::path shallow = dir_ / "shallow.pdf";
    testing::write_bytes(shallow, chained_pdf(200, resources));
    ASSERT_TRUE(open_pdf(shallow).ok());
    EXPECT_EQ(copy_of(shallow, {0}, FormFields::kDrop)->getAllPages().size(), 1u);
  }
}

TEST_F(PdfDocumentTest, LinksBetweenCopiedPagesKeepTheirTargetsBothWays) {
  TestPdf shape = testing::numbered_pdf(3);
  shape.links = true;
  std::shared_ptr<QPDF> copy = copy_of(write("links.pdf", shape), {0, 1, 2}, FormFields::kDrop);

  std::vector<QPDFObjectHandle> pages = copy->getAllPages();
  ASSERT_EQ(testing::page_texts(*copy), testing::numbered_pages(3));
  // Comparing object numbers shows that the link leads to the very page in the copy's page tree,
  // not to a second copy of it. Page 0 links ahead to page 2, which comes later in the list of
  // pages to append.
  EXPECT_EQ(link_target(pages[0]).getObjGen(), pages[2].getObjGen());  // forward
  EXPECT_EQ(link_target(pages[1]).getObjGen(), pages[0].getObjGen());  // back
}

TEST_F(PdfDocumentTest, LinkToPageLeftOutBecomesNullDestination) {
  TestPdf shape = testing::numbered_pdf(3);
  shape.links = true;
  // Only page 0 is copied, and its link leads to page 2, which stays behind.
  std::shared_ptr<QPDF> copy = copy_of(write("links.pdf", shape), {0}, FormFields::kDrop);

  ASSERT_EQ(copy->getAllPages().size(), 1u);
  EXPECT_TRUE(link_target(copy->getAllPages()[0]).isNull());
}

TEST_F(PdfDocumentTest, FormFieldsJoinTheTargetFormOnlyWhenKept) {
  TestPdf shape = testing::numbered_pdf(2);
  shape.form_field = true;
  fs::path form = write("form.pdf", shape);

  // Copied twice, the form page lands at indexes 0 and 2 of the four pages.
  std::shared_ptr<QPDF> kept = copy_of(form, {0, 1}, FormFields::kKeep, 2);
  QPDFAcroFormDocumentHelper kept_form(*kept);
  std::vector<QPDFFormFieldObjectHelper> fields = kept_form.getFormFields();
  ASSERT_EQ(fields.size(), 2u);
  // In a PDF form, fields with the same full name count as one field sharing a value, so the
  // second copy must get a name of its own.
  EXPECT_NE(fields[0].getFullyQualifiedName(), fields[1].getFullyQualifiedName());
  EXPECT_EQ(fields[0].getValueAsString(), "Ana");
  std::vector<QPDFObjectHandle> pages = kept->getAllPages();
  // Each copy needs its own widget object; with a shared one, filling in one page would change the
  // other.
  EXPECT_NE(pages[0].getKey("/Annots").getArrayItem(0).getObjGen(),
            pages[2].getKey("/Annots").getArrayItem(0).getObjGen());

  std::shared_ptr<QPDF> dropped = copy_of(form, {0, 1}, FormFields::kDrop);
  EXPECT_FALSE(dropped->getRoot().hasKey("/AcroForm"));
  QPDFObjectHandle first_page = dropped->getAllPages()[0];
  // Dropping the form removes only the document-level entry; the widget is still an annotation on
  // its page.
  EXPECT_EQ(first_page.getKey("/Annots").getArrayNItems(), 1);
}

TEST_F(PdfDocumentTest, AFileWhoseLaterPageFailsLeavesNoneOfItsPagesOrFieldsBehind) {
  TestPdf with_field = testing::numbered_pdf(3, "Ruim");
  with_field.form_field = true;  // on the first page
  // The two places fail at different moments of the copy, so undoing the work is tested both early
  // and late.
  struct Case {
    const char* name;
    // Where the object that cannot be copied goes in the last page.
    std::function<void(QPDFObjectHandle page, QPDFObjectHandle uncopyable)> plant;
  } cases[] = {
      {"in the page",
       [](QPDFObjectHandle page, const QPDFObjectHandle& bad) { page.replaceKey("/Falha", bad); }},
      {"in its annotations, copied after every page",
       [](QPDFObjectHandle page, const QPDFObjectHandle& bad) {
         QPDFObjectHandle annots = QPDFObjectHandle::newArray();
         annots.appendItem(bad);
         page.replaceKey("/Annots", annots);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (FormFields fields : {FormFields::kKeep, FormFields::kDrop}) {
      // Both files are opened afresh in each round, because planting the object and appending the
      // pages change the source documents.
      OpenedPdf good = open_pdf(write("good.pdf", testing::numbered_pdf(1, "Boa"))).value();
      OpenedPdf bad = open_pdf(write("bad.pdf", with_field)).value();
      ASSERT_EQ(bad.pages.size(), 3u);
      // A reserved object is one qpdf refuses to copy.
      c.plant(bad.pages[2].getObjectHandle(), QPDFObjectHandle::newReserved(bad.pdf.get()));

      std::shared_ptr<QPDF> target = new_empty_pdf();
      append_pages(*target, *good.pdf, good.pages, fields);
      // The first page, with the form field, and the second can be copied; only the third cannot.
      // Anything left of the first two would show up in the checks below.
      EXPECT_ANY_THROW(append_pages(*target, *bad.pdf, bad.pages, fields));
      fs::path out = dir_ / "out.pdf";
      // The target must still be writable after the failed append, holding just the page appended
      // before it.
      EXPECT_TRUE(write_pdf_file(*target, out));
      OpenPdfResult written = open_pdf(out);
      ASSERT_TRUE(written.ok());
      EXPECT_EQ(testing::page_texts(*written->pdf), std::vector<std::string>{"Boa 1"});
      EXPECT_TRUE(QPDFAcroFormDocumentHelper(*written->pdf).getFormFields().empty());
    }
  }
}

TEST_F(PdfDocumentTest, ObjectAndCrossReferenceStreamsAreReadThroughTheProgramsOwnFilters) {
  TestPdf packed = testing::numbered_pdf(3);
  packed.object_streams = true;
  packed.form_field = true;
  TestPdf packed_linearized = packed;
  packed_linearized.linearize = true;
  for (const TestPdf* shape : {&packed, &packed_linearized}) {
    const fs::path path = write("packed.pdf", *shape);
    // Makes sure the file really has object streams; without them the copy below would succeed
    // without testing anything.
    ASSERT_NE(testing::read_bytes(path).find("/ObjStm"), std::string::npos);
    EXPECT_EQ(testing::page_texts(*copy_of(path, {0, 1, 2}, FormFields::kKeep)),
              testing::numbered_pages(3));
  }
}

TEST_F(PdfDocumentTest, WriteLeavesOnlyTheFinishedFile) {
  std::shared_ptr<QPDF> pdf = testing::build_test_pdf(testing::numbered_pdf(1));
  EXPECT_TRUE(write_pdf_file(*pdf, dir_ / "out.pdf"));
  // A single entry means that the temporary file, which is made in this same folder, is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_EQ(open_pdf(dir_ / "out.pdf")->pages.size(), 1u);

  // The temporary file goes beside the target, so a missing folder already stops its creation.
  // That comes back as a Status with the system's error code, not as an exception.
  Status written = write_pdf_file(*pdf, dir_ / "no such folder" / "out.pdf");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(PdfDocumentTest, FilteredStreamsAreWrittenAsTheyAre) {
  // Decoded and compressed again, a stream filtered twice over inflates a
  // thousandfold per layer: a merge or a protected copy of a few such
  // megabytes would not finish.
  TestPdf shape = testing::numbered_pdf(2);
  shape.twice_deflated = true;
  const fs::path source = write("input.pdf", shape);

  // Both ways of writing are covered, since encryption goes through writer options set in the
  // callback and must not bring decoding back.
  const struct {
    const char* name;
    const char* password;  // of the written copy; none for a plain one
  } kCases[] = {{"merged", nullptr}, {"protected", "senha"}};
  for (const auto& c : kCases) {
    // Opened again for each case, as append_pages changes the source, and kept in scope until the
    // target has been written.
    OpenedPdf input = open_pdf(source).value();
    std::shared_ptr<QPDF> target = new_empty_pdf();
    append_pages(*target, *input.pdf, input.pages, FormFields::kDrop);
    const fs::path out = dir_ / (std::string(c.name) + ".pdf");
    EXPECT_TRUE(write_pdf_file(*target, out, [&](QPDFWriter& writer) {
      if (c.password == nullptr) return;
      writer.setR6EncryptionParameters(c.password, "dono", true, true, true, true, true, true,
                                       qpdf_r3p_full, true);
    }));
    QPDF written;
    written.processFile(out.string().c_str(), c.password);
    std::vector<QPDFObjectHandle> pages = written.getAllPages();
    ASSERT_EQ(pages.size(), 2u) << c.name;
    for (QPDFObjectHandle page : pages) {
      // Both layers still listed mean that the stream kept its own filters; the page texts below
      // show that its data still matches them.
      EXPECT_EQ(page.getKey("/Contents").getDict().getKey("/Filter").unparse(),
                "[ /FlateDecode /FlateDecode ]")
          << c.name;
    }
    EXPECT_EQ(testing::page_texts(written), (std::vector<std::string>{"Pagina 1", "Pagina 2"}))
        << c.name;
  }
}

TEST_F(PdfDocumentTest, DocumentsWrittenInOneSecondHaveIdentifiersOfTheirOwn) {
  // Returns the identifier as text, both parts included, from the file read back, since the writer
  // settles the final value only as it writes.
  const auto identifier = [&](const std::string& name, QPDF& pdf) {
    EXPECT_TRUE(write_pdf_file(pdf, dir_ / name));
    return open_pdf(dir_ / name)->pdf->getTrailer().getKey("/ID").unparse();
  };
  std::set<std::string> seen;
  // The three documents are built alike and written in quick succession, so neither content nor
  // time can be relied on to tell them apart. A repeated identifier makes insert return false.
  for (int n = 0; n < 3; ++n) {
    std::shared_ptr<QPDF> pdf = testing::build_test_pdf(testing::numbered_pdf(1));
    EXPECT_TRUE(seen.insert(identifier(std::to_string(n) + ".pdf", *pdf)).second) << n;
  }
  // A document that has an identifier keeps its first part.
  std::shared_ptr<QPDF> pdf = testing::build_test_pdf(testing::numbered_pdf(1));
  QPDFObjectHandle ids = QPDFObjectHandle::newArray();
  ids.appendItem(QPDFObjectHandle::newString("abc"));
  ids.appendItem(QPDFObjectHandle::newString("def"));
  pdf->getTrailer().replaceKey("/ID", ids);
  // Finding the text at position 0 means that the identifier starts with it. The first part is
  // still (abc), while the "<" opens a hexadecimal string where (def) stood, so the second part
  // was replaced.
  EXPECT_EQ(identifier("kept.pdf", *pdf).rfind("[ (abc) <", 0), 0u);
}

}  // namespace
}  // namespace velmora::tools
