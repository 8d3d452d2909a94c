/* Times, from outside a program, when each of its screens is drawn: it
 * starts the program, watches the display's pixels, and compares the
 * program's window with reference pictures of the screens it shows in turn.
 * Between two screens it presses the first screen's primary button (the
 * widest run of one dark colour in its picture), as a person would.
 *
 *   screen_probe record REF... -- PROGRAM [ARGS...]
 *     Waits for each screen to settle (unchanged for SETTLE_MS) and writes its
 *     picture to the next REF file.
 *   screen_probe time REF... -- PROGRAM [ARGS...]
 *     Prints the milliseconds from the program's start to its first paint
 *     (the centre of the display turning white, as first_paint reports it) and
 *     to each screen being drawn exactly as its picture, on one line.
 *
 * A screen that is drawn the same way every time (no caret, no animation)
 * settles into the same pixels, so reaching its picture means it is drawn
 * whole: its text in its own typeface, its controls and its data. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "white_square.h"

enum { MAX_STAGES = 8, SETTLE_MS = 2000, TIMEOUT_MS = 60000, GRID = 6, PATCH = 16, MAX_PATCHES = GRID * GRID };

typedef struct {
    int x, y, w, h;       /* the window, in display coordinates */
    int press_x, press_y; /* the primary button's centre, or -1 */
    uint32_t* pixels;     /* w * h, 0xRRGGBB */
    /* Small squares of the picture's content, compared first: reading them
     * costs the display little, so polling them does not slow the program
     * being timed; the whole window is compared once they all match. */
    int patches, patch_x[MAX_PATCHES], patch_y[MAX_PATCHES];
} Picture;

static Display* display;
static Window root;
static XImage* grab;
static XShmSegmentInfo shm;

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void fail(const char* text) {
    fprintf(stderr, "screen_probe: %s\n", text);
    exit(2);
}

static int centre_is_white(void) {
    int x = DisplayWidth(display, DefaultScreen(display)) / 2 + 100;
    int y = DisplayHeight(display, DefaultScreen(display)) / 2 + 100;
    return white_square(display, root, x, y);
}

/* The program's window: the largest mapped child of the root window. */
static int find_window(int* x, int* y, int* w, int* h) {
    Window parent, unused, *children = NULL;
    unsigned int count = 0;
    int found = 0, area = 0;
    if (!XQueryTree(display, root, &unused, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
        if (a.width * a.height > area && a.width >= 200 && a.height >= 200) {
            area = a.width * a.height;
            *x = a.x, *y = a.y, *w = a.width, *h = a.height;
            found = 1;
        }
    }
    if (children) XFree(children);
    return found;
}

static void open_grab(int w, int h) {
    int screen = DefaultScreen(display);
    grab = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, NULL,
                           &shm, w, h);
    if (!grab || grab->bits_per_pixel != 32) fail("needs a 24-bit display with shared memory");
    shm.shmid = shmget(IPC_PRIVATE, (size_t)grab->bytes_per_line * h, IPC_CREAT | 0600);
    if (shm.shmid < 0) fail("no shared memory");
    shm.shmaddr = grab->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    if (!XShmAttach(display, &shm)) fail("cannot attach shared memory");
    XSync(display, False);
    shmctl(shm.shmid, IPC_RMID, NULL);
}

static void close_grab(void) {
    if (!grab) return;
    XShmDetach(display, &shm);
    XDestroyImage(grab);
    shmdt(shm.shmaddr);
    grab = NULL;
}

static const uint32_t* row(int y) { return (const uint32_t*)(grab->data + (size_t)y * grab->bytes_per_line); }

/* Reads the window's area of the display into `grab`. */
static int capture(int x, int y) { return XShmGetImage(display, root, grab, x, y, AllPlanes); }

static int same_as(const Picture* p) {
    for (int y = 0; y < p->h; y++) {
        const uint32_t* r = row(y);
        const uint32_t* q = p->pixels + (size_t)y * p->w;
        for (int x = 0; x < p->w; x++)
            if ((r[x] & 0xFFFFFF) != q[x]) return 0;
    }
    return 1;
}

static void keep(Picture* p) {
    for (int y = 0; y < p->h; y++) {
        const uint32_t* r = row(y);
        for (int x = 0; x < p->w; x++) p->pixels[(size_t)y * p->w + x] = r[x] & 0xFFFFFF;
    }
}

