// Velmora: start-up and run sequence.
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>

#include "host/browser.h"
#include "host/console.h"
#include "host/desktop_window.h"
#include "host/folders.h"
#include "host/icon.h"
#include "host/process_state.h"
#include "host/server_readiness.h"
#include "host/shutdown.h"
#include "host/sweep.h"
#include "host/windows_integration.h"
#include "output/output_folder.h"
#include "platform/crypto.h"
#include "platform/error_text.h"
#include "platform/instance_lock.h"
#include "platform/library_search.h"
#include "platform/local_clock.h"
#include "tools/image_module.h"
#include "util/date_time.h"
#include "util/paths.h"
#include "util/program_constants.h"
#include "web/app.h"
#include "web/directory_module.h"
#include "web/routes.h"
#include "web/running_instance.h"
#include "web/user_directory.h"

namespace {

using namespace velmora;
namespace fs = std::filesystem;

const std::string kLine(60, '=');

// The failure and the chain of failures that led to it, innermost last.
void print_trace(const std::exception& e, int depth = 0) {
  _safe_print_err(std::string(static_cast<std::size_t>(depth) * 2, ' ') + "  " + typeid(e).name() +
                  ": " + describe_failure(e));
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    print_trace(inner, depth + 1);
  } catch (...) {
  }
}

// A start-up that stops before the entry sequence: the report and its trace
// on the error stream, then, where the console window would close with the
// message before anyone could read it, a wait for Enter. The exit status.
int falha_na_inicializacao(const std::string& falha, const std::function<void()>& print_details) {
  _safe_print_err("Falha na inicialização: " + falha);
  _safe_print_err("Traceback (falha mais recente por último):");
  print_details();
  const bool console_closes = host::console_closes_with_program();
  if (console_closes) _safe_print_with({.end = ""}, "Pressione Enter para fechar...");
  finish_console();
  if (console_closes) host::esperar_enter();
  host::mostrar_falha_sem_console("Falha na inicialização: " + falha);
  return 1;
}

// Why the server did not start, for the message box of a start without a
// console; written by the server thread before it signals `bound`.
std::string falha_do_servidor;

void iniciar_servidor(web::App& app, host::ServerBound& bound) {
  host::SERVIDOR_RODANDO = true;
  app.set_body_limit(kRequestBodyLimit);
  std::string error;
  bool ok = false;
  try {
    // A failure is told once its line is out, below.
    // Uploads are spooled into the work folder, which every sweep covers.
    Status served = app.serve(kServerAddress, kServerPort, host::UPLOAD_FOLDER(),
                              [&bound](unsigned short port) {
                                if (port != 0) bound.signal(true);
                              });
    ok = served.ok();
    if (!ok) error = served.error().text();
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!ok) {
    falha_do_servidor = error;
    _safe_print("❌ Erro ao iniciar servidor: " + error);
    host::SERVIDOR_RODANDO = false;
    bound.signal(false);
  }
}

// Holds the failed start until the user has read it: a prompt on the
// console, or a message box with `falha` where there is none. A console
// interrupt while the prompt waits gives interrupcao_do_console().
Status esperar_enter_do_usuario(const std::string& falha) {
  if (host::mostrar_falha_sem_console(falha)) return {};
  _safe_print_with({.end = ""}, "Pressione Enter para fechar...");
  if (host::esperar_enter() == host::EnterWait::kInterrupted) return host::interrupcao_do_console();
  return {};
}

