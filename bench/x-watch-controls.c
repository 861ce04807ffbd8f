/* Watches the main window's selected-unit controls, sampling the screen every INTERVAL_MS
 * (default 2) until it is ended (SIGINT or SIGTERM), for the application benchmark:
 *
 *   x-watch-controls WINDOW [INTERVAL_MS]
 *
 * Prints a line at the first sample and at every sample where something below changed:
 *
 *   EPOCH_US DOT ENABLED BUTTON
 *
 * DOT is the status dot's colour (RRGGBB at 55,118); ENABLED is 1 while toggle 1 is drawn
 * enabled: its label "1" has pixels of full white, which a disabled toggle draws at half opacity
 * (its tick box looks the same either way); BUTTON is a hash of the Scan Network button's pixels,
 * which differs while it reads "Scanning..." or is drawn disabled. On exit it prints
 * "samples N" to standard error. Build: cc -O2 -o x-watch-controls x-watch-controls.c -lX11 */

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static volatile sig_atomic_t stopped = 0;

static void stop(int signal_number)
{
    (void) signal_number;
    stopped = 1;
}

static int ignore_errors(Display* display, XErrorEvent* event)
{
    (void) display;
    (void) event;
    return 0;
}

/* The window's pixels in a rectangle; NULL when the window cannot be read (gone or unmapped). */
static XImage* grab(Display* display, Window window, int x, int y, unsigned width, unsigned height)
{
    return XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
}

static long long epoch_us(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long) now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        fprintf(stderr, "usage: x-watch-controls WINDOW [INTERVAL_MS]\n");
        return 2;
    }
    const Window window = (Window) strtoul(argv[1], NULL, 0);
    const long interval_ms = argc == 3 ? strtol(argv[2], NULL, 10) : 2;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
    {
        fprintf(stderr, "x-watch-controls: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    signal(SIGINT, stop);
    signal(SIGTERM, stop);

    const struct timespec pause = { interval_ms / 1000, (interval_ms % 1000) * 1000000 };
    unsigned long last_dot = 0, last_button = 0;
    int last_enabled = -1;
    long samples = 0;
    while (! stopped)
    {
        XImage* dot_image = grab(display, window, 55, 118, 1, 1);
        XImage* label_image = grab(display, window, 78, 225, 20, 20); /* toggle 1's label "1" */
        XImage* button_image = grab(display, window, 538, 65, 110, 27);
        if (dot_image != NULL && label_image != NULL && button_image != NULL)
        {
            const unsigned long dot = XGetPixel(dot_image, 0, 0) & 0xffffff;
            int enabled = 0;
            for (int y = 0; y < label_image->height; ++y)
                for (int x = 0; x < label_image->width; ++x)
                    if ((XGetPixel(label_image, x, y) & 0xffffff) == 0xffffff)
                        enabled = 1;
            uint32_t button = 2166136261u; /* FNV-1a over the pixels */
            for (int y = 0; y < button_image->height; ++y)
                for (int x = 0; x < button_image->width; ++x)
                    button = (button ^ (uint32_t) (XGetPixel(button_image, x, y) & 0xffffff)) * 16777619u;

            ++samples;
            if (samples == 1 || dot != last_dot || enabled != last_enabled || button != last_button)
            {
                printf("%lld %06lX %d %08lX\n", epoch_us(), dot, enabled, (unsigned long) button);
                fflush(stdout);
                last_dot = dot;
                last_enabled = enabled;
                last_button = button;
            }
        }
        if (dot_image != NULL)
            XDestroyImage(dot_image);
        if (label_image != NULL)
            XDestroyImage(label_image);
        if (button_image != NULL)
            XDestroyImage(button_image);
        nanosleep(&pause, NULL);
    }
    fprintf(stderr, "samples %ld\n", samples);
    XCloseDisplay(display);
    return 0;
}
