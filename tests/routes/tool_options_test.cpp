// The tools' options through the program's application, in process: how
// the split divides a document, passwords of locked inputs, taking a
// password off, what a protected PDF forbids and the name of a result.
// Archives are read member by member, pages with poppler, encryption with
// qpdf --show-encryption.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "in_process_app.h"
#include "modules/images/test_images.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using namespace reliability;
using tools::testing::numbered_pdf;
using tools::testing::TestPdf;

// A password nobody would find on the console by chance.
constexpr char kPassword[] = "Zéfiro-7391";

// Each test gets its own program, already signed in, and two folders: the program writes its
// copies to output, while scratch holds the files handed to pdftotext and qpdf. Checks on output
// thus see only what the program wrote.
class ToolOptions : public ::testing::Test {
 protected:
  // Runs once the members exist and replaces the plain browser with one that is signed in and has
  // output as its folder.
  void SetUp() override { browser = signed_in(program, output.path()); }

  // The text of each page of the PDF `bytes`, as poppler reads it.
  std::vector<std::string> poppler_texts(const std::string& bytes) {
    const fs::path file = saved(bytes, ".pdf");
    // The "-" sends the text to standard output, where run_command picks it up.
    auto [status, out] = run_command({"pdftotext", file.string(), "-"});
    std::vector<std::string> pages;
    // A PDF that poppler cannot read gives one odd entry, so the comparison in the test fails and
    // says why, where an empty list could pass for a document without pages.
    if (status != 0) return {"(poppler failed)"};
    std::size_t start = 0;
    // pdftotext ends every page with a form feed, so "A\fB\f" gives "A" and "B". Whatever follows
    // the last form feed is not a page and is dropped.
    for (std::size_t end; (end = out.find('\f', start)) != std::string::npos; start = end + 1) {
      std::string page = out.substr(start, end - start);
      // On a page of blanks only, nothing is found and npos makes this erase everything. In the
      // next line npos + 1 wraps to 0, which is harmless on the empty string. The page stays in
      // the list as "", so the count of pages remains right.
      page.erase(0, page.find_first_not_of(" \n"));
      page.erase(page.find_last_not_of(" \n") + 1);
      pages.push_back(page);
    }
    return pages;
  }

  // `bytes` in a file of the scratch folder.
  fs::path saved(const std::string& bytes, const std::string& ending) {
    // The counter gives every call its own name, arquivo1.pdf, then arquivo2.zip and so on. One
    // test can keep many files without overwriting any, and all of them go with the scratch
    // folder.
    fs::path file = scratch.path() / ("arquivo" + std::to_string(++files_) + ending);
    write_file(file, bytes);
    return file;
  }

  std::vector<tools::testing::ArchiveMember> archive_members(const std::string& zip) {
    return tools::testing::read_archive(saved(zip, ".zip"));
  }

  // "name: text text" for each member of the archive `zip`.
  std::vector<std::string> members_of(const std::string& zip) {
    std::vector<std::string> lines;
    for (const tools::testing::ArchiveMember& member : archive_members(zip)) {
      std::string line = member.name + ":";
      // A member with pages 1 to 3 becomes "pagina_001-003.pdf: Pagina 1 Pagina 2 Pagina 3". One
      // comparison of the list thus covers the names, the pages and the order of both.
      for (const std::string& text : poppler_texts(member.content)) line += " " + text;
      lines.push_back(line);
    }
    return lines;
  }

  // What qpdf --show-encryption says of the PDF `bytes`, opened with
  // `password`: its lines about the password and the permissions.
  std::vector<std::string> encryption_of(const std::string& bytes, const std::string& password) {
    const fs::path file = saved(bytes, ".pdf");
    std::vector<std::string> argv = {"qpdf", "--show-encryption"};
    // An empty password adds no option at all, which is how the tests ask about results that
    // should not be encrypted.
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back(file.string());
    auto [status, out] = run_command(argv);
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
      // The match is on the start of the line and on its capital: "User password" goes, while
      // "Supplied password is user password" stays, and the restriction tests depend on that one.
      // What remains is compared whole, so an error message from qpdf fails the test as well.
      if (line.starts_with("R =") || line.starts_with("P =") || line.starts_with("User password") ||
          line.find("encryption method") != std::string::npos) {
        continue;  // the same for every result, or its own
      }
      lines.push_back(line);
    }
    return lines;
  }

  // The console and the pages never show the password.
  void expect_password_nowhere(const std::vector<Answer>& answers) {
    EXPECT_EQ(program.console().find(kPassword), std::string::npos) << program.console();
    EXPECT_EQ(program.errors().find(kPassword), std::string::npos);
    for (const Answer& a : answers) {
      // A download is the resulting file and not a page, so only the other answers are searched.
      if (!is_download(a)) {
        EXPECT_EQ(a.body.find(kPassword), std::string::npos);
      }
    }
  }

  // Members are destroyed in reverse order. With the folders declared first, the program has
  // stopped before they are removed.
  TempFolder output;
  TempFolder scratch;
  InProcessApp program;
  // Only a starting value, since SetUp assigns the signed-in browser over it.
  Browser browser{program};
  int files_ = 0;
};

