// The output folder: where it comes from, how it is set and remembered, and
// the tools' guards that depend on it, through the program's application in
// process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "in_process_app.h"

namespace velmora::testing {
namespace {

// Asks the running program afresh on each call, so two calls around a change show its effect. A
// body that is not JSON, or that has no text under output_dir, throws and so fails the calling
// test.
std::string output_dir(Browser& browser) {
  return nlohmann::json::parse(browser.get("/appinfo").body)["output_dir"].get<std::string>();
}

bool has(const Answer& a, const std::string& text) {
  return a.body.find(text) != std::string::npos;
}

TEST(OutputFolder, SuggestionPrefersDownloadsThenDownloadThenBaixados) {
  InProcessApp program;
  Browser browser(program);
  ASSERT_TRUE(browser.sign_in());
  // The fresh home holds none of the candidate folders here, so Downloads is suggested as a path
  // that does not exist yet.
  EXPECT_EQ(output_dir(browser), (program.home() / "Downloads").string());
  // With none of them there the tools send the user to the settings page,
  // which shows the flashed message once.
  Answer refused = browser.post_multipart("/proteger", {Part::text("senha", "abcd")});
  // The form has no file part, which the tool would otherwise answer with a message of its own.
  // The redirect therefore shows that the output folder is checked before the form.
  EXPECT_EQ(refused.status, 302);
  EXPECT_EQ(refused.header("location"), "/config/salvar");
  EXPECT_TRUE(has(browser.get("/config/salvar"), "Defina a pasta de saída primeiro."));
  EXPECT_FALSE(has(browser.get("/config/salvar"), "Defina a pasta de saída primeiro."));
  EXPECT_TRUE(list_names(program.upload_folder()).empty());

  // Both folders exist before the next question, so the answer settles their precedence. The same
  // signed-in browser sees the change, so the suggestion is not fixed at sign-in.
  fs::create_directories(program.home() / "Baixados");
  fs::create_directories(program.home() / "Download");
  EXPECT_EQ(output_dir(browser), (program.home() / "Download").string());
  // A suggestion is not a choice: nothing is stored until the user sets a folder.
  EXPECT_FALSE(fs::exists(program.config_path()));
}

TEST(OutputFolder, EnvironmentIsUsedButNeverWritten) {
  TempFolder folder;
  WorldOptions options;
  // The environment must be filled in before the program is built from these options.
  options.env["QUILLET_OUTPUT_DIR"] = folder.path().string();
  InProcessApp program(options);
  Browser browser(program);
  ASSERT_TRUE(browser.sign_in());
  EXPECT_EQ(output_dir(browser), folder.path().string());
  EXPECT_FALSE(fs::exists(program.config_path()));
}

TEST(OutputFolder, TypedPathIsTrimmedCreatedTestedAndPersistedKeepingOtherKeys) {
  WorldOptions options;
  InProcessApp program(options);
  // The settings file must be in place before the sign-in below, because signing in is when the
  // folder is taken from it.
  fs::create_directories(program.runtime_dir());
  // The old output_dir stands between two keys that the program must carry along, so the
  // comparison further down shows both that they survive and that the value is replaced in its
  // place.
  write_file(program.config_path(), R"({"tema": "escuro", "output_dir": "/velha", "n": [1, 2]})");
  Browser browser(program);
  ASSERT_TRUE(browser.sign_in());
  // Neither level exists yet, so the program has to create the parent too. The blank inside the
  // name must survive the trimming of the ends.
  fs::path target = program.home() / "Saída" / "nova pasta";
  Answer a = browser.post_form("/config/salvar", {{"pasta", "  " + target.string() + "\t"}});
  EXPECT_TRUE(has(a, "Pasta definida: " + target.string())) << a.body;
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(list_names(target).empty());  // the write test leaves nothing
  // Compares the exact text: keys in their old order, two blanks of indentation, accented letters
  // written as they are and no line break at the end.
  EXPECT_EQ(read_file(program.config_path()), "{\n  \"tema\": \"escuro\",\n  \"output_dir\": \"" +
                                                  target.string() +
                                                  "\",\n  \"n\": [\n    1,\n    2\n  ]\n}");
  EXPECT_TRUE(program.wait_for("📂 Pasta de saída definida: " + target.string() + "\n"));
  EXPECT_EQ(program.count("📂"), 1);
  // A new sign-in takes the folder from the file again.
  Browser other(program);
  ASSERT_TRUE(other.sign_in());
  EXPECT_EQ(output_dir(other), target.string());
}

TEST(OutputFolder, ASettingsFileThatCannotBeReadIsMovedAsideNotWrittenOver) {
  // The name also serves as the name of the folder set in that case. In the second case the object
  // after the mark is well formed, so the mark alone makes the file unreadable to the program.
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"not JSON", "{\"tema\": \"escuro\", \"output_dir\": "},
      {"a byte-order mark", "\xEF\xBB\xBF{\"tema\": \"escuro\"}"},
      {"not an object", "[\"/pasta\"]"},
  };
  InProcessApp program;
  Browser browser(program);
  ASSERT_TRUE(browser.sign_in());
  fs::create_directories(program.runtime_dir());
  fs::path aside = program.config_path();
  // Appending with += extends the file name itself; /= would name an entry inside it.
  aside += ".invalido";
  const std::string line =
      "⚠️  Config persistida ilegível movida para: " + aside.string() + "\n";
  // Running total of expected notices, since the console keeps those of earlier cases: the wait
  // below asks for 1, then 2, then 3.
  int moved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(program.config_path(), c.content);
    fs::path target = program.home() / c.name;
    ASSERT_TRUE(browser.set_output_folder(target));
    // Nothing of the unreadable file is carried over, not even the "tema" that follows the
    // byte-order mark.
    EXPECT_EQ(read_file(program.config_path()),
              "{\n  \"output_dir\": \"" + target.string() + "\"\n}");
    // The set-aside file holds this case's bytes, so it has replaced the one from the case before.
    EXPECT_EQ(read_file(aside), c.content);
    EXPECT_TRUE(program.wait_for(line, 10s, ++moved)) << program.console();
    // The file now in place is the program's own: a further set keeps it.
    ASSERT_TRUE(browser.set_output_folder(program.home() / "outra"));
    EXPECT_EQ(read_file(aside), c.content);
    EXPECT_EQ(program.count(line), moved);
  }
}

