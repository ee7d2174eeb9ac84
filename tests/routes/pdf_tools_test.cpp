// The protect, split and merge tools through the program's application, in
// process, their results checked with the qpdf and poppler command-line tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "in_process_app.h"
#include "tools/test_pdfs.h"

namespace velmora::testing {
namespace {

using tools::testing::numbered_pdf;
using tools::testing::TestPdf;

// Shown by both the protect and the split tool when a file cannot be read as a PDF, whatever the
// cause; the cause itself goes to the console.
constexpr char kPdfCatchAll[] = "Erro ao processar arquivo. Verifique se é um PDF válido.";

// The bytes of the PDF that `shape` describes.
std::string pdf(const TestPdf& shape) {
  // The writer works on a path, so the document passes through a folder that lasts until its bytes
  // have been read back.
  TempFolder folder;
  fs::path path = folder.path() / "x.pdf";
  tools::testing::write_test_pdf(path, shape);
  return read_file(path);
}

// A well-formed PDF of exactly `size` bytes: blanks before a second
// startxref at the end, which points at the document's own cross-reference.
std::string pdf_of_size(std::size_t size) {
  std::string bytes = pdf(numbered_pdf(1));
  std::smatch match;
  // The match points into `bytes`, so `bytes` must stay unchanged until the offset has been copied
  // into the tail.
  std::regex_search(bytes, match, std::regex("startxref\\s+(\\d+)"));
  std::string tail = "\nstartxref\n" + match[1].str() + "\n%%EOF\n";
  // The padding goes after the whole document, so the offsets in its cross-reference stay right.
  // With 900 bytes of document and 30 of tail, a size of 52428800 takes 52427870 blanks. A size
  // below the two together would wrap around, as the subtraction is unsigned.
  return bytes + std::string(size - bytes.size() - tail.size(), ' ') + tail;
}

// A PDF that asks for the password "outra".
std::string locked_pdf() {
  TestPdf shape = numbered_pdf(1, "Lima");
  shape.user_password = "outra";
  return pdf(shape);
}

// An encrypted PDF that opens without a password.
std::string pdf_open_without_password() {
  TestPdf shape = numbered_pdf(1);
  shape.user_password = "";
  return pdf(shape);
}

// One form to post and the message it must bring back. The name serves to label a failure.
struct RefusalCase {
  const char* name;
  std::vector<Part> parts;
  const char* erro;
};

// The part is declared application/pdf whatever its name, so when notes.txt is refused as not
// being a PDF, the declared type cannot be the reason.
Part pdf_part(const std::string& field, const std::string& name, const std::string& bytes) {
  return Part::file(field, name, bytes, "application/pdf");
}

// The text of each page, by pdftotext.
std::vector<std::string> page_texts(const fs::path& file, const std::string& password = "") {
  std::vector<std::string> argv = {"pdftotext"};
  if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
  // The "-" makes pdftotext write to its standard output, which run_command returns.
  argv.insert(argv.end(), {file.string(), "-"});
  auto [status, out] = run_command(argv);
  std::vector<std::string> pages;
  // A failed run gives the same empty list as a document without pages. The merge case of two such
  // documents relies on this, since poppler refuses to open their result.
  if (status != 0) return pages;
  std::size_t start = 0;
  // pdftotext closes each page with a form feed, so "Pagina 1\n\fPagina 2\n\f" gives two entries.
  // Text after the last form feed would be dropped.
  for (std::size_t end; (end = out.find('\f', start)) != std::string::npos; start = end + 1) {
    std::string page = out.substr(start, end - start);
    // For a page of nothing but blanks the search gives npos, and npos + 1 is 0, so the whole text
    // is erased, as it should be.
    page.erase(page.find_last_not_of(" \n") + 1);
    pages.push_back(page);
  }
  return pages;
}

// The pattern must cover the whole text, so it needs no anchors, and a dot in a file name has to
// be escaped to mean just a dot.
bool matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

// Each test gets a new program, session and folders. The output folder is set before the test
// starts, because without one the tools answer with a redirect to the settings page and not with
// their own result.
class PdfTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so the tests can take the session
    // and folder for granted.
    ASSERT_TRUE(browser.sign_in());
    ASSERT_TRUE(browser.set_output_folder(output.path()));
  }

  // Whether `a` is the tool page showing `erro`.
  static bool shows(const Answer& a, const std::string& erro) {
    // Refusals come with status 200 just like results, so the missing content-disposition header
    // is what tells a page from a download.
    return a.status == 200 && a.header("content-disposition").empty() &&
           a.body.find(erro) != std::string::npos;
  }
  // The name is searched for anywhere in the header, so a beginning such as "protegido_Relat" is
  // enough where accents follow.
  static bool is_download(const Answer& a, const std::string& name) {
    return a.status == 200 &&
           a.header("content-disposition").find("attachment") != std::string::npos &&
           a.header("content-disposition").find(name) != std::string::npos;
  }
  // Posts each case to `route` and expects its refusal; refusals print
  // nothing and leave nothing in the work folder.
  void expect_refusals(const std::string& route, const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& c : cases) {
      Answer a = browser.post_multipart(route, c.parts);
      EXPECT_TRUE(shows(a, c.erro)) << c.name << "\n" << a.body.substr(0, 300);
    }
    // Both checks look at everything since the program started, so this helper has to run before
    // the test makes any download: a delivered result stays in the work folder.
    EXPECT_EQ(program.count("❌"), 0) << program.console();
    EXPECT_EQ(list_names(program.upload_folder()), std::vector<std::string>{});
  }
  // The names in the work folder that are not results of `result_pattern`.
  std::vector<std::string> leftovers(const std::string& result_pattern) {
    // Delivered results stay in the work folder, so they are set apart by their names; what
    // remains would be a saved upload or an unfinished file.
    std::vector<std::string> left;
    for (const std::string& name : list_names(program.upload_folder())) {
      if (!matches(name, result_pattern)) left.push_back(name);
    }
    return left;
  }
  // Gives the first match, or an empty path when there is none. Where several results could match,
  // the caller has to clear the work folder first.
  fs::path work_file(const std::string& pattern) {
    for (const std::string& name : list_names(program.upload_folder())) {
      if (matches(name, pattern)) return program.upload_folder() / name;
    }
    return {};
  }
  // Saves `bytes` in the scratch folder and gives its path.
  fs::path scratch_file(const std::string& name, const std::string& bytes) {
    // Tests use the same name again in loops, so a returned path stands for these bytes just until
    // the next save under that name.
    write_file(scratch.path() / name, bytes);
    return scratch.path() / name;
  }

  // The browser is built on the program, so the program is declared first: members are built in
  // this order and destroyed in the reverse one.
  InProcessApp program;
  Browser browser{program};
  TempFolder output;
  TempFolder scratch;
};

// --- protect -----------------------------------------------------------------