TEST_F(ToolOptions, SplitModesGiveTheirMembersOrTheirRefusal) {
  const std::string ten = pdf_bytes(numbered_pdf(10));
  TestPdf chapters = numbered_pdf(6, "Capitulo");
  // Page numbers here count from 0: "Métodos" at 4 is the page reading "Capitulo 5" and
  // "Introdução" at 2 is "Capitulo 3". They are listed out of page order on purpose of the check
  // on sorting. "Site" points to a web address and not to a page, so it starts no file. The two
  // pages before the first bookmark go to 00_inicio.pdf.
  chapters.outline = {{"Métodos", 4},
                      {"Introdução", 2, tools::testing::TestBookmark::Target::kName},
                      {"Site", 0, tools::testing::TestBookmark::Target::kUri}};
  const std::string with_bookmarks = pdf_bytes(chapters);
  // Ten pages in fours give 1-4, 5-8 and a shorter 9-10. One bad range refuses the whole request:
  // in "1-3, 8-12" the first part is valid, yet no archive comes back. The values 1 and 501 lie
  // just outside the accepted 2 to 500.
  struct Case {
    const char* name;
    // Points to one of the two documents above, so both must outlive the table.
    const std::string* pdf;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> members;  // none: refused with `refusal`
    const char* refusal = "";
  } cases[] = {
      {"no modo, as before",
       &ten,
       {},
       {"pagina_001.pdf: Pagina 1", "pagina_002.pdf: Pagina 2", "pagina_003.pdf: Pagina 3",
        "pagina_004.pdf: Pagina 4", "pagina_005.pdf: Pagina 5", "pagina_006.pdf: Pagina 6",
        "pagina_007.pdf: Pagina 7", "pagina_008.pdf: Pagina 8", "pagina_009.pdf: Pagina 9",
        "pagina_010.pdf: Pagina 10"}},
      {"ranges",
       &ten,
       {{"modo", "intervalos"}, {"intervalos", "1-3, 5, 8-10"}},
       {"pagina_001-003.pdf: Pagina 1 Pagina 2 Pagina 3", "pagina_005.pdf: Pagina 5",
        "pagina_008-010.pdf: Pagina 8 Pagina 9 Pagina 10"}},
      {"every 4 pages",
       &ten,
       {{"modo", "cada"}, {"cada", "4"}},
       {"pagina_001-004.pdf: Pagina 1 Pagina 2 Pagina 3 Pagina 4",
        "pagina_005-008.pdf: Pagina 5 Pagina 6 Pagina 7 Pagina 8",
        "pagina_009-010.pdf: Pagina 9 Pagina 10"}},
      {"bookmarks, in page order",
       &with_bookmarks,
       {{"modo", "marcadores"}},
       {"00_inicio.pdf: Capitulo 1 Capitulo 2", "01_Introdução.pdf: Capitulo 3 Capitulo 4",
        "02_Métodos.pdf: Capitulo 5 Capitulo 6"}},
      {"a range past the last page",
       &ten,
       {{"modo", "intervalos"}, {"intervalos", "1-3, 8-12"}},
       {},
       "Intervalo “8-12” passa da última página. O PDF tem 10 páginas."},
      {"a reversed range",
       &ten,
       {{"modo", "intervalos"}, {"intervalos", "5-3"}},
       {},
       "Intervalo invertido: “5-3”; escreva a primeira página antes. O PDF tem 10 páginas."},
      {"an empty range",
       &ten,
       {{"modo", "intervalos"}, {"intervalos", "1, , 2"}},
       {},
       "Intervalo vazio entre as vírgulas. O PDF tem 10 páginas."},
      {"no ranges",
       &ten,
       {{"modo", "intervalos"}},
       {},
       "Informe os intervalos de páginas, como 1-3, 5, 8-10. O PDF tem 10 páginas."},
      {"N of 1",
       &ten,
       {{"modo", "cada"}, {"cada", "1"}},
       {},
       "O número de páginas por arquivo deve ser de 2 a 500."},
      {"N of 501",
       &ten,
       {{"modo", "cada"}, {"cada", "501"}},
       {},
       "O número de páginas por arquivo deve ser de 2 a 500."},
      {"no bookmarks", &ten, {{"modo", "marcadores"}}, {}, "Este PDF não tem marcadores."},
      {"another modo",
       &ten,
       {{"modo", "metades"}},
       {},
       "Escolha como separar: uma página por arquivo, intervalos, a cada N páginas ou "
       "marcadores."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Part> parts = {pdf_part("pdf", "relatorio.pdf", *c.pdf)};
    // The first row has no fields, so its request carries no modo at all and must still split page
    // by page.
    for (const auto& [name, value] : c.fields) parts.push_back(Part::text(name, value));
    Answer a = browser.post_multipart("/separar", parts);
    // An empty member list marks a row that expects a refusal, so a new row for a successful split
    // must list its members.
    if (c.members.empty()) {
      EXPECT_TRUE(shows(a, c.refusal)) << a.body.substr(0, 300);
      continue;
    }
    ASSERT_TRUE(is_download(a, "paginas_relatorio.zip")) << a.body.substr(0, 300);
    // The whole list is compared, so a missing, extra or misplaced file fails as surely as a wrong
    // page.
    EXPECT_EQ(members_of(a.body), c.members);
  }
  // A refusal caused by the user's own input is not reported on the console as an error.
  EXPECT_EQ(program.count("❌"), 0) << program.console();
  EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{});
}

