/* Asks an X window to close the way a window manager's close button does: by sending it the
 * WM_DELETE_WINDOW client message.
 *   x-close-window WINDOW-ID
 *   x-close-window --intern-atoms
 * A bare X server without a window manager has no WM_PROTOCOLS atoms, and a client that only looks
 * them up (as JUCE does) then never listens for the close request; --intern-atoms creates them,
 * as a window manager would, before the client starts. The X server must run with -noreset. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: x-close-window WINDOW-ID | --intern-atoms\n");
        return 2;
    }

    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
    {
        fprintf(stderr, "x-close-window: cannot open display\n");
        return 1;
    }

    if (strcmp(argv[1], "--intern-atoms") == 0)
    {
        XInternAtom(display, "WM_PROTOCOLS", False);
        XInternAtom(display, "WM_DELETE_WINDOW", False);
        XInternAtom(display, "WM_TAKE_FOCUS", False);
        XSync(display, False);
        XCloseDisplay(display);
        return 0;
    }

    const Window window = (Window) strtoul(argv[1], NULL, 0);
    XEvent event = { 0 };
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0 ? 0 : 1;
}