TEST_F(PdfTools, ProtectedResultOpensOnlyWithItsPassword) {
  // With 126 letters in front, the two bytes of "é" are the 127th and 128th of the password. A cut
  // after 127 bytes would leave half a character.
  const std::string a126(126, 'a');
  struct Case {
    const char* name;
    std::string typed;
    std::string password;  // after trimming
  } cases[] = {
      {"ASCII", "segredo", "segredo"},
      {"non-ASCII, trimmed", "  çãoé日本  ", "çãoé日本"},
      {"200 characters", std::string(200, 'x'), std::string(200, 'x')},
      {"character across byte 127", a126 + "éb" + std::string(20, 'c'),
       a126 + "éb" + std::string(20, 'c')},
  };
  std::string input = pdf(numbered_pdf(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The results of all cases match one pattern, so the earlier one must go before work_file
    // looks for this one.
    for (const std::string& name : list_names(program.upload_folder())) {
      fs::remove(program.upload_folder() / name);
    }
    Answer a = browser.post_multipart(
        "/proteger", {pdf_part("pdf", "Contrato.PDF", input), Part::text("senha", c.typed)});
    ASSERT_TRUE(is_download(a, "protegido_Contrato.PDF")) << a.status << a.body;
    EXPECT_EQ(leftovers("protegido_[0-9a-f]{16}_Contrato\\.PDF"), std::vector<std::string>{});
    fs::path result = work_file("protegido_[0-9a-f]{16}_Contrato\\.PDF");
    ASSERT_FALSE(result.empty());
    // The browser must receive exactly the bytes of the result kept in the work folder.
    EXPECT_EQ(a.body, read_file(result));

    // With --requires-password qpdf exits with 0 when the file needs a password that was not
    // given, so 0 is the wanted answer here, while the checks without the right password must
    // fail.
    EXPECT_EQ(run_command({"qpdf", "--requires-password", result.string()}).first, 0);
    EXPECT_NE(run_command({"qpdf", "--check", result.string()}).first, 0);
    EXPECT_NE(run_command({"qpdf", "--password=errada", "--check", result.string()}).first, 0);
    // Opens with the trimmed password: the blanks typed around it are not part of it.
    EXPECT_EQ(run_command({"qpdf", "--password=" + c.password, "--check", result.string()}).first,
              0);
    // Poppler takes at most 32 bytes of password on its command line.
    EXPECT_NE(run_command({"pdfinfo", result.string()}).first, 0);
    EXPECT_NE(run_command({"pdfinfo", "-upw", "errada", result.string()}).first, 0);
    // "segredo" has 7 bytes and "çãoé日本" has 13, so these two go through poppler as well; the two
    // long passwords are checked by qpdf alone.
    if (c.password.size() <= 32) {
      EXPECT_EQ(run_command({"pdfinfo", "-upw", c.password, result.string()}).first, 0);
      EXPECT_EQ(page_texts(result, c.password),
                (std::vector<std::string>{"Pagina 1", "Pagina 2", "Pagina 3"}));
    }
  }
  // One line for each of the four cases. The wait is needed because the console is read on another
  // thread.
  EXPECT_TRUE(program.wait_for("💾 Arquivo salvo em: ", 10s, 4));
  std::vector<std::string> copies = list_names(output.path());
  ASSERT_FALSE(copies.empty());
  EXPECT_TRUE(matches(copies[0], "protegido_Contrato_\\d{8}_\\d{6}\\.PDF")) << copies[0];
}

// The lines that the Python `script`, which uses pypdf, prints for `args`.
std::vector<std::string> pypdf_lines(const std::string& script,
                                     const std::vector<std::string>& args) {
  // With -c, Python puts the arguments after the script from sys.argv[1] on.
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  auto [status, out] = run_command(argv);
  // A failure becomes a line of its own, so the caller's comparison fails and prints the reason.
  if (status != 0) return {"(pypdf failed) " + out};
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// What qpdf --json reads in `file`: each bookmark and its page, each field
// with its value (qpdf writes "u:" before text) and page, each page label and
// each attachment.
std::vector<std::string> carried_by_qpdf(const fs::path& file, const std::string& password = "") {
  // Only the sections named here are in the output. The constant JSON value below may be read with
  // [] just for keys that exist, so a section used there has to be asked for here.
  std::vector<std::string> argv = {"qpdf",
                                   "--json",
                                   "--json-key=outlines",
                                   "--json-key=acroform",
                                   "--json-key=pagelabels",
                                   "--json-key=attachments"};
  if (!password.empty()) argv.push_back("--password=" + password);
  argv.push_back(file.string());
  auto [status, out] = run_command(argv);
  if (status != 0) return {"(qpdf failed) " + out};
  const nlohmann::json json = nlohmann::json::parse(out);
  std::vector<std::string> lines;
  for (const nlohmann::json& item : json["outlines"]) {
    // dump() also copes with a bookmark that has no page, for which it writes null.
    lines.push_back("marcador " + item["title"].get<std::string>() + " @" +
                    item["destpageposfrom1"].dump());
  }
  // A field with widgets on several pages comes up once for each of them, so "assinatura" gives
  // one line for page 2 and one for page 3.
  for (const nlohmann::json& field : json["acroform"]["fields"]) {
    lines.push_back("campo " + field["fullname"].get<std::string>() + "=" +
                    field["value"].get<std::string>() + " @" + field["pageposfrom1"].dump());
  }
  // qpdf counts label positions from 0, unlike the pages above, which count from 1. dump() keeps
  // the quotes, hence "\"/r\"" in the expected lines.
  for (const nlohmann::json& label : json["pagelabels"]) {
    lines.push_back("rótulo @" + label["index"].dump() + " " + label["label"]["/S"].dump());
  }
  for (const auto& [name, attachment] : json["attachments"].items())
    lines.push_back("anexo " + name);
  return lines;
}

// What pypdf reads in `file`: the title, the language, the page labels, the
// fields with their values and the bookmarks.
std::vector<std::string> carried_by_pypdf(const fs::path& file, const std::string& password = "") {
  // An empty password argument becomes None, meaning no password. The outline is read as a flat
  // list: nested bookmarks would come as a list without a title, and the script would fail. pypdf
  // counts pages from 0, so 1 is added to match qpdf.
  const std::string script = R"(
import sys, pypdf
reader = pypdf.PdfReader(sys.argv[1], password=sys.argv[2] or None)
print("título", reader.metadata.title if reader.metadata else None)
print("idioma", reader.trailer["/Root"].get("/Lang"))
print("rótulos", " ".join(reader.page_labels))
for name, field in (reader.get_fields() or {}).items():
    print("campo", name + "=" + str(field.get("/V")))
for item in reader.outline:
    print("marcador", item.title, "@" + str(reader.get_destination_page_number(item) + 1))
)";
  return pypdf_lines(script, {file.string(), password});
}

TEST_F(PdfTools, ProtectKeepsEverythingTheDocumentCarries) {
  // The source is kept as a file so that the same two readers can be run on it and on the
  // protected result.
  const fs::path input = scratch_file("relatorio.pdf", pdf(tools::testing::report_pdf()));
  Answer a = browser.post_multipart("/proteger",
                                    {pdf_part("pdf", "Relatório de março.pdf", read_file(input)),
                                     Part::text("senha", "segredo")});
  ASSERT_TRUE(is_download(a, "protegido_Relat")) << a.body.substr(0, 300);
  const fs::path result = scratch_file("protegido.pdf", a.body);
  EXPECT_EQ(run_command({"qpdf", "--requires-password", result.string()}).first, 0);

  const std::vector<std::string> by_qpdf = {
      "marcador Resumo @1",
      "marcador Assinaturas @3",
      "campo nome=u:Ana @1",
      "campo assinatura=u:Ana Lima @2",
      "campo assinatura=u:Ana Lima @3",
      "rótulo @0 \"/r\"",
      "rótulo @2 \"/D\"",
      "anexo anexo.txt",
  };
  // The list is checked against the source first. A difference found only in the result is then a
  // loss made by the tool and not a mistake in the list.
  EXPECT_EQ(carried_by_qpdf(input), by_qpdf);
  EXPECT_EQ(carried_by_qpdf(result, "segredo"), by_qpdf);
  const std::vector<std::string> by_pypdf = {
      "título Relatório de março",
      "idioma pt-BR",
      "rótulos i ii 1",
      "campo nome=Ana",
      "campo assinatura=Ana Lima",
      "marcador Resumo @1",
      "marcador Assinaturas @3",
  };
  EXPECT_EQ(carried_by_pypdf(input), by_pypdf);
  EXPECT_EQ(carried_by_pypdf(result, "segredo"), by_pypdf);
  // The filled field still shows its value on the page.
  EXPECT_EQ(page_texts(result, "segredo"),
            (std::vector<std::string>{"Relatorio 1\n\nAna", "Relatorio 2\n\nAna Lima",
                                      "Relatorio 3\n\nAna Lima"}));
  auto [status, json] =
      run_command({"qpdf", "--password=segredo", "--json", "--json-key=qpdf", result.string()});
  ASSERT_EQ(status, 0);
  // The first element of qpdf's array describes the file and the second holds its objects.
  const nlohmann::json objects = nlohmann::json::parse(json)["qpdf"][1];
  // The trailer gives the catalog as a reference such as "5 0 R", and the object itself is stored
  // under "obj:5 0 R".
  const std::string catalog = objects["trailer"]["value"]["/Root"].get<std::string>();
  const nlohmann::json root = objects["obj:" + catalog]["value"];
  // Neither reader above reports these entries, so they are looked up in the catalog itself. Only
  // their presence is checked.
  for (const char* key : {"/Metadata", "/ViewerPreferences", "/MarkInfo", "/StructTreeRoot",
                          "/OCProperties", "/Names", "/Dests"}) {
    EXPECT_TRUE(root.contains(key)) << key << " in " << root.dump();
  }
}

TEST_F(PdfTools, ProtectRefusesInItsOrder) {
  const std::string good = pdf(numbered_pdf(1));
  // 50 × 1024 × 1024 is 52428800, so this is one byte over the limit.
  const std::string big_text(52428801, 'x');
  // Several cases break more than one rule, and the message shows which check comes first. Blanks
  // as a password with notes.txt give the message for missing input, "abc" with notes.txt the one
  // for length, and a too big notes.txt the one for type. Size and encryption come up only after
  // these.
  expect_refusals(
      "/proteger",
      {
          {"no file part", {Part::text("senha", "segredo")}, "Nenhum arquivo selecionado."},
          {"file input left empty",
           {pdf_part("pdf", "", ""), Part::text("senha", "segredo")},
           "Arquivo e senha são obrigatórios."},
          {"no password field",
           {pdf_part("pdf", "a.pdf", good)},
           "Arquivo e senha são obrigatórios."},
          {"only spaces, notes.txt",
           {pdf_part("pdf", "notes.txt", "x"), Part::text("senha", "    ")},
           "Arquivo e senha são obrigatórios."},
          {"3 letters among spaces, notes.txt",
           {pdf_part("pdf", "notes.txt", "x"), Part::text("senha", "  abc  ")},
           "Senha deve ter pelo menos 4 caracteres."},
          {"3 code points in 5 bytes",
           {pdf_part("pdf", "a.pdf", good), Part::text("senha", "ção")},
           "Senha deve ter pelo menos 4 caracteres."},
          {"big notes.txt",
           {pdf_part("pdf", "notes.txt", big_text), Part::text("senha", "segredo")},
           "Apenas arquivos PDF são aceitos."},
          {"a PDF's content under another name",
           {pdf_part("pdf", "合同.pdf.txt", good), Part::text("senha", "segredo")},
           "Apenas arquivos PDF são aceitos."},
          {"one byte over 50 MiB",
           {pdf_part("pdf", "a.pdf", pdf_of_size(52428801)), Part::text("senha", "segredo")},
           "Arquivo muito grande. Limite: 50MB."},
          {"needs a password",
           {pdf_part("pdf", "a.pdf", locked_pdf()), Part::text("senha", "segredo")},
           "PDF já está protegido por senha."},
          {"encrypted, opens without password",
           {pdf_part("pdf", "a.pdf", pdf_open_without_password()), Part::text("senha", "segredo")},
           "PDF já está protegido por senha."},
      });

  // Its own result, uploaded again.
  Answer first = browser.post_multipart(
      "/proteger", {pdf_part("pdf", "a.pdf", good), Part::text("senha", "segredo")});
  // The download has to succeed before its bytes can serve as the next upload.
  ASSERT_TRUE(is_download(first, "protegido_a.pdf"));
  Answer again = browser.post_multipart(
      "/proteger", {pdf_part("pdf", "b.pdf", first.body), Part::text("senha", "segredo")});
  EXPECT_TRUE(shows(again, "PDF já está protegido por senha."));
  // The first result is still in the work folder under its own name; the refused b.pdf must have
  // left nothing beside it.
  EXPECT_EQ(leftovers("protegido_[0-9a-f]{16}_a\\.pdf"), std::vector<std::string>{});
}

// Files that the reader cannot use, whatever their name says.
std::vector<std::pair<const char*, std::string>> damaged_inputs() {
  TestPdf linearized = numbered_pdf(40);
  linearized.linearize = true;
  std::string truncated = pdf(linearized);
  // A linearized file has cross-reference data near its start, so the first half still begins like
  // a sound PDF while the objects in the second half are gone.
  truncated.resize(truncated.size() / 2);
  // The order counts: the merge tests take the truncated file from here as element 2.
  return {{"empty file", ""},
          {"text file", "apenas texto, nada de PDF\n"},
          {"truncated linearized", truncated}};
}

TEST_F(PdfTools, DamagedInputsEndInEachToolsCatchAll) {
  // Each of the three inputs goes to both tools, which gives the three console lines per tool
  // expected below.
  for (const auto& [name, bytes] : damaged_inputs()) {
    SCOPED_TRACE(name);
    Answer p = browser.post_multipart(
        "/proteger", {pdf_part("pdf", "x.pdf", bytes), Part::text("senha", "segredo")});
    EXPECT_TRUE(shows(p, kPdfCatchAll));
    Answer s = browser.post_multipart("/separar", {pdf_part("pdf", "x.pdf", bytes)});
    EXPECT_TRUE(shows(s, kPdfCatchAll));
  }
  // A damaged file counts as a processing error and is printed with its cause, while the refusals
  // in expect_refusals print nothing.
  EXPECT_TRUE(program.wait_for("❌ Erro ao proteger PDF: ", 10s, 3)) << program.console();
  EXPECT_TRUE(program.wait_for("❌ Erro ao separar PDF: ", 10s, 3)) << program.console();
  EXPECT_EQ(list_names(program.upload_folder()), std::vector<std::string>{});
}

TEST_F(PdfTools, ProtectAcceptsExactly50MiBAndADocumentWithoutPages) {
  Answer big = browser.post_multipart(
      "/proteger",
      {pdf_part("pdf", "grande.pdf", pdf_of_size(52428800)), Part::text("senha", "segredo")});
  EXPECT_TRUE(is_download(big, "protegido_grande.pdf")) << big.body.substr(0, 300);

  Answer empty = browser.post_multipart(
      "/proteger", {pdf_part("pdf", "vazio.pdf", pdf(TestPdf())), Part::text("senha", "segredo")});
  ASSERT_TRUE(is_download(empty, "protegido_vazio.pdf"));
  fs::path result = scratch_file("vazio.pdf", empty.body);
  // Poppler refuses documents without pages; qpdf reads them.
  EXPECT_EQ(run_command({"qpdf", "--requires-password", result.string()}).first, 0);
  // Compares the exit status and the output together, so a failing qpdf cannot pass for a document
  // of 0 pages.
  EXPECT_EQ(run_command({"qpdf", "--password=segredo", "--show-npages", result.string()}),
            (std::pair<int, std::string>{0, "0\n"}));
}

TEST_F(PdfTools, NamesInAnyScriptKeepTheirLettersInDownloadsAndCopies) {
  std::string chinese_300;  // 100 characters of 3 bytes
  for (int i = 0; i < 100; ++i) chinese_300 += "合";
  // The upload name is cleaned first and the tools' names are built from the result. The ASCII
  // form drops accents but loses Chinese letters altogether. The split name loses just a
  // lower-case ".pdf", so ".PDF" stays in front of ".zip". The long name is cut at 195 bytes,
  // which is 65 whole characters of 3 bytes.
  struct Case {
    std::string upload;
    std::string protected_name;  // the download, UTF-8
    std::string ascii_name;      // its ASCII form in the header
    std::string split_name;
  } cases[] = {
      {"contrato.pdf", "protegido_contrato.pdf", "protegido_contrato.pdf", "paginas_contrato.zip"},
      {"合同.pdf", "protegido_合同.pdf", "protegido_.pdf", "paginas_合同.zip"},
      {"Relatório de março.PDF", "protegido_Relatório_de_março.PDF",
       "protegido_Relatorio_de_marco.PDF", "paginas_Relatório_de_março.PDF.zip"},
      {"CON.pdf", "protegido__CON.pdf", "protegido__CON.pdf", "paginas__CON.zip"},
      {"ata: versão <final>?.pdf", "protegido_ata_versão_final.pdf",
       "protegido_ata_versao_final.pdf", "paginas_ata_versão_final.zip"},
      {"!!!.pdf", "protegido_pdf.pdf", "protegido_pdf.pdf", "paginas_pdf.zip"},
      {chinese_300 + ".pdf", "protegido_" + chinese_300.substr(0, 195) + ".pdf", "protegido_.pdf",
       "paginas_" + chinese_300.substr(0, 195) + ".zip"},
  };
  const std::string input = pdf(numbered_pdf(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upload);
    // Each case expects exactly two copies, so those of the case before have to go.
    for (const std::string& name : list_names(output.path())) fs::remove(output.path() / name);
    Answer p = browser.post_multipart(
        "/proteger", {pdf_part("pdf", c.upload, input), Part::text("senha", "segredo")});
    ASSERT_EQ(p.status, 200) << p.body.substr(0, 300);
    EXPECT_EQ(p.download_name(), c.protected_name);
    EXPECT_EQ(p.ascii_download_name(), c.ascii_name);
    EXPECT_EQ(page_texts(scratch_file("p.pdf", p.body), "segredo"),
              std::vector<std::string>{"Pagina 1"});
    // The same upload goes through the split tool, so one cleaned name is seen with both kinds of
    // ending.
    Answer s = browser.post_multipart("/separar", {pdf_part("pdf", c.upload, input)});
    EXPECT_EQ(s.download_name(), c.split_name);

    // Each copy is its download's name with the stamp before the extension.
    std::vector<std::string> copies = list_names(output.path());
    ASSERT_EQ(copies.size(), 2u);
    // Puts the protect tool's copy first, to line up with the choice by index in the loop below.
    std::sort(copies.begin(), copies.end(), [](const std::string& a, const std::string& b) {
      return a.starts_with("protegido_") && !b.starts_with("protegido_");
    });
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string& download = i == 0 ? c.protected_name : c.split_name;
      // The last dot counts: for "paginas_Relatório_de_março.PDF.zip" the stamp goes before ".zip"
      // and ".PDF" stays where it is.
      const std::size_t dot = download.rfind('.');
      const std::string& copy = copies[i];
      EXPECT_TRUE(copy.starts_with(download.substr(0, dot) + "_")) << copy;
      EXPECT_TRUE(copy.ends_with(download.substr(dot))) << copy;
      // Cuts out the stamp between the underscore and the extension. "protegido_contrato.pdf" has
      // 22 bytes with its dot at 18, and its copy has 38, so the piece starts at 19 and is 38 - 22
      // - 1 = 15 bytes long: eight digits, an underscore and six digits.
      EXPECT_TRUE(matches(copy.substr(dot + 1, copy.size() - download.size() - 1), "\\d{8}_\\d{6}"))
          << copy;
    }
  }
  EXPECT_EQ(program.count("❌"), 0) << program.console();
}

