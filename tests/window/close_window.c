/* Closes every top-level window of the given title the way a window manager
 * does when the user clicks its close button: a WM_DELETE_WINDOW message.
 * The test display runs no window manager, and xdotool here cannot send it.
 *
 *   close_window TITLE     exit 0 when at least one window was asked, else 1
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static int has_title(Display* display, Window window, const char* title) {
  XTextProperty property;
  int found = 0;
  if (XGetWMName(display, window, &property) && property.value != NULL) {
    found = strcmp((const char*)property.value, title) == 0;
    XFree(property.value);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "uso: %s TITULO\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "sem tela\n");
    return 2;
  }
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window root_return, parent_return, *children = NULL;
  unsigned int count = 0;
  int asked = 0;
  XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count);
  for (unsigned int i = 0; i < count; ++i) {
    if (!has_title(display, children[i], argv[1])) continue;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = children[i];
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)delete_window;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, children[i], False, NoEventMask, &event);
    asked = 1;
  }
  if (children != NULL) XFree(children);
  XCloseDisplay(display);
  return asked ? 0 : 1;
}