TEST_F(ToolOptions, APasswordOpensLockedInputsAndNoResultIsEncrypted) {
  TestPdf locked_shape = numbered_pdf(2, "Secreto");
  locked_shape.user_password = kPassword;
  const std::string locked = pdf_bytes(locked_shape);
  const std::string plain = pdf_bytes(numbered_pdf(1, "Aberto"));
  const std::vector<std::string> not_encrypted = {"File is not encrypted"};
  std::vector<Answer> answers;
  struct Case {
    const char* name;
    // Optional, because a field that is missing and a field that is blank are two different
    // requests, and both must be treated as no password.
    std::optional<std::string> password;
    bool opens;
  } cases[] = {
      {"the right password", kPassword, true},
      {"a wrong password", "errada", false},
      {"a blank password", "", false},
      {"no password field", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the parts by value and adds the password field when the row has one, so the split and
    // the merge send it in the same way.
    auto with_password = [&](std::vector<Part> parts) {
      if (c.password) parts.push_back(Part::text("senha_pdf", *c.password));
      return parts;
    };
    // With a single input there is nothing left to do once it cannot be opened, so the split
    // refuses with a page.
    Answer split =
        browser.post_multipart("/separar", with_password({pdf_part("pdf", "sigilo.pdf", locked)}));
    answers.push_back(split);
    if (c.opens) {
      ASSERT_TRUE(is_download(split, "paginas_sigilo.zip"));
      EXPECT_EQ(members_of(split.body), (std::vector<std::string>{"pagina_001.pdf: Secreto 1",
                                                                  "pagina_002.pdf: Secreto 2"}));
      for (const tools::testing::ArchiveMember& member : archive_members(split.body)) {
        EXPECT_EQ(encryption_of(member.content, ""), not_encrypted) << member.name;
      }
    } else {
      EXPECT_TRUE(shows(split, "PDF está protegido por senha. Desproteja primeiro."));
    }

    // The merge has two open PDFs besides the locked one. Without the password it still succeeds,
    // leaves the locked file out and names it, which is why the download is required in every row.
    Answer merge = browser.post_multipart(
        "/juntar",
        with_password({pdf_part("pdfs", "a.pdf", plain), pdf_part("pdfs", "b.pdf", plain),
                       pdf_part("pdfs", "sigilo.pdf", locked)}));
    answers.push_back(merge);
    ASSERT_TRUE(is_download(merge, "pdfs_juntados.pdf"));
    EXPECT_EQ(encryption_of(merge.body, ""), not_encrypted);
    if (c.opens) {
      // The locked file's pages come last, as it was sent last.
      EXPECT_EQ(poppler_texts(merge.body),
                (std::vector<std::string>{"Aberto 1", "Aberto 1", "Secreto 1", "Secreto 2"}));
      EXPECT_EQ(merge.left_out(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(poppler_texts(merge.body), (std::vector<std::string>{"Aberto 1", "Aberto 1"}));
      EXPECT_EQ(merge.left_out(), std::vector<std::string>{"sigilo.pdf (protegido por senha)"});
    }
  }
  // A PDF without a password is split and merged as ever.
  Answer split = browser.post_multipart(
      "/separar", {pdf_part("pdf", "livre.pdf", plain), Part::text("senha_pdf", kPassword)});
  // A password sent for a file that needs none is ignored, not refused.
  EXPECT_EQ(members_of(split.body), std::vector<std::string>{"pagina_001.pdf: Aberto 1"});
  expect_password_nowhere(answers);
  EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{});
}

TEST_F(ToolOptions, RemovingThePasswordGivesTheDocumentUnlockedOrSaysWhy) {
  // The report carries bookmarks, form fields, page labels and metadata. The checks at the end
  // need them to show that unlocking loses nothing.
  TestPdf locked_shape = tools::testing::report_pdf();
  locked_shape.user_password = kPassword;
  const std::string locked = pdf_bytes(locked_shape);
  TestPdf opens_shape = numbered_pdf(1, "Livre");
  // An empty user password with an owner password makes a file that opens without asking but is
  // still encrypted, so there is something to remove.
  opens_shape.user_password = "";
  opens_shape.owner_password = "dono-do-pdf";
  const std::string opens_without_password = pdf_bytes(opens_shape);
  const std::vector<Part> restricted_protect = {
      pdf_part("pdf", "r.pdf", pdf_bytes(numbered_pdf(1, "Restrito"))),
      Part::text("senha", kPassword), Part::text("restringir[]", "imprimir")};
  // Made by the program itself, since the last row needs a file it restricted. The test knows only
  // the user password of this file, and that one must not be enough to lift the restrictions.
  Answer restricted = browser.post_multipart("/proteger", restricted_protect);
  ASSERT_TRUE(is_download(restricted, "protegido_r.pdf"));

  struct Case {
    const char* name;
    std::string pdf;
    // No value leaves the field out altogether; blanks are sent as they are and must get the same
    // message.
    std::optional<std::string> senha;
    std::vector<std::string> pages;  // none: refused with `refusal`
    const char* refusal = "";
  } cases[] = {
      {"the right password", locked, kPassword, {"Relatorio 1", "Relatorio 2", "Relatorio 3"}},
      {"the right password with blanks",
       locked,
       std::string("  ") + kPassword + " ",
       {"Relatorio 1", "Relatorio 2", "Relatorio 3"}},
      {"the owner's password of a file that opens without one",
       opens_without_password,
       "dono-do-pdf",
       {"Livre 1"}},
      {"a wrong password", locked, "errada", {}, "Senha incorreta para este PDF."},
      {"a blank password", locked, "   ", {}, "Arquivo e senha são obrigatórios."},
      {"no password field", locked, std::nullopt, {}, "Arquivo e senha são obrigatórios."},
      {"a PDF without a password",
       pdf_bytes(numbered_pdf(1)),
       "qualquer",
       {},
       "Este PDF não tem senha."},
      {"restrictions, with the user password only",
       restricted.body,
       kPassword,
       {},
       "Este PDF tem restrições de uso, que só a senha do proprietário remove. Digite a senha do "
       "proprietário."},
  };
  std::vector<Answer> answers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The capital ending is deliberate: both the download and the saved copy have to keep ".PDF".
    // The same route adds and removes passwords, and acao chooses between them.
    std::vector<Part> parts = {pdf_part("pdf", "Contrato.PDF", c.pdf),
                               Part::text("acao", "remover")};
    if (c.senha) parts.push_back(Part::text("senha", *c.senha));
    Answer a = browser.post_multipart("/proteger", parts);
    answers.push_back(a);
    if (c.pages.empty()) {
      EXPECT_TRUE(shows(a, c.refusal)) << a.body.substr(0, 300);
      continue;
    }
    ASSERT_TRUE(is_download(a, "desprotegido_Contrato.PDF")) << a.body.substr(0, 300);
    EXPECT_EQ(encryption_of(a.body, ""), std::vector<std::string>{"File is not encrypted"});
    // The first line of each page; the report's pages show their fields too.
    std::vector<std::string> first_lines = poppler_texts(a.body);
    // For a page with a single line, find gives npos and substr keeps the whole text.
    for (std::string& text : first_lines) text = text.substr(0, text.find('\n'));
    EXPECT_EQ(first_lines, c.pages);
  }
  // Everything the report carries is still there, as protect keeps it.
  const std::string unlocked = answers[0].body;
  // Reads the first answer, so the row with the report and its right password has to stay first in
  // the table. QPDF does not copy the buffer it is given, so the string must live at least as long
  // as this object, as it does by being declared before it.
  QPDF pdf;
  pdf.processMemoryFile("desprotegido", unlocked.data(), unlocked.size());
  for (const char* key :
       {"/Outlines", "/AcroForm", "/PageLabels", "/Metadata", "/StructTreeRoot"}) {
    EXPECT_TRUE(pdf.getRoot().hasKey(key)) << key;
  }
  // getUTF8Value converts the title from the encoding stored in the PDF, so the accents can be
  // compared directly.
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Relatório de março");
  // Four lines: one for the protected r.pdf made at the start and one for each of the three
  // unlocked answers. Waiting for them comes before listing the folder, so the listing does not
  // run ahead of the copies.
  EXPECT_TRUE(program.wait_for("💾 Arquivo salvo em: ", 10s, 4));
  // One copy for each unlocked answer; those made within one second get a
  // number after the time.
  const auto unlocked_answers = std::count_if(std::begin(cases), std::end(cases),
                                              [](const Case& c) { return !c.pages.empty(); });
  std::vector<std::string> copies = list_names(output.path());
  // The pattern must match the whole name, so the copy of the protected r.pdf in the same folder
  // is not counted. The optional last group is the number that keeps copies of the same second
  // apart.
  EXPECT_EQ(std::count_if(copies.begin(), copies.end(),
                          [](const std::string& name) {
                            return std::regex_match(
                                name,
                                std::regex("desprotegido_Contrato_\\d{8}_\\d{6}(_\\d+)?\\.PDF"));
                          }),
            unlocked_answers)
      << ::testing::PrintToString(copies);
  expect_password_nowhere(answers);
  EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{});
}