TEST_F(PdfTools, CopiesMadeInTheSameSecondEachKeepANameOfTheirOwn) {
  // Eight users protecting one small file at once finish several results a
  // second, all with one suggested name; each protected file is unique
  // (its encryption is salted afresh), so every download must have its copy.
  constexpr int kUsers = 8;
  constexpr int kEach = 6;
  const std::string input = pdf(numbered_pdf(1));
  // The vector starts as copies of one browser that has not signed in. Each then signs in for
  // itself.
  std::vector<Browser> users(kUsers, Browser(program));
  for (Browser& user : users) {
    ASSERT_TRUE(user.sign_in());
    // All users share one output folder, which is what makes their copies compete for the same
    // names.
    ASSERT_TRUE(user.set_output_folder(output.path()));
  }
  std::vector<std::vector<std::string>> downloads(kUsers);
  {
    // The closing brace of this block destroys the threads, and a jthread joins when destroyed.
    // The downloads are therefore complete before they are read below.
    std::vector<std::jthread> working;
    for (int u = 0; u < kUsers; ++u) {
      // `u` is captured by value because the loop goes on changing it. Each thread uses its own
      // browser and its own list, so no lock is needed.
      working.emplace_back([&, u] {
        for (int i = 0; i < kEach; ++i) {
          Answer a = users[u].post_multipart(
              "/proteger", {pdf_part("pdf", "a.pdf", input), Part::text("senha", "segredo")});
          // A failed request is just not recorded here; the count after the threads have ended
          // brings it to light.
          if (is_download(a, "protegido_a.pdf")) downloads[u].push_back(a.body);
        }
      });
    }
  }
  std::vector<std::string> delivered;
  for (const auto& of_user : downloads) {
    delivered.insert(delivered.end(), of_user.begin(), of_user.end());
  }
  // 8 users × 6 files make 48 downloads. Fewer mean that some request was refused or failed.
  ASSERT_EQ(delivered.size(), std::size_t{kUsers * kEach});

  std::vector<std::string> names = list_names(output.path());
  std::vector<std::string> copies;
  bool numbered = false;
  for (const std::string& name : names) {
    // The first copy of a second has no number and the numbering starts at 2, without leading
    // zeros: _1 and _02 would both fail.
    EXPECT_TRUE(matches(name, "protegido_a_\\d{8}_\\d{6}(_([2-9]|[1-9]\\d+))?\\.pdf")) << name;
    // Matches only names with a number after the time. The date has eight digits, so it cannot
    // pass for the six of the time and make an unnumbered name match.
    numbered |= matches(name, ".*_\\d{6}_\\d+\\.pdf");
    copies.push_back(read_file(output.path() / name));
  }
  // Without a clash of names the rest of the test would prove nothing about them, so at least one
  // is required.
  EXPECT_TRUE(numbered) << "no two copies fell in the same second";
  // Copies and downloads come in unrelated orders. Once both are sorted, equality means that each
  // download has exactly one copy with the same bytes.
  std::sort(delivered.begin(), delivered.end());
  std::sort(copies.begin(), copies.end());
  // Compared inside EXPECT_TRUE so that a failure prints the two counts and not the bytes of whole
  // PDFs.
  EXPECT_TRUE(copies == delivered)
      << copies.size() << " copies for " << delivered.size() << " downloads";

  // Each console line names its own copy.
  ASSERT_TRUE(program.wait_for("💾 Arquivo salvo em: ", 10s, kUsers * kEach));
  std::set<std::string> logged;
  // The iterator below keeps pointing into this text, so it must be a named copy that outlives the
  // loop.
  const std::string console = program.console();
  std::regex line("💾 Arquivo salvo em: ([^\n]*)\n");
  for (std::sregex_iterator it(console.begin(), console.end(), line), end; it != end; ++it) {
    logged.insert((*it)[1]);
  }
  std::set<std::string> expected;
  for (const std::string& name : names) expected.insert((output.path() / name).string());
  // Both are sets, so two lines naming the same copy would leave another name without its line and
  // the sets would differ.
  EXPECT_EQ(logged, expected);
}