TEST(OutputFolder, RefusesEmptyAndFilePathsWithoutStoringThem) {
  InProcessApp program;
  Browser browser(program);
  ASSERT_TRUE(browser.sign_in());
  Answer empty = browser.post_form("/config/salvar", {{"pasta", "   "}});
  EXPECT_TRUE(has(empty, "Erro ao definir pasta: Informe um caminho de pasta."));
  // An ordinary file stands where a folder is wanted. Just the fixed start of the message is
  // compared for it.
  write_file(program.home() / "arquivo", "x");
  Answer file =
      browser.post_form("/config/salvar", {{"pasta", (program.home() / "arquivo").string()}});
  EXPECT_TRUE(has(file, "Erro ao definir pasta: ")) << file.body;
  EXPECT_FALSE(has(file, "Pasta definida"));
  EXPECT_FALSE(fs::exists(program.config_path()));
  EXPECT_EQ(program.count("📂"), 0);
}

TEST(OutputFolder, RefusesPathsTheToolsCouldNotServeBeforeCreatingAnything) {
  InProcessApp program;
  Browser browser(program);
  ASSERT_TRUE(browser.sign_in());
  const std::string home = program.home().string();
  // The long path comes to 1101 bytes for a home of any length below 1100: a home of 30 bytes
  // gives 30 + 1 + 1070. In "/a\x01b" the hexadecimal escape takes the b as a digit, so the name
  // is an a and the single byte 0x1B.
  struct Case {
    const char* name;
    std::string typed;
    std::string erro;  // after "Erro ao definir pasta: "
  } cases[] = {
      {"not UTF-8", home + "/pasta\xff\xfe", "o caminho não é texto UTF-8 válido"},
      {"a control character", home + "/a\x01b", "o caminho contém caracteres de controle"},
      {"a line break inside", home + "/linha\nnova", "o caminho contém caracteres de controle"},
      {"over 1024 bytes", home + "/" + std::string(1100 - home.size(), 'p'),
       "o caminho é longo demais (mais de 1024 bytes)"},
      {"relative", "pasta/relativa", "informe o caminho completo da pasta"},
      {"another user's home", "~root/pasta", "informe o caminho completo da pasta"},
  };
  for (const Case& c : cases) {
    Answer a = browser.post_form("/config/salvar", {{"pasta", c.typed}});
    EXPECT_EQ(a.status, 200) << c.name;
    EXPECT_TRUE(has(a, "Erro ao definir pasta: " + c.erro)) << c.name << "\n" << a.body;
  }
  EXPECT_EQ(list_names(program.home()).size(), 0u);
  // The program runs in this process, so a relative path taken as typed would have appeared in the
  // test's own working folder.
  EXPECT_FALSE(fs::exists("pasta"));
  EXPECT_FALSE(fs::exists(program.config_path()));
  EXPECT_EQ(program.count("📂"), 0);

  // "~" is the home folder.
  Answer tilde = browser.post_form("/config/salvar", {{"pasta", "~/Saída"}});
  EXPECT_TRUE(has(tilde, "Pasta definida: " + home + "/Saída")) << tilde.body;
  EXPECT_TRUE(fs::is_directory(program.home() / "Saída"));
  EXPECT_FALSE(fs::exists("~"));
}

