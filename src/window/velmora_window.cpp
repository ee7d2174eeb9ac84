#include "window/velmora_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "window/downloads.h"
#include "window/window_error.h"

namespace {

using velmora::window::fail;

// The one window. Touched only on the event-loop thread; other threads reach it
// through the idle callback of velmora_window_close.
GtkWindow* g_window = nullptr;
int g_init_result = -1;
bool g_init_done = false;
std::string g_init_error;
// Raised by velmora_window_close from any thread.
gint g_close_requested = 0;

gboolean close_on_loop(gpointer) {
  if (g_window != nullptr) gtk_window_close(g_window);
  return G_SOURCE_REMOVE;
}

gboolean present_on_loop(gpointer) {
  if (g_window != nullptr) gtk_window_present(g_window);
  return G_SOURCE_REMOVE;
}

void on_destroy(GtkWidget*, gpointer) {
  g_window = nullptr;
  if (gtk_main_level() > 0) gtk_main_quit();
}

// A response that the page hands over as a download interrupts the page load
// that asked for it; that is how a download starts, not a failure to show.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
  return g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

// The pages are the program's own and have nothing to show in a second window:
// a link meant for a new window opens in this one.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  webkit_web_view_load_request(view, request);
  return nullptr;
}

}  // namespace

extern "C" {

int velmora_window_api_version(void) { return VELMORA_WINDOW_API_VERSION; }

int velmora_window_init(char* error, int error_size) {
  if (!g_init_done) {
    g_init_done = true;
    // The X11 class of the window; the desktop entry matches it.
    g_set_prgname("velmora");
    if (gtk_init_check(nullptr, nullptr)) {
      g_init_result = 0;
    } else {
      g_init_error = "não foi possível abrir a tela (DISPLAY)";
    }
  }
  if (g_init_result != 0) return fail(error, error_size, g_init_error);
  return 0;
}

int velmora_window_create(const char* title, const char* url, int width, int height, int min_width,
                          int min_height, char* error, int error_size) {
  if (g_init_result != 0) return fail(error, error_size, "a tela não foi iniciada");
  if (g_window != nullptr) return fail(error, error_size, "a janela já existe");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  GdkGeometry hints{};
  hints.min_width = min_width;
  hints.min_height = min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", FALSE, nullptr);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  velmora::window::handle_downloads(WEBKIT_WEB_VIEW(view), GTK_BOX(box));
  gtk_container_add(GTK_CONTAINER(window), box);

  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  g_window = GTK_WINDOW(window);
  return 0;
}

int velmora_window_run(const char* icon_path, velmora_window_shown_fn shown, void* context,
                       char* error, int error_size) {
  if (g_window == nullptr) return fail(error, error_size, "a janela não existe");
  if (icon_path != nullptr) {
    GError* icon_error = nullptr;
    if (!gtk_window_set_icon_from_file(g_window, icon_path, &icon_error)) {
      std::string text = icon_error != nullptr ? icon_error->message : "ícone inválido";
      g_clear_error(&icon_error);
      return fail(error, error_size, text);
    }
  }
  if (g_atomic_int_get(&g_close_requested)) {
    gtk_widget_destroy(GTK_WIDGET(g_window));
    return 0;
  }
  gtk_widget_show_all(GTK_WIDGET(g_window));
  if (shown != nullptr) shown(g_window, context);
  gtk_main();
  return 0;
}

void velmora_window_close(void) {
  g_atomic_int_set(&g_close_requested, 1);
  g_idle_add(close_on_loop, nullptr);
}

void velmora_window_present(void) { g_idle_add(present_on_loop, nullptr); }

}  // extern "C"