// --- split -------------------------------------------------------------------

TEST_F(PdfTools, SplitGivesOneDeflatedOnePagePdfPerPage) {
  Answer a =
      browser.post_multipart("/separar", {pdf_part("pdf", "relatorio.pdf", pdf(numbered_pdf(3)))});
  ASSERT_TRUE(is_download(a, "paginas_relatorio.zip")) << a.body.substr(0, 300);
  EXPECT_EQ(leftovers("paginas_relatorio_[0-9a-f]{8}\\.zip"), std::vector<std::string>{});
  // The kept archive has a random part in its name, which the download's name does not show.
  fs::path archive = work_file("paginas_relatorio_[0-9a-f]{8}\\.zip");
  ASSERT_FALSE(archive.empty());
  EXPECT_EQ(a.body, read_file(archive));

  EXPECT_EQ(run_command({"unzip", "-tq", archive.string()}).first, 0);  // sizes and CRCs
  auto [status, listing] = run_command({"unzip", "-v", archive.string()});
  EXPECT_EQ(status, 0);
  // In unzip's listing "Defl:" is followed by one letter for the level; a member kept without
  // compression would say "Stored". The dot does not match a line break, so the method and the
  // name have to be on the same line.
  for (const char* member : {"pagina_001.pdf", "pagina_002.pdf", "pagina_003.pdf"}) {
    EXPECT_TRUE(std::regex_search(listing, std::regex(std::string("Defl:. .* ") + member)))
        << listing;
  }
  std::vector<tools::testing::ArchiveMember> members = tools::testing::read_archive(archive);
  ASSERT_EQ(members.size(), 3u);
  for (std::size_t i = 0; i < members.size(); ++i) {
    fs::path page = scratch_file(members[i].name, members[i].content);
    // The members come in page order: the one at index 0 holds "Pagina 1".
    EXPECT_EQ(page_texts(page), std::vector<std::string>{"Pagina " + std::to_string(i + 1)});
    EXPECT_EQ(run_command({"qpdf", "--check", page.string()}).first, 0);
  }
  std::vector<std::string> copies = list_names(output.path());
  // The copy in the output folder is the archive as a whole, not one file for each page.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(matches(copies[0], "paginas_relatorio_\\d{8}_\\d{6}\\.zip")) << copies[0];
}

