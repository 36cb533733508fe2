/* x-window: what the desktop tests need of X that xdotool does not do.
 *   x-window close WINDOW     sends WM_DELETE_WINDOW, as a window manager's close button does
 *   x-window min-size WINDOW  prints the minimum size from WM_NORMAL_HINTS as "W H"
 * WINDOW is a decimal window id (as xdotool prints it). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: x-window close|min-size WINDOW\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x-window: cannot open the display\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[2], NULL, 10);
    int status = 0;
    if (strcmp(argv[1], "close") == 0) {
        XEvent event;
        memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        if (!XSendEvent(display, window, False, NoEventMask, &event)) status = 1;
        XSync(display, False);
    } else if (strcmp(argv[1], "min-size") == 0) {
        XSizeHints hints;
        long supplied = 0;
        if (!XGetWMNormalHints(display, window, &hints, &supplied) || !(hints.flags & PMinSize)) {
            fprintf(stderr, "x-window: no minimum size in WM_NORMAL_HINTS\n");
            status = 1;
        } else {
            printf("%d %d\n", hints.min_width, hints.min_height);
        }
    } else {
        fprintf(stderr, "x-window: unknown command %s\n", argv[1]);
        status = 2;
    }
    XCloseDisplay(display);
    return status;
}
