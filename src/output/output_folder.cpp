#include "output/output_folder.h"

#include <fstream>
#include <sstream>

#include "host/console.h"
#include "host/folders.h"
#include "platform/atomic_write.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/long_path.h"
#include "util/paths.h"
#include "util/unicode_text.h"

namespace velmora::output {

namespace fs = std::filesystem;

namespace {

fs::path& config_path() {
  static fs::path path;
  return path;
}

// Refuses a path that the tools, the cookie and the console could not carry,
// before anything of it is created.
Status check_folder_path(const std::string& path) {
  if (!is_valid_utf8(path)) return Error(ErrorKind::kInvalid, "o caminho não é texto UTF-8 válido");
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) {
      return Error(ErrorKind::kInvalid, "o caminho contém caracteres de controle");
    }
  }
  if (path.size() > kMaxFolderPathBytes) {
    return Error(ErrorKind::kInvalid, "o caminho é longo demais (mais de " +
                                          std::to_string(kMaxFolderPathBytes) + " bytes)");
  }
  // A relative path would be taken from wherever the program was started.
  if (!path_from_utf8(path).is_absolute()) {
    return Error(ErrorKind::kInvalid, "informe o caminho completo da pasta");
  }
  return {};
}

// The tools' copies would be swept with the work files there.
Status check_outside_work_folder(const std::string& path) {
  if (!host::dentro_da_pasta_de_trabalho(path_from_utf8(path))) return {};
  const std::string work = path_to_utf8(host::UPLOAD_FOLDER());
  return Error(ErrorKind::kInvalid,
               "esta pasta é a pasta temporária do programa, ou fica dentro dela (" + work +
                   "): o que estiver lá é apagado. Escolha outra pasta");
}

// An existing folder that the copies can stay in.
bool is_usable_folder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(long_path_safe(path_from_utf8(path)), ec) &&
         check_outside_work_folder(path).ok();
}

}  // namespace

void set_config_path(fs::path path) { config_path() = std::move(path); }
const fs::path& CONFIG_PATH() { return config_path(); }

std::string sugestao_downloads() {
  // Where the user has moved the Downloads folder, the system knows it.
  if (auto known = known_folder(KnownFolder::kDownloads)) {
    std::error_code ec;
    if (fs::is_directory(long_path_safe(*known), ec)) return path_to_utf8(*known);
  }
  fs::path home = home_folder();
  for (const char* name : {"Downloads", "Download", "Baixados"}) {
    std::error_code ec;
    if (fs::is_directory(home / name, ec)) return path_to_utf8(home / name);
  }
  return path_to_utf8(home / "Downloads");
}

namespace {

// The settings object in the file at CONFIG_PATH, which exists, or why it
// cannot be read or used.
Result<Settings> read_settings_file() {
  std::ifstream in(long_path_safe(CONFIG_PATH()), std::ios::binary);
  if (!in) return file_failure(std::make_error_code(std::errc::permission_denied), CONFIG_PATH());
  std::ostringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  // The JSON parser would skip a byte-order mark; the file is plain UTF-8
  // and one that starts with a mark was not written by this program.
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) {
    return Error(ErrorKind::kInvalid, "marca de ordem de bytes no início do arquivo");
  }
  Settings cfg;
  try {
    cfg = Settings::parse(content);
  } catch (const Settings::exception& e) {
    return Error(ErrorKind::kInvalid, e.what());
  }
  if (!cfg.is_object()) return Error(ErrorKind::kInvalid, "o conteúdo não é um objeto JSON");
  return cfg;
}

// A settings file that cannot be read holds what the user wrote into it, and
// a new file written over it would keep none of that: it is moved aside to
// output_config.json.invalido first (replacing an older one there).
Status move_aside_if_unreadable() {
  std::error_code ec;
  if (!fs::exists(long_path_safe(CONFIG_PATH()), ec) || read_settings_file().ok()) return {};
  fs::path aside = CONFIG_PATH();
  aside += ".invalido";
  if (Status moved = replace_file(CONFIG_PATH(), aside); !moved) return moved;
  _safe_print("⚠️  Config persistida ilegível movida para: " + path_to_utf8(aside));
  return {};
}

// What the name of a settings file's temporary adds to the file's own.
constexpr char kSettingsTemporaryMark[] = ".tmp-";