TEST_F(PdfTools, SplitPagesKeepTheirFieldsWithTheTitleAndLanguage) {
  Answer a = browser.post_multipart(
      "/separar", {pdf_part("pdf", "relatorio.pdf", pdf(tools::testing::report_pdf()))});
  ASSERT_TRUE(is_download(a, "paginas_relatorio.zip")) << a.body.substr(0, 300);
  std::vector<tools::testing::ArchiveMember> members =
      tools::testing::read_archive(scratch_file("paginas.zip", a.body));
  // A fatal check, because the loop below uses the member's index to pick from lists of three.
  ASSERT_EQ(members.size(), 3u);
  // Each page keeps the fields whose widgets it holds, with their values,
  // and no bookmark, label or attachment of the whole document.
  const std::vector<std::string> by_qpdf[] = {{"campo nome=u:Ana @1"},
                                              {"campo assinatura=u:Ana Lima @1"},
                                              {"campo assinatura=u:Ana Lima @1"}};
  // The title and language belong to the whole document and go to each page. The label does not:
  // the source labels its pages i, ii and 1, but each page on its own reports the plain "1".
  const std::vector<std::string> by_pypdf[] = {
      {"título Relatório de março", "idioma pt-BR", "rótulos 1", "campo nome=Ana"},
      {"título Relatório de março", "idioma pt-BR", "rótulos 1", "campo assinatura=Ana Lima"},
      {"título Relatório de março", "idioma pt-BR", "rótulos 1", "campo assinatura=Ana Lima"},
  };
  // The field values must also be visible on the page, not just stored in the field.
  const std::string shown[] = {"Relatorio 1\n\nAna", "Relatorio 2\n\nAna Lima",
                               "Relatorio 3\n\nAna Lima"};
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].name);
    const fs::path page = scratch_file(members[i].name, members[i].content);
    EXPECT_EQ(carried_by_qpdf(page), by_qpdf[i]);
    EXPECT_EQ(carried_by_pypdf(page), by_pypdf[i]);
    EXPECT_EQ(page_texts(page), std::vector<std::string>{shown[i]});
    EXPECT_EQ(run_command({"qpdf", "--check", page.string()}).first, 0);
  }
}

TEST_F(PdfTools, SplitNamesComeFromTheSafeNameWithoutDotPdf) {
  // ".pdf" is removed wherever it stands in the name, so "ata.pdf_final.pdf" becomes "ata_final"
  // and "notas.pdf.pdf" becomes "notas". The match is by exact letters, which is why
  // "Relatorio.PDF" keeps its ending.
  struct Case {
    const char* upload;
    const char* download;
  } cases[] = {
      {"relatorio.pdf", "paginas_relatorio.zip"},
      {"notas.pdf.pdf", "paginas_notas.zip"},
      {"ata.pdf_final.pdf", "paginas_ata_final.zip"},
      {"Relatorio.PDF", "paginas_Relatorio.PDF.zip"},
  };
  std::string input = pdf(numbered_pdf(1));
  for (const Case& c : cases) {
    Answer a = browser.post_multipart("/separar", {pdf_part("pdf", c.upload, input)});
    EXPECT_TRUE(is_download(a, c.download)) << c.upload << ": " << a.header("content-disposition");
  }
}

TEST_F(PdfTools, SplitRefusesInItsOrderAndRemovesTheSavedUpload) {
  // As with the protect tool, the type is checked before the size: the text file is one byte over
  // 100 MiB (104857600) and is still refused for its type. An empty file input gets the same
  // message as a missing part, since this tool has no password to ask for.
  expect_refusals(
      "/separar",
      {
          {"no file part", {Part::text("outro", "x")}, "Nenhum arquivo selecionado."},
          {"file input left empty", {pdf_part("pdf", "", "")}, "Nenhum arquivo selecionado."},
          {"big notes.txt",
           {pdf_part("pdf", "notes.txt", std::string(104857601, 'x'))},
           "Apenas arquivos PDF são aceitos."},
          {"a PDF's content under another name",
           {pdf_part("pdf", "合同.pdf.txt", pdf(numbered_pdf(1)))},
           "Apenas arquivos PDF são aceitos."},
          {"one byte over 100 MiB",
           {pdf_part("pdf", "a.pdf", pdf_of_size(104857601))},
           "Arquivo muito grande. Limite: 100MB."},
          {"needs a password",
           {pdf_part("pdf", "a.pdf", locked_pdf())},
           "PDF está protegido por senha. Desproteja primeiro."},
          {"encrypted, opens without password",
           {pdf_part("pdf", "a.pdf", pdf_open_without_password())},
           "PDF está protegido por senha. Desproteja primeiro."},
          {"501 pages",
           {pdf_part("pdf", "a.pdf", pdf(numbered_pdf(501)))},
           "PDF com muitas páginas. Limite: 500 páginas."},
      });
}

TEST_F(PdfTools, SplitAcceptsTheLimitsAndADocumentWithoutPages) {
  // Exactly 100 MiB, the largest upload the tool takes.
  Answer big =
      browser.post_multipart("/separar", {pdf_part("pdf", "grande.pdf", pdf_of_size(104857600))});
  EXPECT_TRUE(is_download(big, "paginas_grande.zip")) << big.body.substr(0, 300);

  // 500 pages is the limit itself; the refusal test sends 501.
  Answer many =
      browser.post_multipart("/separar", {pdf_part("pdf", "muitas.pdf", pdf(numbered_pdf(500)))});
  ASSERT_TRUE(is_download(many, "paginas_muitas.zip"));
  std::vector<tools::testing::ArchiveMember> members =
      tools::testing::read_archive(scratch_file("muitas.zip", many.body));
  ASSERT_EQ(members.size(), 500u);
  EXPECT_EQ(members.back().name, "pagina_500.pdf");
  // Index 249 is the 250th member, since the list counts from 0. The page is read in memory here,
  // without a command run on a saved file.
  EXPECT_EQ(tools::testing::page_texts(*tools::testing::pdf_from_bytes(members[249].content)),
            std::vector<std::string>{"Pagina 250"});

  Answer empty = browser.post_multipart("/separar", {pdf_part("pdf", "vazio.pdf", pdf(TestPdf()))});
  ASSERT_TRUE(is_download(empty, "paginas_vazio.zip"));
  // A document without pages gives a readable archive with no members, not an error.
  EXPECT_TRUE(tools::testing::read_archive(scratch_file("vazio.zip", empty.body)).empty());
  EXPECT_EQ(leftovers("paginas_(grande|muitas|vazio)_[0-9a-f]{8}\\.zip"),
            std::vector<std::string>{});
  // One copy for each of the three accepted uploads.
  EXPECT_EQ(list_names(output.path()).size(), 3u);
}

