/*
 * Saves the downloads of a web context under a free name in the user's download folder and shows
 * how each ended in an info bar. handle_downloads builds the bar and listens on the context; a
 * download that starts gets a Transfer, which its signal handlers share from the choice of a path
 * to the closing notice. A chosen path stays reserved in a process-wide set until the file is
 * created or the download ends. The bar and its folder are shared, so a later download replaces
 * what an earlier one reported.
 */
#include "window/downloads.h"

#include <set>
#include <system_error>

namespace velmora::window {
namespace {

namespace fs = std::filesystem;

// Destinations handed out whose files WebKit has not created yet, so that two
// downloads of one name running at once do not get the same path. Touched on
// the event-loop thread only.
std::set<fs::path>& pending_destinations() {
  static std::set<fs::path> pending;
  return pending;
}

bool taken(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as taken too.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found ||
         pending_destinations().count(path) > 0;
}

// The bar above the page that reports the last download.
struct Notice {
  GtkInfoBar* bar = nullptr;
  GtkLabel* label = nullptr;
  // Set when a destination is chosen, so the button opens the folder of the download that chose
  // last.
  fs::path folder;
};

void show_notice(Notice* notice, GtkMessageType type, const std::string& text) {
  gtk_label_set_text(notice->label, text.c_str());
  gtk_info_bar_set_message_type(notice->bar, type);
  gtk_widget_show(GTK_WIDGET(notice->bar));
}

// GTK's own response ids are negative, so a positive one cannot be mistaken for the close
// button's.
constexpr int kOpenFolder = 1;

void on_notice_response(GtkInfoBar* bar, int response, gpointer data) {
  auto* notice = static_cast<Notice*>(data);
  if (response == kOpenFolder) {
    gchar* uri = g_filename_to_uri(notice->folder.c_str(), nullptr, nullptr);
    if (uri != nullptr) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(bar));
      gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri, GDK_CURRENT_TIME,
                             nullptr);
      g_free(uri);
    }
    // Opening the folder leaves the bar up; other responses, the close button's among them, hide
    // it.
    return;
  }
  gtk_widget_hide(GTK_WIDGET(bar));
}

// Per download: where it goes and whether it failed, kept on the download
// object itself so that it dies with it.
struct Transfer {
  Notice* notice;
  // Empty until on_decide_destination has run, which forget_pending relies on.
  fs::path destination;
  bool failed = false;
};

void forget_pending(Transfer* transfer) {
  if (!transfer->destination.empty()) pending_destinations().erase(transfer->destination);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  fs::path folder = download_folder();
  transfer->notice->folder = folder;
  transfer->destination = free_destination(folder, suggested != nullptr ? suggested : "");
  // Reserved before WebKit creates the file; until then the disk alone would show the name as
  // free.
  pending_destinations().insert(transfer->destination);
  gchar* uri = g_filename_to_uri(transfer->destination.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_created_destination(WebKitDownload*, const gchar*, gpointer data) {
  forget_pending(static_cast<Transfer*>(data));
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  // WebKit emits "finished" after "failed" as well; the flag keeps on_finished from announcing a
  // saved file.
  transfer->failed = true;
  forget_pending(transfer);
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    return;
  std::string name = transfer->destination.filename().string();
  show_notice(transfer->notice, GTK_MESSAGE_ERROR,
              "Não foi possível salvar o arquivo " + name + ": " + error->message);
}

void on_finished(WebKitDownload*, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  forget_pending(transfer);
  if (transfer->failed) return;
  show_notice(transfer->notice, GTK_MESSAGE_INFO,
              "Arquivo salvo em " + transfer->destination.parent_path().string() + ": " +
                  transfer->destination.filename().string());
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* transfer = new Transfer{static_cast<Notice*>(data), {}};
  // The destroy callback also releases the path of a download dropped before its other handlers
  // could.
  g_object_set_data_full(G_OBJECT(download), "velmora-transfer", transfer, [](gpointer p) {
    auto* t = static_cast<Transfer*>(p);
    forget_pending(t);
    delete t;
  });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), transfer);
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), transfer);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), transfer);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), transfer);
}

}  // namespace

fs::path download_folder() {
  const gchar* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  fs::path folder = xdg != nullptr ? fs::path(xdg) : fs::path(g_get_home_dir()) / "Downloads";
  g_mkdir_with_parents(folder.c_str(), 0755);
  return folder;
}

fs::path free_destination(const fs::path& folder, const std::string& suggested) {
  // Keeping the last component drops folders: "a/b.pdf" gives "b.pdf", while "a/" gives an empty
  // name and so "download".
  fs::path name = fs::path(suggested).filename();
  if (name.empty() || name == "." || name == "..") name = "download";
  fs::path first = folder / name;
  if (!taken(first)) return first;
  // "relatorio.pdf" numbers as "relatorio (1).pdf"; a name with no extension,
  // or a dot file, keeps the whole name as its stem.
  std::string stem = name.stem().string();
  // Only the last dot splits: "dados.tar.gz" numbers as "dados.tar (1).gz".
  std::string extension = name.extension().string();
  for (int n = 1;; ++n) {
    fs::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!taken(candidate)) return candidate;
  }
}

void handle_downloads(WebKitWebView* view, GtkBox* box) {
  auto* notice = new Notice;  // lives as long as the process: the window is made once
  GtkWidget* bar = gtk_info_bar_new_with_buttons("Abrir pasta", kOpenFolder, nullptr);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  gtk_widget_show(label);
  // Keeps the bar hidden when velmora_window_run calls gtk_widget_show_all, which also skips its
  // children; hence the label is shown by hand above.
  gtk_widget_set_no_show_all(bar, TRUE);
  notice->bar = GTK_INFO_BAR(bar);
  notice->label = GTK_LABEL(label);
  g_signal_connect(bar, "response", G_CALLBACK(on_notice_response), notice);
  gtk_box_pack_start(box, bar, FALSE, FALSE, 0);
  // The caller packs the view first, so the bar has to be moved to the front to sit above it.
  gtk_box_reorder_child(box, bar, 0);

  g_signal_connect(webkit_web_view_get_context(view), "download-started",
                   G_CALLBACK(on_download_started), notice);
}

}  // namespace velmora::window