// The entry sequence from the banner to the end of the running phase. Its
// one failure is a console interrupt (host::interrupcao_do_console()); what
// else goes wrong is thrown, for the sequence's own handler.
Status rodar_sequencia(web::App& app) {
  _safe_print(kLine);
  _safe_print("🚀 QUILLET CREATOR - INICIANDO APLICAÇÃO");
  _safe_print(kLine);
  _safe_print("📁 Diretório base (recursos): " + path_to_utf8(host::folders().base_dir));
  _safe_print("🗂️  Diretório de runtime (gravação): " +
              path_to_utf8(host::folders().runtime_dir));
  if (!host::folders().upload_folder_notice.empty()) {
    _safe_print(host::folders().upload_folder_notice);
  }
  if (auto icone = host::obter_caminho_icone()) {
    _safe_print("🎨 Ícone carregado: " + path_to_utf8(icone->filename()));
  } else {
    _safe_print("⚠️  Nenhum ícone encontrado - usando padrão do sistema");
  }
  _safe_print("🔧 Configurando aplicação...");
  std::thread(host::monitorar_inatividade).detach();
  _safe_print("✅ Monitor de inatividade iniciado");
  host::limpar_arquivos_temp();
  output::limpar_temporarios_da_configuracao();
  _safe_print("✅ Arquivos temporários limpos");
  _safe_print("🚀 Iniciando servidor web...");
  if (Status go_on = host::parar_se_interrompido(); !go_on) return go_on;
  static host::ServerBound bound;
  std::thread(iniciar_servidor, std::ref(app), std::ref(bound)).detach();
  // The socket is bound within milliseconds. Waiting for it lets the
  // first attempt of the probe succeed, and tells a failed bind from a
  // free port: when another program holds the port, the probe would find
  // that one, and the user would type a password into it.
  bound.wait(10.0);
  Result<bool> up = bound.failed() ? Result<bool>(false) : host::aguardar_servidor(kServerPort);
  if (!up) return up.error();
  if (!*up) {
    _safe_print("❌ FALHA AO INICIAR O SERVIDOR WEB!");
    return esperar_enter_do_usuario(bound.failed()
                                        ? "Erro ao iniciar servidor: " + falha_do_servidor
                                        : "O servidor web não respondeu a tempo.");
  }
  if (Status go_on = host::parar_se_interrompido(); !go_on) return go_on;
  tools::image_module().preload();
  web::directory_module().preload();
  _safe_print(kLine);
  _safe_print("✅ SERVIDOR WEB INICIADO COM SUCESSO!");
  _safe_print(std::string("📱 Aplicação disponível em: ") + kAppUrl);
  _safe_print(kLine);
  if (Status go_on = host::parar_se_interrompido(); !go_on) return go_on;
  if (host::WEBVIEW_AVAILABLE) {
    _safe_print("🖥️  Iniciando interface em navegador embutido...");
    // An interrupt that closed the open window ends the sequence as one
    // anywhere else does; the browser fallback's own wait ends quietly.
    if (host::iniciar_navegador_embutido() == host::WindowEnd::kInterrupted) {
      return host::interrupcao_do_console();
    }
    return {};
  }
  _safe_print("🌐 Webview não disponível - abrindo em navegador padrão...");
  host::abrir_navegador_padrao(kAppUrl);
  _safe_print("⏳ Aplicação rodando... Pressione Ctrl+C para encerrar");
  while (host::SERVIDOR_RODANDO) {
    if (Status go_on = host::pausa_interrompivel(1.0); !go_on) return go_on;
  }
  return {};
}

void sequencia_de_entrada(web::App& app) {
  try {
    try {
      if (Status ran = rodar_sequencia(app); !ran) {
        _safe_print("");
        _safe_print("⏹️  Encerrando aplicação...");
      }
    } catch (const std::exception& e) {
      _safe_print("❌ ERRO CRÍTICO ao iniciar aplicação: " + describe_failure(e));
      _safe_print("📋 Detalhes do erro:");
      _safe_print_err("Traceback (falha mais recente por último):");
      print_trace(e);
      // An interrupt while this prompt waits goes straight to the final step.
      (void)esperar_enter_do_usuario("Erro crítico ao iniciar aplicação: " + describe_failure(e));
    }
  } catch (...) {
    // A failure inside the handler goes straight to the final step.
  }
  _safe_print("🔄 Executando limpeza final...");
  host::encerrar_aplicacao();
}

}  // namespace

int main() {
  restrict_library_search();
  tools::prepare_image_module_environment();
  std::unique_ptr<web::App> app;
  try {
    web::carregar_firebase_db_url();
    _force_utf8_console();
    _install_safe_print();
    host::instalar_tratador_de_interrupcao();

    Result<host::Folders> fixed = host::fixar_pastas();
    if (!fixed) {
      // The error's text carries the context of each step it passed.
      const Error& failure = fixed.error();
      return falha_na_inicializacao(failure.text(),
                                    [&] { _safe_print_err("  " + failure.text()); });
    }
    host::Folders& folders = *fixed;
    // One copy of the program per user session, decided before anything
    // of a run touches the work folder or the window's profile: a second
    // copy would sweep the first one's files and fail on its port.
    Result<InstanceLock> instance = take_instance_lock(folders.runtime_dir);
    if (instance && *instance == InstanceLock::kHeldElsewhere) {
      web::trazer_programa_aberto();
      finish_console();
      return 0;
    }
    host::WEBVIEW_AVAILABLE = host::decidir_webview_disponivel();
    host::set_folders(folders);
    // A packaged run serves static files only when the folder is there at
    // start; a run from source always names it.
    std::optional<fs::path> static_dir = folders.base_dir / "static";
    std::error_code ec;
    if (folders.kind == host::RunKind::kPackaged && !fs::is_directory(*static_dir, ec)) {
      static_dir.reset();
    }
    app = std::make_unique<web::App>(folders.base_dir / "templates", static_dir,
                                     random_hex_token(32));

    host::ULTIMO_ACESSO = unix_seconds_now();
    host::set_servidor_iniciado(local_now());
    host::SERVIDOR_RODANDO = false;
    host::WEBVIEW_WINDOW = false;
    host::definir_app_user_model_id();

    web::registrar_rotas(*app);
    output::set_config_path(folders.runtime_dir / "output_config.json");
  } catch (const std::exception& e) {
    return falha_na_inicializacao(describe_failure(e), [&] { print_trace(e); });
  }
  sequencia_de_entrada(*app);
}