TEST_F(ToolOptions, RestrictionsAreForbiddenInTheProtectedPdf) {
  const std::string input = pdf_bytes(numbered_pdf(1));
  struct Case {
    const char* name;
    std::vector<std::string> restringir;
    // Each row lists all the lines that encryption_of keeps, not just those that change, so a
    // restriction that forbids too much fails too. Forbidding copying leaves extraction for
    // accessibility allowed, and forbidding editing still lets forms be filled in. Printing covers
    // both resolutions.
    std::vector<std::string> shown;  // qpdf's permission lines
  } cases[] = {
      {"none, as before",
       {},
       {"Supplied password is user password", "extract for accessibility: allowed",
        "extract for any purpose: allowed", "print low resolution: allowed",
        "print high resolution: allowed", "modify document assembly: allowed",
        "modify forms: allowed", "modify annotations: allowed", "modify other: allowed",
        "modify anything: allowed"}},
      {"printing",
       {"imprimir"},
       {"Supplied password is user password", "extract for accessibility: allowed",
        "extract for any purpose: allowed", "print low resolution: not allowed",
        "print high resolution: not allowed", "modify document assembly: allowed",
        "modify forms: allowed", "modify annotations: allowed", "modify other: allowed",
        "modify anything: allowed"}},
      {"copying",
       {"copiar"},
       {"Supplied password is user password", "extract for accessibility: allowed",
        "extract for any purpose: not allowed", "print low resolution: allowed",
        "print high resolution: allowed", "modify document assembly: allowed",
        "modify forms: allowed", "modify annotations: allowed", "modify other: allowed",
        "modify anything: allowed"}},
      {"editing",
       {"editar"},
       {"Supplied password is user password", "extract for accessibility: allowed",
        "extract for any purpose: allowed", "print low resolution: allowed",
        "print high resolution: allowed", "modify document assembly: not allowed",
        "modify forms: allowed", "modify annotations: not allowed", "modify other: not allowed",
        "modify anything: not allowed"}},
      {"all three",
       {"imprimir", "copiar", "editar"},
       {"Supplied password is user password", "extract for accessibility: allowed",
        "extract for any purpose: not allowed", "print low resolution: not allowed",
        "print high resolution: not allowed", "modify document assembly: not allowed",
        "modify forms: allowed", "modify annotations: not allowed", "modify other: not allowed",
        "modify anything: not allowed"}},
  };
  std::vector<Answer> answers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Part> parts = {pdf_part("pdf", "a.pdf", input), Part::text("senha", kPassword)};
    // Each value goes as its own part under the same name, the way a form sends several ticked
    // boxes.
    for (const std::string& value : c.restringir)
      parts.push_back(Part::text("restringir[]", value));
    Answer a = browser.post_multipart("/proteger", parts);
    answers.push_back(a);
    ASSERT_TRUE(is_download(a, "protegido_a.pdf"));
    // Opened with the user password, because qpdf reports the permissions that go with the
    // password it was given.
    EXPECT_EQ(encryption_of(a.body, kPassword), c.shown);
    // Nothing opens it without the password, and the owner password is not
    // that one either (qpdf said "user password" above).
    EXPECT_EQ(run_command({"qpdf", "--requires-password", saved(a.body, ".pdf").string()}).first,
              0);
  }
  Answer unknown = browser.post_multipart(
      "/proteger", {pdf_part("pdf", "a.pdf", input), Part::text("senha", kPassword),
                    Part::text("restringir[]", "abrir")});
  // An unknown value refuses the request. Ignoring it would hand out a PDF without a restriction
  // the user had asked for.
  EXPECT_TRUE(shows(unknown, "Restrição desconhecida. Escolha entre imprimir, copiar e editar."));
  expect_password_nowhere(answers);
}

