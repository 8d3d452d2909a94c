/* Starts a program and reports the milliseconds until the centre of the
 * screen turns white: the moment its web view has painted the page.
 * Usage: first_paint PROGRAM [ARGS...] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

#include "white_square.h"

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}


int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: first_paint PROGRAM [ARGS...]\n");
        return 2;
    }
    /* Right after a program has gone away the display has, now and then,
     * refused the next client; it takes one a moment later. */
    Display* d = XOpenDisplay(NULL);
    for (int attempt = 0; !d && attempt < 50; ++attempt) {
        if (attempt == 0) fprintf(stderr, "first_paint: the display refused a connection (%s); trying again\n", strerror(errno));
        usleep(100 * 1000);
        d = XOpenDisplay(NULL);
    }
    if (!d) {
        fprintf(stderr, "first_paint: cannot open the display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    int x = DisplayWidth(d, DefaultScreen(d)) / 2 + 100;
    int y = DisplayHeight(d, DefaultScreen(d)) / 2 + 100;
    if (white_square(d, root, x, y)) {
        fprintf(stderr, "the screen is already white\n");
        return 2;
    }
    double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", 1);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double result = -1;
    while (now_ms() - start < 30000) {
        if (white_square(d, root, x, y)) {
            result = now_ms() - start;
            break;
        }
        usleep(1000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    /* Let the X server forget the window before the next run. */
    while (white_square(d, root, x, y)) usleep(5000);
    printf("%.1f\n", result);
    return result < 0;
}
