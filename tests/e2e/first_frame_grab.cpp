// Starts a program and keeps the first frame its window shows: the window's screen area is read as often as the
// X server answers, from its mapping until any of it differs from what the screen showed before. Qt's windows
// have no background of their own, so until the program's first drawing reaches the server they show what
// lies beneath.
//   first_frame_grab OUT.ppm PROGRAM [ARGS...]
// Prints "painted X Y W H" once OUT.ppm is written, then keeps the program running until its own standard
// input closes; then ends it. Exits non-zero when the program ends or paints nothing within 30 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;  // windows come and go between a query and the next request
}

// 0xRRGGBB per pixel, rows top-down.
std::vector<std::uint32_t> Pixels(Display* display, Rect r)
{
    std::vector<std::uint32_t> out;
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.reserve(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return out;
}

long PidOf(Display* display, Window w, Atom pidAtom)
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
            Success &&
        data && items == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

// The viewable window of the process among the top-level windows and their children (a window manager's frame).
std::optional<Rect> WindowOf(Display* display, Window parent, pid_t pid, Atom pidAtom, int depth)
{
    Window rootReturn, parentReturn, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count))
        return {};
    std::optional<Rect> found;
    for (unsigned i = count; i-- > 0 && !found;) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable || a.width < 2)
            continue;
        if (PidOf(display, children[i], pidAtom) == pid) {
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(display, children[i], DefaultRootWindow(display), 0, 0, &x, &y, &child);
            found = Rect{x, y, a.width, a.height};
        } else if (depth < 1) {
            found = WindowOf(display, children[i], pid, pidAtom, depth + 1);
        }
    }
    if (children)
        XFree(children);
    return found;
}

bool WritePpm(const std::string& path, const std::vector<std::uint32_t>& pixels, Rect r)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fprintf(out, "P6\n%d %d\n255\n", r.width, r.height);
    for (std::uint32_t p : pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, out);
    }
    return std::fclose(out) == 0;
}

pid_t child = 0;

[[noreturn]] void Fail(const char* message)
{
    std::fprintf(stderr, "first_frame_grab: %s\n", message);
    if (child > 0)
        kill(child, SIGKILL);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        Fail("usage: first_frame_grab OUT.ppm PROGRAM [ARGS...]");
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("cannot open the X display");
    XSetErrorHandler(IgnoreXErrors);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    const Rect screen{0, 0, screenWidth, screenHeight};
    const std::vector<std::uint32_t> before = Pixels(display, screen);

    child = fork();
    if (child < 0)
        Fail("fork failed");
    if (child == 0) {
        // The program's input is not ours: ours tells when to end it.
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        execv(argv[2], argv + 2);
        std::perror("first_frame_grab: exec");
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::optional<Rect> window;
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline)
            Fail("no painted window within 30 s");
        if (waitpid(child, nullptr, WNOHANG) == child) {
            child = 0;
            Fail("the program ended before painting its window");
        }
        window = WindowOf(display, DefaultRootWindow(display), child, pidAtom, 0);
        if (!window) {
            usleep(200);  // leaves the processor to the program starting
            continue;
        }
        // Clipped to the screen, where the window is read.
        Rect r = *window;
        r.width = std::min(r.x + r.width, screenWidth) - std::max(r.x, 0);
        r.height = std::min(r.y + r.height, screenHeight) - std::max(r.y, 0);
        r.x = std::max(r.x, 0);
        r.y = std::max(r.y, 0);
        if (r.width < 1 || r.height < 1)
            continue;
        const std::vector<std::uint32_t> now = Pixels(display, r);
        if (now.size() != static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height))
            continue;
        bool changed = false;
        for (int y = 0; y < r.height && !changed; ++y)
            for (int x = 0; x < r.width && !changed; ++x)
                changed = now[static_cast<std::size_t>(y) * r.width + x] !=
                          before[static_cast<std::size_t>(r.y + y) * screenWidth + (r.x + x)];
        if (!changed)
            continue;
        if (!WritePpm(argv[1], now, r))
            Fail("cannot write the frame");
        std::printf("painted %d %d %d %d\n", r.x, r.y, r.width, r.height);
        std::fflush(stdout);
        break;
    }

    // Until the caller closes our input or the program ends by itself.
    for (;;) {
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 100) > 0) {
            char buffer[64];
            if (read(0, buffer, sizeof buffer) <= 0)
                break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child)
            return 0;
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
