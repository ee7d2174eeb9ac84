/* The desktop window: one top-level window that shows the program's pages.
 *
 * On Linux a module of its own (GTK + WebKitGTK), built as a shared library so
 * that the program has no link-time dependency on the toolkit; the program
 * loads it at run time and looks up these functions by name. A plain C
 * interface keeps that look-up simple. On Windows the same functions are code
 * of the program itself: the window is Microsoft Edge's or Google Chrome's
 * application mode, a browser process of the window's own (app_window_win32.cpp).
 *
 * Every function that can fail returns 0 on success and -1 on failure, writing
 * a description (UTF-8, Portuguese, NUL-terminated, cut to `error_size`) into
 * `error` when it is not NULL.
 *
 * Threads: velmora_window_init, velmora_window_create and velmora_window_run
 * must all be called on one thread, the one that runs the event loop.
 * velmora_window_close may be called from any thread at any time.
 */
#ifndef VELMORA_WINDOW_H_
#define VELMORA_WINDOW_H_

#if defined(_WIN32)
/* Linked into the program: nothing to export. */
#define VELMORA_WINDOW_EXPORT
#else
#define VELMORA_WINDOW_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a function below changes its meaning. */
#define VELMORA_WINDOW_API_VERSION 3

VELMORA_WINDOW_EXPORT int velmora_window_api_version(void);

/* Opens the display. Fails when no display can be opened; on Windows, when
 * neither Microsoft Edge nor Google Chrome is registered, or the window's
 * profile folder cannot be made. Later calls repeat the first call's result. */
VELMORA_WINDOW_EXPORT int velmora_window_init(char* error, int error_size);

/* Creates the window (resizable, not yet shown) loading `url`, with the size
 * and the minimum size given. Fails when init has not succeeded or a window
 * exists already. On Windows the browser titles the window with the page's
 * own title and keeps no minimum size. */
VELMORA_WINDOW_EXPORT int velmora_window_create(const char* title, const char* url, int width,
                                                int height, int min_width, int min_height,
                                                char* error, int error_size);

/* Called once by velmora_window_run, on its thread, as soon as the window is
 * on screen, with the platform's handle of it (the HWND on Windows, the
 * GtkWindow on Linux) and the `context` given to the run. */
typedef void (*velmora_window_shown_fn)(void* native_window, void* context);

/* Shows the window and runs the event loop on the calling thread until the
 * window is closed. With `icon_path` (may be NULL) the window takes that icon
 * file first; when the file cannot be used as an icon the call fails before
 * anything is shown, and the window stays ready for another run. `shown` (may
 * be NULL) hears when the window is on screen. Fails too when there is no
 * window (never created, or already closed), and on Windows when the browser
 * cannot be started or ends before it shows a window. Developer tools are
 * off. Downloads started by the page are saved into the user's download
 * folder under the suggested name, never over an existing file: on Linux the
 * window tells the user where the file went, on Windows the browser does. */
VELMORA_WINDOW_EXPORT int velmora_window_run(const char* icon_path, velmora_window_shown_fn shown,
                                             void* context, char* error, int error_size);

/* Asks the window to close, which makes velmora_window_run return. Safe from
 * any thread; asked before the window exists or runs, the next run returns at
 * once. On Windows it returns once the browser has ended: after the browser's
 * windows were asked to close and a short wait, the browser is ended. */
VELMORA_WINDOW_EXPORT void velmora_window_close(void);

/* Brings the window to the front of the desktop (restored when minimized),
 * as when the program is started again while it runs. Safe from any thread;
 * does nothing when no window is running. */
VELMORA_WINDOW_EXPORT void velmora_window_present(void);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_WINDOW_H_ */