static int dark(uint32_t c) { return ((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40; }

/* The centre of the widest horizontal run of one dark colour: a filled
 * primary button; glyphs of text make only short runs. */
static void find_primary_button(Picture* p) {
    int best = 0, bx = -1, by = -1;
    for (int y = 0; y < p->h; y++) {
        const uint32_t* r = p->pixels + (size_t)y * p->w;
        for (int x = 0; x < p->w;) {
            int end = x + 1;
            while (end < p->w && r[end] == r[x]) end++;
            if (dark(r[x]) && end - x > best) best = end - x, bx = (x + end) / 2, by = y;
            x = end;
        }
    }
    if (best < 80) {
        p->press_x = p->press_y = -1;
        return;
    }
    /* The middle of the button's height at that column. */
    int top = by, bottom = by;
    uint32_t c = p->pixels[(size_t)by * p->w + bx];
    while (top > 0 && p->pixels[(size_t)(top - 1) * p->w + bx] == c) top--;
    while (bottom + 1 < p->h && p->pixels[(size_t)(bottom + 1) * p->w + bx] == c) bottom++;
    p->press_x = p->x + bx;
    p->press_y = p->y + (top + bottom) / 2;
}

/* In each cell of a grid over the picture, the square with the most
 * non-white pixels, if any. */
static void choose_patches(Picture* p) {
    p->patches = 0;
    for (int gy = 0; gy < GRID; gy++)
        for (int gx = 0; gx < GRID; gx++) {
            int best = 0, bx = 0, by = 0;
            for (int y = gy * p->h / GRID; y + PATCH <= (gy + 1) * p->h / GRID; y += PATCH / 2)
                for (int x = gx * p->w / GRID; x + PATCH <= (gx + 1) * p->w / GRID; x += PATCH / 2) {
                    int ink = 0;
                    for (int j = 0; j < PATCH; j++)
                        for (int i = 0; i < PATCH; i++) ink += p->pixels[(size_t)(y + j) * p->w + x + i] != 0xFFFFFF;
                    if (ink > best) best = ink, bx = x, by = y;
                }
            if (best > 0) {
                p->patch_x[p->patches] = bx;
                p->patch_y[p->patches] = by;
                p->patches++;
            }
        }
}

static int patches_match(const Picture* p) {
    for (int k = 0; k < p->patches; k++) {
        XImage* img = XGetImage(display, root, p->x + p->patch_x[k], p->y + p->patch_y[k], PATCH, PATCH, AllPlanes, ZPixmap);
        if (!img) return 0;
        int same = 1;
        for (int j = 0; j < PATCH && same; j++)
            for (int i = 0; i < PATCH && same; i++)
                same = (XGetPixel(img, i, j) & 0xFFFFFF) == p->pixels[(size_t)(p->patch_y[k] + j) * p->w + p->patch_x[k] + i];
        XDestroyImage(img);
        if (!same) return 0;
    }
    return 1;
}

static void write_picture(const char* path, const Picture* p) {
    FILE* f = fopen(path, "wb");
    if (!f) fail("cannot write a picture");
    fprintf(f, "screen_probe %d %d %d %d %d %d\n", p->x, p->y, p->w, p->h, p->press_x, p->press_y);
    fwrite(p->pixels, sizeof(uint32_t), (size_t)p->w * p->h, f);
    if (fclose(f) != 0) fail("cannot write a picture");
}

static void read_picture(const char* path, Picture* p) {
    FILE* f = fopen(path, "rb");
    if (!f) fail("cannot read a picture (record it first)");
    if (fscanf(f, "screen_probe %d %d %d %d %d %d", &p->x, &p->y, &p->w, &p->h, &p->press_x, &p->press_y) != 6 ||
        fgetc(f) != '\n' || p->w <= 0 || p->h <= 0)
        fail("not a picture");
    p->pixels = malloc(sizeof(uint32_t) * (size_t)p->w * p->h);
    if (!p->pixels || fread(p->pixels, sizeof(uint32_t), (size_t)p->w * p->h, f) != (size_t)p->w * p->h)
        fail("a picture is cut short");
    fclose(f);
    choose_patches(p);
}

static void move_pointer_away(void) {
    XTestFakeMotionEvent(display, -1, 0, 0, 0);
    XFlush(display);
}

static void press(int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    /* No hover left on whatever the press brings up. */
    move_pointer_away();
}

static pid_t start(char** argv) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    return pid;
}

static void stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    /* Let the X server forget the window before the next run. */
    while (centre_is_white()) usleep(5000);
}