TEST_F(ToolOptions, ResultNamesAreMadeSafeForTheDownloadAndTheCopy) {
  const std::string one = pdf_bytes(numbered_pdf(1));
  const std::string png =
      tools::testing::encoded(tools::testing::flat_image(8, 8, {0, 0, 255}), ".png");
  // An empty name falls back to each tool's own. A blank becomes an underscore while accents stay,
  // the folder part of "../x" is dropped, and CON, a device name reserved by Windows, gets an
  // underscore in front.
  struct Case {
    const char* nome;
    const char* merged;
    const char* images;
  } cases[] = {
      {"", "pdfs_juntados.pdf", "imagens_convertidas.pdf"},
      {"Contrato Março", "Contrato_Março.pdf", "Contrato_Março.pdf"},
      {"../x", "x.pdf", "x.pdf"},
      {"CON", "_CON.pdf", "_CON.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    // Empties the folder before each row, so that the count of two copies below concerns this row
    // alone.
    for (const std::string& name : list_names(output.path())) fs::remove(output.path() / name);
    Answer merged = browser.post_multipart(
        "/juntar", {pdf_part("pdfs", "a.pdf", one), pdf_part("pdfs", "b.pdf", one),
                    Part::text("nome", c.nome)});
    EXPECT_TRUE(is_download(merged, c.merged)) << merged.download_name();
    Answer images = browser.post_multipart(
        "/imagens", {Part::file("imagens", "a.png", png, "image/png"), Part::text("nome", c.nome)});
    EXPECT_TRUE(is_download(images, c.images)) << images.download_name();
    // Both copies land in the output folder itself, stamped.
    const std::string base = std::string(c.merged).substr(0, std::string(c.merged).size() - 4);
    const std::string images_base =
        std::string(c.images).substr(0, std::string(c.images).size() - 4);
    std::vector<std::string> copies = list_names(output.path());
    ASSERT_EQ(copies.size(), 2u) << ::testing::PrintToString(copies);
    for (const std::string& copy : copies) {
      // When a name is given, both tools use the same one. Two copies made within the same second
      // would then collide, so the later one gets "_2". With an empty name the two bases differ,
      // hence the alternatives in the pattern.
      EXPECT_TRUE(std::regex_match(
          copy, std::regex("(" + base + "|" + images_base + ")_\\d{8}_\\d{6}(_2)?\\.pdf")))
          << copy;
    }
  }
  EXPECT_FALSE(fs::exists(output.path().parent_path() / "x.pdf"));
}

}  // namespace
}  // namespace velmora::testing