TEST(OutputFolder, DialogChoosesCancelsOrIsUnavailable) {
  TempFolder chosen;
  // Each script stands in for the zenity command. Exit status 1 alone means that the user
  // cancelled, but with a display error on the error output it means that there is no screen, so
  // the program has to look at both.
  struct Case {
    std::string script;
    std::string expected;
  } cases[] = {
      {"#!/bin/sh\nprintf '%s\\n' '" + chosen.path().string() + "'\n",
       "Pasta definida: " + chosen.path().string()},
      {"#!/bin/sh\nexit 1\n", "Nenhuma pasta selecionada."},
      {"#!/bin/sh\necho '(zenity:9): Gtk-WARNING **: 10:15:00.000: cannot open display: :9' >&2\n"
       "exit 1\n",
       "Diálogo indisponível: não há tela onde mostrar a janela de escolha de pasta. Informe a "
       "pasta manualmente."},
      {"#!/bin/sh\necho 'Gtk-ERROR **: falhou' >&2\nexit 5\n",
       "Diálogo indisponível: a janela de escolha de pasta não pôde ser aberta. Informe a pasta "
       "manualmente."},
      // A chosen folder the tools could not serve is refused like a typed one.
      {"#!/bin/sh\nprintf 'pasta\\001\\n'\n",
       "Diálogo indisponível: o caminho contém caracteres de controle. Informe a pasta "
       "manualmente."},
  };
  // The fake command is part of the options, so each case needs a program of its own.
  for (const auto& c : cases) {
    WorldOptions options;
    options.fake_commands["zenity"] = c.script;
    InProcessApp program(options);
    Browser browser(program);
    ASSERT_TRUE(browser.sign_in());
    // The dialog ignores a typed path, also on POST.
    Answer a = browser.post_form("/config/salvar?dialog=1", {{"pasta", "/ignorada"}});
    EXPECT_TRUE(has(a, c.expected)) << c.expected << "\n" << a.body;
  }
}

// Copies made there went with the next sweep: signing out deleted them.
TEST(OutputFolder, TheWorkFolderAndWhatLiesInItAreRefused) {
  const std::string refusal = "esta pasta é a pasta temporária do programa, ou fica dentro dela";
  {
    InProcessApp program;
    Browser browser(program);
    ASSERT_TRUE(browser.sign_in());
    const fs::path work = program.upload_folder();
    // The link lies outside the work folder and its path does not mention it, so comparing the
    // typed text would not be enough: the link has to be followed.
    fs::create_directory_symlink(work, program.home() / "atalho");
    // The third path climbs out of the work folder and names it again:
    // /t/quillet_temp/copias/../../quillet_temp is /t/quillet_temp, although copias does not
    // exist.
    const struct {
      const char* name;
      fs::path typed;
    } cases[] = {
        {"the work folder", work},
        {"a folder in it, not made yet", work / "copias" / "novas"},
        {"the work folder through steps back", work / "copias" / ".." / ".." / "quillet_temp"},
        {"the work folder through a link", program.home() / "atalho" / "copias"},
    };
    for (const auto& c : cases) {
      Answer a = browser.post_form("/config/salvar", {{"pasta", c.typed.string()}});
      EXPECT_TRUE(has(a, "Erro ao definir pasta: " + refusal)) << c.name << "\n" << a.body;
      EXPECT_FALSE(has(a, "Pasta definida")) << c.name;
    }
    // Refusal comes before creation: neither copias nor a write-test file may appear.
    EXPECT_EQ(list_names(work), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(program.config_path()));
    EXPECT_EQ(program.count("📂"), 0);
  }
  // Named from elsewhere (an earlier version's settings file, the
  // environment), the work folder is no output folder either: the tools send
  // the user to the settings page, which says why.
  TempFolder tmpdir;
  WorldOptions options;
  options.env["TMPDIR"] = tmpdir.path().string();
  // TMPDIR decides where the program puts its work folder, so this path names that very folder.
  options.env["QUILLET_OUTPUT_DIR"] = (tmpdir.path() / "quillet_temp").string();
  InProcessApp program(options);
  Browser browser(program);
  ASSERT_TRUE(browser.sign_in());
  Answer tool = browser.post_multipart("/proteger", {Part::file("pdf", "a.pdf", "%PDF-1.4")});
  EXPECT_EQ(tool.header("location"), "/config/salvar");
  Answer page = browser.get("/config/salvar");
  EXPECT_TRUE(has(page, "Defina a pasta de saída primeiro."));
  EXPECT_TRUE(has(page, "Esta é a pasta temporária do programa, ou fica dentro dela"));
  EXPECT_FALSE(has(page, "Pronta para receber as cópias."));
}

TEST(OutputFolder, PagesNeedASignIn) {
  InProcessApp program;
  Browser browser(program);
  // The browser has not signed in. The empty POST must still lead to the login page, not to a
  // message about the form.
  for (const char* path : {"/config/salvar", "/proteger", "/separar", "/juntar", "/imagens"}) {
    EXPECT_EQ(browser.get(path).header("location"), "/login") << path;
    EXPECT_EQ(browser.post_multipart(path, {}).header("location"), "/login") << path;
  }
}

}  // namespace
}  // namespace velmora::testing