Status write_settings_file(const Settings& cfg) {
  if (Status made = create_folders(CONFIG_PATH().parent_path()); !made) return made;
  std::string text;
  try {
    text = cfg.dump(2, ' ', false);
  } catch (const Settings::exception& e) {
    return Error(ErrorKind::kInvalid, e.what());
  }
  fs::path temp = CONFIG_PATH();
  temp += kSettingsTemporaryMark + random_hex_token(4);
  return atomic_write(
      CONFIG_PATH(),
      [&](const fs::path& temporary) -> Status {
        if (Status written = write_file(temporary, text); !written) return written;
        return move_aside_if_unreadable();
      },
      temp);
}

}  // namespace

Settings carregar_configuraçao_persistida() {
  std::error_code ec;
  if (!fs::exists(long_path_safe(CONFIG_PATH()), ec)) return Settings::object();
  Result<Settings> cfg = read_settings_file();
  if (cfg) return std::move(cfg).value();
  _safe_print("⚠️  Falha ao ler config persistida: " + cfg.error().text());
  return Settings::object();
}

void salvar_configuracao_persistida(const Settings& cfg) {
  if (Status saved = write_settings_file(cfg); !saved) {
    _safe_print("⚠️  Falha ao salvar config persistida: " + saved.error().text());
  }
}

void limpar_temporarios_da_configuracao() {
  const fs::path folder = CONFIG_PATH().parent_path();
  const fs::path::string_type prefix =
      CONFIG_PATH().filename().native() + path_from_utf8(kSettingsTemporaryMark).native();
  std::error_code ec;
  for (fs::directory_iterator it(long_path_safe(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    const fs::path name = it->path().filename();
    std::error_code type_ec;
    if (name.native().rfind(prefix, 0) != 0 || !it->is_regular_file(type_ec)) continue;
    if (Status removed = remove_file(it->path()); !removed) {
      _safe_print("⚠️  Erro ao remover " + path_to_utf8(name) + ": " +
                  error_text(removed.error().code()));
    }
  }
}

std::string get_output_dir(PageRequest& request) {
  if (auto in_session = request.session().get("output_dir"); in_session && !in_session->empty()) {
    return *in_session;
  }
  Settings cfg = carregar_configuraçao_persistida();
  if (auto it = cfg.find("output_dir"); it != cfg.end() && it->is_string()) {
    std::string value = it->get<std::string>();
    if (!value.empty()) return value;
  }
  if (auto env = get_environment("QUILLET_OUTPUT_DIR"); env && !env->empty()) return *env;
  return sugestao_downloads();
}

std::string expand_typed_folder(const std::string& typed) {
  if (typed == "~") return path_to_utf8(home_folder());
  if (typed.rfind("~/", 0) == 0 || typed.rfind("~\\", 0) == 0) {
    return path_to_utf8(home_folder() / path_from_utf8(typed.substr(2)));
  }
  return typed;
}

std::string pasta_digitada(std::string_view pasta) {
  std::string path = trim_unicode(pasta);
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = trim_unicode(std::string_view(path).substr(1, path.size() - 2));
  }
  return expand_typed_folder(expand_environment_references(path));
}

Status set_output_dir(PageRequest& request, const std::string& path, bool persistir) {
  if (Status usable = check_folder_path(path); !usable) return usable;
  if (Status outside = check_outside_work_folder(path); !outside) return outside;
  fs::path folder = path_from_utf8(path);
  if (Status made = create_folders(folder); !made) return made;
  fs::path test = folder / ("__teste_" + random_hex_token(4) + ".tmp");
  if (Status written = write_file(test, "ok"); !written) return written;
  // A virus scanner looks at the new file as it is closed.
  if (Status removed = remove_file(test); !removed) return removed;

  request.session().set("output_dir", path);
  if (persistir) {
    Settings cfg = carregar_configuraçao_persistida();
    cfg["output_dir"] = path;
    salvar_configuracao_persistida(cfg);
  }
  _safe_print("📂 Pasta de saída definida: " + path);
  return {};
}

bool exigir_output_dir(PageRequest& request) { return is_usable_folder(get_output_dir(request)); }

PageValues output_ctx(PageRequest& request) {
  std::string pasta = get_output_dir(request);
  return PageValues()
      .set("pasta_atual", pasta)
      .set("pasta_definida", is_usable_folder(pasta))
      .set("pasta_temporaria", !check_outside_work_folder(pasta).ok());
}

}  // namespace velmora::output