TEST_F(PdfTools, ConcurrentSplitsEachGetOnlyTheirOwnPages) {
  Browser other(program);
  ASSERT_TRUE(other.sign_in());
  // Both sessions use the same output folder and, below, the same upload name, so files told apart
  // by name alone would get mixed up.
  ASSERT_TRUE(other.set_output_folder(output.path()));
  const std::size_t pages = 120;
  std::string first = pdf(numbered_pdf(pages, "Primeiro"));
  std::string second = pdf(numbered_pdf(pages, "Segundo"));

  Answer a, b;
  // The thread writes only `b` and this one only `a`, and both are read after the join. Nothing
  // between the start and the join may leave the test early: destroying a thread that was not
  // joined ends the process.
  std::thread t(
      [&] { b = other.post_multipart("/separar", {pdf_part("pdf", "doc.pdf", second)}); });
  a = browser.post_multipart("/separar", {pdf_part("pdf", "doc.pdf", first)});
  t.join();

  // Pairs with pointers, so the answers with their archives are not copied.
  for (auto [answer, prefix] : {std::pair{&a, "Primeiro"}, std::pair{&b, "Segundo"}}) {
    ASSERT_TRUE(is_download(*answer, "paginas_doc.zip"));
    std::vector<tools::testing::ArchiveMember> members =
        tools::testing::read_archive(scratch_file(std::string(prefix) + ".zip", answer->body));
    ASSERT_EQ(members.size(), pages);
    for (std::size_t i = 0; i < pages; ++i) {
      // Each page carries the prefix of its own document, so a page from the other request would
      // show at once.
      EXPECT_EQ(tools::testing::page_texts(*tools::testing::pdf_from_bytes(members[i].content)),
                std::vector<std::string>{std::string(prefix) + " " + std::to_string(i + 1)});
    }
  }
}

// --- merge -------------------------------------------------------------------

class Merge : public PdfTools {
 protected:
  // a.pdf, b.pdf and c.pdf of 2, 1 and 2 pages, each page named after its file.
  std::vector<Part> abc() {
    // The text of a page is the given word and its number, so the order of a merge can be read
    // from its pages: "Alfa 1", "Alfa 2", "Bravo 1".
    return {pdf_part("pdfs", "a.pdf", pdf(numbered_pdf(2, "Alfa"))),
            pdf_part("pdfs", "b.pdf", pdf(numbered_pdf(1, "Bravo"))),
            pdf_part("pdfs", "c.pdf", pdf(numbered_pdf(2, "Charlie")))};
  }
  // Adds one "ordem[]" field for each name, after the files. The order of these repeated fields is
  // the order asked for, and an empty list sends none.
  static std::vector<Part> with_order(std::vector<Part> parts,
                                      const std::vector<std::string>& order) {
    for (const std::string& name : order) parts.push_back(Part::text("ordem[]", name));
    return parts;
  }
  // The pages of a merge's download, by their text.
  std::vector<std::string> merged_pages(const Answer& a) {
    // A refused merge gives one entry with the start of the page, so a comparison of pages fails
    // and shows the reason.
    if (!is_download(a, "pdfs_juntados.pdf")) return {"(no download) " + a.body.substr(0, 300)};
    return page_texts(scratch_file("juntado.pdf", a.body));
  }
  // The next `count` lines of merge walks on the console (waiting for them,
  // since the console is read on a thread of its own), and any others that
  // came with them.
  std::vector<std::string> next_walk_lines(std::size_t count) {
    std::vector<std::string> all;
    // At most 500 tries 20 ms apart, about 10 seconds. When the lines do not come, the function
    // returns what there is and the caller's comparison fails.
    for (int tries = 0; tries < 500; ++tries) {
      // Each try reads the whole console again, so the list has to start empty or lines would
      // count twice.
      all.clear();
      std::string console = program.console();
      // Matches the three kinds of line that the walk over the files prints. The notice about
      // ignored bookmarks is none of them and does not disturb the count.
      std::regex line(
          "(✅ Processado|⚠️  PDF protegido ignorado|⚠️  Erro ao processar)[^\n]*");
      for (std::sregex_iterator it(console.begin(), console.end(), line), end; it != end; ++it) {
        all.push_back(it->str());
      }
      // `walked_` lines were handed out before, so the total has to reach that number plus the new
      // ones. With a count of 0 the first look is enough and nothing is waited for.
      if (all.size() >= walked_ + count) break;
      std::this_thread::sleep_for(20ms);
    }
    // The smaller of the two keeps the start inside the list even if fewer lines were found than
    // were handed out before.
    std::vector<std::string> next(all.begin() + std::min(walked_, all.size()), all.end());
    // Lines beyond `count` are taken as seen too: they are returned now and do not turn up in the
    // next case.
    walked_ = all.size();
    return next;
  }
  // Whether `lines` match `patterns` one by one.
  static bool match_lines(const std::vector<std::string>& lines,
                          const std::vector<std::string>& patterns) {
    // The counts must agree, so an extra line fails as well as a missing one.
    if (lines.size() != patterns.size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!matches(lines[i], patterns[i])) return false;
    }
    return true;
  }
  static std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  // How many walk lines earlier calls have returned. It keeps the cases of one test apart on a
  // console that only grows, so each merge needs its own call to next_walk_lines.
  std::size_t walked_ = 0;
};

