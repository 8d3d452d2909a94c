/* Starts a program and reports the milliseconds until the centre of the
 * screen turns white: the moment its web view has painted the page.
 * Usage: first_paint PROGRAM [ARGS...] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int centre_is_white(Display* d, Window root, int x, int y) {
    XImage* img = XGetImage(d, root, x, y, 4, 4, AllPlanes, ZPixmap);
    if (!img) return 0;
    int white = 1;
    for (int i = 0; i < 4 && white; i++)
        for (int j = 0; j < 4 && white; j++)
            if ((XGetPixel(img, i, j) & 0xFFFFFF) != 0xFFFFFF) white = 0;
    XDestroyImage(img);
    return white;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    Window root = DefaultRootWindow(d);
    int x = DisplayWidth(d, DefaultScreen(d)) / 2 + 100;
    int y = DisplayHeight(d, DefaultScreen(d)) / 2 + 100;
    if (centre_is_white(d, root, x, y)) {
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
        if (centre_is_white(d, root, x, y)) {
            result = now_ms() - start;
            break;
        }
        usleep(1000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    /* Let the X server forget the window before the next run. */
    while (centre_is_white(d, root, x, y)) usleep(5000);
    printf("%.1f\n", result);
    return result < 0;
}