/* Records: waits for the window, then for each screen to hold still. */
static int record(char** refs, int count, char** argv) {
    pid_t pid = start(argv);
    double begin = now_ms();
    Picture p = {0};
    while (!find_window(&p.x, &p.y, &p.w, &p.h) || !centre_is_white()) {
        if (now_ms() - begin > TIMEOUT_MS) fail("the window never showed");
        usleep(10000);
    }
    open_grab(p.w, p.h);
    p.pixels = calloc((size_t)p.w * p.h, sizeof(uint32_t));
    for (int i = 0; i < count; i++) {
        double still_since = now_ms();
        capture(p.x, p.y);
        keep(&p);
        while (now_ms() - still_since < SETTLE_MS) {
            if (now_ms() - begin > TIMEOUT_MS) fail("a screen never settled");
            usleep(50000);
            capture(p.x, p.y);
            if (!same_as(&p)) {
                keep(&p);
                still_since = now_ms();
            }
        }
        find_primary_button(&p);
        write_picture(refs[i], &p);
        fprintf(stderr, "%s: %dx%d at %d,%d; primary button at %d,%d\n", refs[i], p.w, p.h, p.x, p.y, p.press_x,
                p.press_y);
        if (i + 1 < count) {
            if (p.press_x < 0) fail("a screen before the last has no primary button");
            press(p.press_x, p.press_y);
        }
    }
    close_grab();
    stop(pid);
    return 0;
}

static int timed(char** refs, int count, char** argv) {
    Picture pictures[MAX_STAGES];
    for (int i = 0; i < count; i++) read_picture(refs[i], &pictures[i]);
    open_grab(pictures[0].w, pictures[0].h);
    double results[MAX_STAGES + 1];
    double begin = now_ms();
    pid_t pid = start(argv);
    int painted = 0, stage = 0, ok = 1;
    while (stage < count) {
        double t = now_ms() - begin;
        if (t > TIMEOUT_MS) {
            ok = 0;
            break;
        }
        if (!painted && centre_is_white()) {
            results[0] = t;
            painted = 1;
        }
        const Picture* p = &pictures[stage];
        if (painted && patches_match(p) && capture(p->x, p->y) && same_as(p)) {
            results[++stage] = t;
            if (stage < count) press(p->press_x, p->press_y);
            continue;
        }
        usleep(painted ? 2000 : 1000);
    }
    close_grab();
    stop(pid);
    if (!ok) {
        fprintf(stderr, "screen_probe: screen %d was never drawn as recorded\n", stage + 1);
        return 1;
    }
    for (int i = 0; i <= count; i++) printf(i ? " %.1f" : "%.1f", results[i]);
    printf("\n");
    return 0;
}

int main(int argc, char** argv) {
    int sep = 0;
    for (int i = 2; i < argc; i++)
        if (strcmp(argv[i], "--") == 0) {
            sep = i;
            break;
        }
    int count = sep - 2;
    if (argc < 5 || !sep || count < 1 || count > MAX_STAGES || sep + 1 >= argc) {
        fprintf(stderr, "usage: screen_probe record|time REF... -- PROGRAM [ARGS...]\n");
        return 2;
    }
    display = XOpenDisplay(NULL);
    if (!display) fail("no display");
    root = DefaultRootWindow(display);
    int major, minor, event, error;
    Bool pixmaps;
    if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) fail("the display has no shared-memory extension");
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) fail("the display has no XTEST extension");
    if (centre_is_white()) fail("the screen is already white");
    move_pointer_away();
    if (strcmp(argv[1], "record") == 0) return record(argv + 2, count, argv + sep + 1);
    if (strcmp(argv[1], "time") == 0) return timed(argv + 2, count, argv + sep + 1);
    fprintf(stderr, "usage: screen_probe record|time REF... -- PROGRAM [ARGS...]\n");
    return 2;
}