TEST_F(Merge, FollowsOrdemOrElseTheUploadOrder) {
  // Names in "ordem[]" must match exactly: "C.pdf" and " a.pdf" find nothing and are passed over
  // without a line. Once an order is given, a file it does not name stays out, as b.pdf does in
  // the last case.
  struct Case {
    const char* name;
    std::vector<std::string> order;
    std::vector<std::string> pages;
    std::vector<std::string> lines;
  } cases[] = {
      {"ordem c, a, b",
       {"c.pdf", "a.pdf", "b.pdf"},
       {"Charlie 1", "Charlie 2", "Alfa 1", "Alfa 2", "Bravo 1"},
       {"✅ Processado: c.pdf", "✅ Processado: a.pdf", "✅ Processado: b.pdf"}},
      {"no ordem",
       {},
       {"Alfa 1", "Alfa 2", "Bravo 1", "Charlie 1", "Charlie 2"},
       {"✅ Processado: a.pdf", "✅ Processado: b.pdf", "✅ Processado: c.pdf"}},
      {"ordem c, a and names that match nothing",
       {"C.pdf", "c.pdf", " a.pdf", "a.pdf", "x.pdf"},
       {"Charlie 1", "Charlie 2", "Alfa 1", "Alfa 2"},
       {"✅ Processado: c.pdf", "✅ Processado: a.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = browser.post_multipart("/juntar", with_order(abc(), c.order));
    EXPECT_EQ(merged_pages(a), c.pages);
    std::vector<std::string> lines = next_walk_lines(c.lines.size());
    EXPECT_TRUE(match_lines(lines, c.lines)) << joined(lines);
    EXPECT_EQ(leftovers("pdfs_juntados_[0-9a-f]{16}\\.pdf"), std::vector<std::string>{});
  }
  // A last look for lines that no case accounted for.
  EXPECT_EQ(next_walk_lines(0), std::vector<std::string>{});
  std::vector<std::string> copies = list_names(output.path());
  ASSERT_FALSE(copies.empty());
  EXPECT_TRUE(matches(copies[0], "pdfs_juntados_\\d{8}_\\d{6}\\.pdf")) << copies[0];
}

TEST_F(Merge, LeavesOutWhatItCannotUseAndCountsTheRest) {
  // The truncated PDF, the third of the damaged inputs.
  const std::string damaged = damaged_inputs()[2].second;
  // Where `erro` is set the merge must be refused, and otherwise `pages` and `left_out` describe
  // the download. `left_out` has a default so that cases without it can end early. A file of the
  // wrong type leaves no console line, though the download mentions it. Names left out are listed
  // in the order of "ordem[]", not of upload: contrato.pdf comes before notas.txt.
  struct Case {
    const char* name;
    std::vector<Part> parts;
    std::vector<std::string> order;
    const char* erro;  // or nullptr for a download with `pages`
    std::vector<std::string> pages;
    std::vector<std::string> lines;          // patterns
    std::vector<std::string> left_out = {};  // what the download says it left out
  } cases[] = {
      {"one upload without a name",
       {pdf_part("pdfs", "", "")},
       {},
       "Selecione pelo menos 2 arquivos PDF.",
       {},
       {}},
      {"no pdfs part",
       {Part::text("ordem[]", "a.pdf")},
       {},
       "Selecione pelo menos 2 arquivos PDF.",
       {},
       {}},
      {"ordem names none",
       abc(),
       {"x.pdf", "y.pdf"},
       "É necessário pelo menos 2 PDFs válidos.",
       {},
       {}},
      {"a text file",
       {pdf_part("pdfs", "a.pdf", pdf(numbered_pdf(1, "Alfa"))),
        pdf_part("pdfs", "notas.txt", pdf(numbered_pdf(1, "Tango")))},
       {},
       "É necessário pelo menos 2 PDFs válidos.",
       {},
       {"✅ Processado: a.pdf"}},
      {"an encrypted file",
       {pdf_part("pdfs", "trancado.pdf", locked_pdf()),
        pdf_part("pdfs", "a.pdf", pdf(numbered_pdf(1, "Alfa")))},
       {},
       "É necessário pelo menos 2 PDFs válidos.",
       {},
       {"⚠️  PDF protegido ignorado: trancado.pdf", "✅ Processado: a.pdf"}},
      {"a damaged file among three good ones",
       {pdf_part("pdfs", "a.pdf", pdf(numbered_pdf(1, "Alfa"))),
        pdf_part("pdfs", "ruim.pdf", damaged),
        pdf_part("pdfs", "B.PDF", pdf(numbered_pdf(1, "Bravo"))),
        pdf_part("pdfs", "日本.pdf", pdf(numbered_pdf(1, "Juliet")))},
       {},
       nullptr,
       {"Alfa 1", "Bravo 1", "Juliet 1"},
       {"✅ Processado: a.pdf", "⚠️  Erro ao processar ruim.pdf: .+", "✅ Processado: B.PDF",
        "✅ Processado: 日本.pdf"},
       {"ruim.pdf (danificado)"}},
      {"a locked file and a text file among good ones",
       {pdf_part("pdfs", "notas.txt", pdf(numbered_pdf(1, "Tango"))),
        pdf_part("pdfs", "a.pdf", pdf(numbered_pdf(1, "Alfa"))),
        pdf_part("pdfs", "contrato.pdf", locked_pdf()),
        pdf_part("pdfs", "b.pdf", pdf(numbered_pdf(1, "Bravo")))},
       {"b.pdf", "contrato.pdf", "notas.txt", "a.pdf"},
       nullptr,
       {"Bravo 1", "Alfa 1"},
       {"✅ Processado: b.pdf", "⚠️  PDF protegido ignorado: contrato.pdf",
        "✅ Processado: a.pdf"},
       {"contrato.pdf (protegido por senha)", "notas.txt (formato não aceito)"}},
      {"two uploads of one name: the later counts",
       {pdf_part("pdfs", "a.pdf", pdf(numbered_pdf(1, "Antigo"))),
        pdf_part("pdfs", "a.pdf", pdf(numbered_pdf(1, "Novo"))),
        pdf_part("pdfs", "b.pdf", pdf(numbered_pdf(1, "Bravo")))},
       {"a.pdf", "b.pdf"},
       nullptr,
       {"Novo 1", "Bravo 1"},
       {"✅ Processado: a.pdf", "✅ Processado: b.pdf"}},
      {"two documents without pages",
       {pdf_part("pdfs", "v1.pdf", pdf(TestPdf())), pdf_part("pdfs", "v2.pdf", pdf(TestPdf()))},
       {},
       nullptr,
       {},
       {"✅ Processado: v1.pdf", "✅ Processado: v2.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = browser.post_multipart("/juntar", with_order(c.parts, c.order));
    // The rule of two usable files is applied after the walk, so a refused merge can still have
    // printed lines, as the case with the encrypted file shows.
    if (c.erro != nullptr) {
      EXPECT_TRUE(shows(a, c.erro)) << a.body.substr(0, 300);
    } else {
      // Two documents without pages count as two usable files and give a download whose list of
      // pages is empty.
      EXPECT_EQ(merged_pages(a), c.pages);
      EXPECT_EQ(a.left_out(), c.left_out);
    }
    std::vector<std::string> lines = next_walk_lines(c.lines.size());
    EXPECT_TRUE(match_lines(lines, c.lines)) << joined(lines);
    EXPECT_EQ(leftovers("pdfs_juntados_[0-9a-f]{16}\\.pdf"), std::vector<std::string>{});
  }
  EXPECT_EQ(next_walk_lines(0), std::vector<std::string>{});
  // A file that is passed over is a warning for the merge tool, not an error of the request, so
  // the error sign must not appear.
  EXPECT_EQ(program.count("❌"), 0) << program.console();
}

// The outline of `file` as lines: two blanks per level, the title, "@" and
// the page (from 1) or "@-" where it leads nowhere, then "aberto" or "fechado"
// for a bookmark with children. As qpdf reads it.
std::vector<std::string> outline_by_qpdf(const fs::path& file) {
  auto [status, out] = run_command({"qpdf", "--json", "--json-key=outlines", file.string()});
  if (status != 0) return {"(qpdf failed) " + out};
  std::vector<std::string> lines;
  // A std::function, because the lambda calls itself by this name.
  std::function<void(const nlohmann::json&, int)> walk = [&](const nlohmann::json& items,
                                                             int depth) {
    for (const nlohmann::json& item : items) {
      std::string line = std::string(2 * depth, ' ') + item["title"].get<std::string>() + " @";
      const nlohmann::json& page = item["destpageposfrom1"];
      // A bookmark to a web address has no page and comes as null, which is written as "-".
      line += page.is_null() ? "-" : std::to_string(page.get<int>());
      if (!item["kids"].empty()) line += item["open"].get<bool>() ? " aberto" : " fechado";
      lines.push_back(line);
      // Children follow their parent directly, one level deeper, which is the order in which the
      // expected lines are written.
      walk(item["kids"], depth + 1);
    }
  };
  walk(nlohmann::json::parse(out)["outlines"], 0);
  return lines;
}

// The same as pypdf reads it, without the open state, after the page mode.
std::vector<std::string> outline_by_pypdf(const fs::path& file) {
  // pypdf gives the children of a bookmark as a list placed after it, so each inner list is one
  // level more. A negative page number means that the bookmark leads to no page.
  const std::string script = R"(
import sys, pypdf
reader = pypdf.PdfReader(sys.argv[1])
print(reader.page_mode)
def walk(items, depth):
    for item in items:
        if isinstance(item, list):
            walk(item, depth + 1)
        else:
            page = reader.get_destination_page_number(item)
            print("  " * depth + item.title + " @" + (str(page + 1) if page >= 0 else "-"))
walk(reader.outline, 0)
)";
  return pypdf_lines(script, {file.string()});
}

TEST_F(Merge, GivesEachFileABookmarkWithItsOwnBookmarksUnderIt) {
  using tools::testing::TestBookmark;
  using Target = TestBookmark::Target;
  TestPdf chapter = numbered_pdf(2, "Alfa");
  // Each bookmark reaches its target in a different way, and "Site" leads to no page of the
  // document. "Seção 1.2" has a child, so its open state and the second level can be followed into
  // the merge.
  chapter.outline = {
      {"Seção 1.1", 0, Target::kPage},
      {"Seção 1.2", 1, Target::kString, true, {{"Nota", 1, Target::kGoTo}}},
      {"Índice", 0, Target::kName},
      {"Site", 0, Target::kUri},
  };
  TestPdf looped = numbered_pdf(1, "Lima");
  looped.outline = {{"Um", 0}, {"Dois", 0}};
  // Makes the bookmarks run in a circle, so a reader that just follows them would not come to an
  // end.
  looped.looped_outline = true;
  std::vector<Part> parts = {
      pdf_part("pdfs", "laço.pdf", pdf(looped)),
      pdf_part("pdfs", "Capítulo 1 — Introdução.pdf", pdf(chapter)),
      pdf_part("pdfs", "sem marcadores.pdf", pdf(numbered_pdf(1, "Bravo"))),
      pdf_part("pdfs", "RELATORIO (2).PDF", pdf(numbered_pdf(1, "Romeo"))),
  };
  // The order asked for differs from the upload order, so the bookmarks have to follow the pages
  // as merged.
  Answer a = browser.post_multipart(
      "/juntar", with_order(parts, {"Capítulo 1 — Introdução.pdf", "sem marcadores.pdf", "laço.pdf",
                                    "RELATORIO (2).PDF"}));
  EXPECT_EQ(merged_pages(a),
            (std::vector<std::string>{"Alfa 1", "Alfa 2", "Bravo 1", "Lima 1", "Romeo 1"}));
  const fs::path merged = scratch_file("juntado.pdf", a.body);

  // Each file's bookmark leads to its first page in the merge: the chapter fills pages 1 and 2, so
  // the next file is at 3. The ending is dropped in either case of letters. The file with the loop
  // keeps its own bookmark and page but loses the two inside it.
  const std::vector<std::string> outline = {
      "Capítulo 1 — Introdução @1 fechado",
      "  Seção 1.1 @1",
      "  Seção 1.2 @2 aberto",
      "    Nota @2",
      "  Índice @1",
      "  Site @-",
      "sem marcadores @3",
      "laço @4",
      "RELATORIO (2) @5",
  };
  EXPECT_EQ(outline_by_qpdf(merged), outline);
  // Made from the same list, so the two readers cannot be held to different outlines. The page
  // mode comes first, as the script prints it, and the open state is cut off because the script
  // does not report it.
  std::vector<std::string> by_pypdf = {"/UseOutlines"};
  for (const std::string& line : outline) {
    by_pypdf.push_back(std::regex_replace(line, std::regex(" (aberto|fechado)$"), ""));
  }
  EXPECT_EQ(outline_by_pypdf(merged), by_pypdf);

  // The file with the loop counts as processed like the other three; its bookmarks alone are
  // ignored, with a warning of their own.
  EXPECT_EQ(next_walk_lines(4).size(), 4u);
  EXPECT_TRUE(
      program.wait_for("⚠️  Marcadores de laço.pdf ignorados: laço entre os marcadores\n"));
  EXPECT_EQ(program.count("Marcadores de"), 1) << program.console();
  EXPECT_EQ(program.count("❌"), 0) << program.console();
}

TEST_F(Merge, TakesFiftyFilesAndRefusesFiftyOne) {
  std::vector<Part> parts;
  // Each file has one page with the file's own number in its text, so a missing or misplaced file
  // can be recognised.
  for (int i = 1; i <= 51; ++i) {
    parts.push_back(pdf_part("pdfs", std::to_string(i) + ".pdf",
                             pdf(numbered_pdf(1, "Arquivo" + std::to_string(i)))));
  }
  Answer refused = browser.post_multipart("/juntar", parts);
  EXPECT_TRUE(shows(refused, "Muitos arquivos selecionados. Limite: 50 arquivos."));
  EXPECT_EQ(list_names(program.upload_folder()), std::vector<std::string>{});

  // Dropping the last file leaves exactly the fifty that are allowed.
  parts.pop_back();
  std::vector<std::string> pages = merged_pages(browser.post_multipart("/juntar", parts));
  ASSERT_EQ(pages.size(), 50u);
  EXPECT_EQ(pages.front(), "Arquivo1 1");
  // The files follow the upload order. Sorted as text, 9.pdf would come last instead of 50.pdf.
  EXPECT_EQ(pages.back(), "Arquivo50 1");
}

TEST_F(Merge, RepeatsInOrdemMergeAgainButTheWalkKeepsToFiftyFiles) {
  const std::vector<Part> uploads = {pdf_part("pdfs", "a.pdf", pdf(numbered_pdf(2, "Alfa"))),
                                     pdf_part("pdfs", "b.pdf", pdf(numbered_pdf(1, "Bravo")))};
  // Starts with a.pdf and takes turns, so an even `n` names both files equally often.
  auto alternating = [](std::size_t n) {
    std::vector<std::string> order;
    for (std::size_t i = 0; i < n; ++i) order.push_back(i % 2 == 0 ? "a.pdf" : "b.pdf");
    return order;
  };
  // A repeated name merges its file again, so the limit applies to the entries of the order and
  // not just to the two uploads. With 2 pages in a.pdf and 1 in b.pdf, three entries give 2 + 1 +
  // 2 = 5 pages, and fifty give 25 × 2 + 25 × 1 = 75.
  struct Case {
    const char* name;
    std::vector<std::string> order;
    std::size_t pages;  // 0: refused as more than 50 files
  } cases[] = {
      // Refused before anything is saved, so the work folder stays empty.
      {"fifty-one entries", alternating(51), 0},
      {"eight thousand entries", alternating(8000), 0},
      {"one repeat", {"a.pdf", "b.pdf", "a.pdf"}, 5},
      {"fifty entries", alternating(50), 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = browser.post_multipart("/juntar", with_order(uploads, c.order));
    if (c.pages == 0) {
      EXPECT_TRUE(shows(a, "Muitos arquivos selecionados. Limite: 50 arquivos."))
          << a.body.substr(0, 300);
      EXPECT_EQ(list_names(program.upload_folder()), std::vector<std::string>{});
      // No walk line either: the refusal comes before the first file is read.
      EXPECT_EQ(next_walk_lines(0), std::vector<std::string>{});
      continue;
    }
    std::vector<std::string> pages = merged_pages(a);
    ASSERT_EQ(pages.size(), c.pages);
    // The fatal check above ensures at least five pages, so this range stays inside the list. Five
    // pages are enough to show a.pdf coming round again.
    EXPECT_EQ(std::vector<std::string>(pages.begin(), pages.begin() + 5),
              (std::vector<std::string>{"Alfa 1", "Alfa 2", "Bravo 1", "Alfa 1", "Alfa 2"}));
    // One line for each entry of the order, repeats included.
    EXPECT_EQ(next_walk_lines(c.order.size()).size(), c.order.size());
    EXPECT_EQ(leftovers("pdfs_juntados_[0-9a-f]{16}\\.pdf"), std::vector<std::string>{});
  }
  EXPECT_EQ(program.count("❌"), 0) << program.console();
}

TEST_F(Merge, KeepsTheFormFieldsOfEveryFile) {
  TestPdf form = numbered_pdf(1, "Ficha");
  // Both uploads are made from this one shape, so their fields have the same name and clash in the
  // merge.
  form.form_field = true;
  Answer a = browser.post_multipart("/juntar", {pdf_part("pdfs", "ficha1.pdf", pdf(form)),
                                                pdf_part("pdfs", "ficha2.pdf", pdf(form))});
  ASSERT_TRUE(is_download(a, "pdfs_juntados.pdf"));
  auto [status, json] = run_command(
      {"qpdf", "--json", "--json-key=acroform", scratch_file("f.pdf", a.body).string()});
  EXPECT_EQ(status, 0);
  // Takes the names straight from the JSON text, in the order in which qpdf lists the fields.
  std::regex name("\"fullname\": \"([^\"]*)\"");
  std::vector<std::string> names;
  for (std::sregex_iterator it(json.begin(), json.end(), name), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  ASSERT_EQ(names.size(), 2u) << json;
  EXPECT_EQ(names[0], "nome");
  // In a PDF, fields with the same full name count as one field with one value. The second file's
  // field therefore needs a new name, while the first keeps its own.
  EXPECT_NE(names[1], names[0]);
}

}  // namespace
}  // namespace velmora::testing
