// Watches programs from the X server: start-up to the first painted window, and the cost of an idle window.
// It reads pixels the way any screenshot tool does, so the programs measured need no hooks of their own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Pixels, with the right and bottom edges exclusive. Screen::windowOf returns screen coordinates;
// Program::detail counts from the window's corner.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// argv[0] is the path given to execv, so it is not looked up in PATH. An empty argv means the
// program was not named on the command line.
struct Program {
    std::string label;
    std::vector<std::string> argv;
    std::optional<Rect> detail;  // in window coordinates: must show a picture, not one colour
    std::vector<std::string> env;  // NAME=VALUE added to the program's environment
};

struct Options {
    std::string mode;
    int runs = 15;
    int seconds = 60;
    std::string json;
    std::string logDir = "/tmp";
    int pollMicroseconds = 1000;
    std::vector<int> cpus;   // the CPUs every program started may run on; empty: the probe's own
    int lingerMs = 0;        // how long a started window stays after its first frame, in its CPU time
    Program product{"varo-post", {}, {}, {}};
    std::vector<Program> references;  // each measured beside the product, in the same run
};

// Declared ahead because Fail ends through it, while its body needs the list of running programs
// defined further down.
[[noreturn]] void StopAllAndExit(int);

// Kills the programs still listed in running and leaves with status 1. It never returns, so
// callers carry on without a check of their own.
[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "startup_probe: %s\n", message.c_str());
    StopAllAndExit(0);
}

// Xlib's default handler ends the process on an error such as BadWindow. With this one, calls like
// XGetWindowAttributes and XGetImage just return 0 or null, which search and pixels test for.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;  // windows come and go between a query and the next request
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One connection to the X server, used to find a process's window and to read pixels off the root.
// The screen size is read once, so the display must keep its size during a run.
class Screen {
public:
    Screen()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            Fail("cannot open the X display (is DISPLAY set?)");
        XSetErrorHandler(IgnoreXErrors);
        root_ = DefaultRootWindow(display_);
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        height_ = DisplayHeight(display_, DefaultScreen(display_));
        // False lets the server create the atom if no client has used it yet, so pidAtom_ is valid
        // even before any window carries the property.
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        // Windows appearing are announced, so the tree is searched only when something changed.
        XSelectInput(display_, root_, SubstructureNotifyMask);
    }

    // True when windows were created, mapped, moved or reparented since the last call; sends no request.
    bool treeChanged() const
    {
        bool changed = false;
        // The whole queue is drained, so a burst of events leads to one search rather than one
        // each. The event type is not looked at: any event is reason enough to search again.
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            changed = true;
        }
        return changed;
    }
    ~Screen() { XCloseDisplay(display_); }

    // 0xRRGGBB per pixel, rows top-down; empty when the area is off the screen.
    std::vector<std::uint32_t> pixels(Rect r) const
    {
        // Reading from the root gives what the screen shows there, including other windows on top.
        // An area reaching past the screen's edge makes the request fail, which is why search
        // hands out clipped rectangles.
        XImage* image = XGetImage(display_, root_, r.x, r.y, static_cast<unsigned>(r.width),
                                  static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
        std::vector<std::uint32_t> out;
        if (!image)
            return out;
        out.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
        // 32-bit little-endian pixels are read straight from memory, which spares a call to
        // XGetPixel for each pixel of a full-screen grab; other layouts take the slower way.
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = 0; y < r.height; ++y) {
            // Rows can be padded, so the step from one to the next is bytes_per_line and not the
            // width times the pixel size.
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line);
            // The mask drops the top byte, which holds no colour and would otherwise make equal
            // pixels compare as different.
            for (int x = 0; x < r.width; ++x)
                out[static_cast<std::size_t>(y) * r.width + x] =
                    (direct ? row[x] : static_cast<std::uint32_t>(XGetPixel(image, x, y))) & 0xFFFFFFu;
        }
        XDestroyImage(image);
        return out;
    }

    Rect whole() const { return {0, 0, width_, height_}; }

    // The viewable top-level window of the process (or the window-manager frame holding it), clipped to the screen.
    std::optional<Rect> windowOf(pid_t pid) const { return search(root_, pid, 0); }

private:
    // Goes one level below the root's children at most: depth 0 sees top-level windows, depth 1
    // those inside a frame. The rectangle is that of the window bearing the process id, even when
    // it sits in a frame.
    std::optional<Rect> search(Window parent, pid_t pid, int depth) const
    {
        Window rootReturn, parentReturn, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count))
            return {};
        std::optional<Rect> found;
        // XQueryTree lists children from bottom to top, so counting down tries the topmost first.
        // With a count of 3, i takes the values 2, 1, 0.
        for (unsigned i = count; i-- > 0 && !found;) {
            XWindowAttributes a;
            // A window destroyed since the query fails here and is passed over, as are unmapped
            // ones and those only one pixel wide.
            if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable || a.width < 2)
                continue;
            if (pidOf(children[i]) == pid) {
                int x = 0, y = 0;
                Window child;
                // The attributes give a position relative to the parent, which may be a frame.
                // Translating the window's own origin to the root gives the screen position that
                // pixels needs.
                XTranslateCoordinates(display_, children[i], root_, 0, 0, &x, &y, &child);
                // A window wholly off the screen clips to nothing, so found stays empty and the
                // loop tries the next sibling.
                found = clip({x, y, a.width, a.height});
            } else if (depth < 1) {
                found = search(children[i], pid, depth + 1);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    // Gives -1 when the property is absent or has another shape. That equals no process id, so
    // such a window never matches.
    long pidOf(Window w) const
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        long pid = -1;
        // Xlib returns format-32 data as an array of long, even where long has 64 bits, hence the
        // cast below. The type is not restricted; the item count and format are what is checked.
        if (XGetWindowProperty(display_, w, pidAtom_, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success && data && items == 1 && format == 32)
            pid = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return pid;
    }

    // Keeps the part on the screen: x = -10 with width 100 becomes x = 0 with width 90. XGetImage
    // needs this, and so does LooksPainted, which uses the rectangle to index a full-screen grab.
    std::optional<Rect> clip(Rect r) const
    {
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.width, width_), y1 = std::min(r.y + r.height, height_);
        if (x1 - x0 < 1 || y1 - y0 < 1)
            return {};
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }

    Display* display_;
    Window root_;
    int width_, height_;
    Atom pidAtom_;
};

// Every program started and not yet stopped, so an interrupted probe leaves none behind.
std::vector<pid_t> running;

// Serves as signal handler and as the end of Fail; the int is there for the handler's signature
// and is ignored. _exit skips destructors and exit handlers, which must not run inside a signal
// handler.
[[noreturn]] void StopAllAndExit(int)
{
    for (pid_t pid : running)
        kill(pid, SIGKILL);
    _exit(1);
}

// Starts the program with its own arguments followed by extra, appends its output to the log and
// lists it in running until Stop. A failed execv is not reported here: the child leaves with 127,
// and WaitUntilPainted sees that as an early exit.
pid_t Launch(const Program& program, const std::vector<std::string>& extra, const std::string& log,
             const std::vector<int>& cpus)
{
    std::vector<std::string> args = program.argv;
    args.insert(args.end(), extra.begin(), extra.end());
    // execv takes writable pointers and a null at the end. These point into the strings of args,
    // which therefore must not change or go away before the call.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        // Set in the child, so the probe keeps its own CPUs. The affinity survives execv and
        // passes to the threads and processes the program creates.
        if (!cpus.empty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (const int cpu : cpus)
                CPU_SET(cpu, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) {
                std::fprintf(stderr, "cannot run %s on the CPUs asked for\n", argv[0]);
                _exit(127);
            }
        }
        for (const std::string& setting : program.env) {
            // Split at the first equals sign, so the value may contain more of them: A=b=c sets A
            // to b=c. Parse has refused settings without a name or a sign.
            const std::size_t equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // If the log cannot be opened, the program still runs and writes to the probe's own
        // output.
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit leaves without flushing the stdio buffers
        // inherited from the parent, whose content would otherwise be printed twice.
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        _exit(127);
    }
    running.push_back(pid);
    return pid;
}

// Ends the program as a desktop's logout would and returns the CPU time it took over its whole life, every thread
// counted (user and system).
double Stop(pid_t pid)
{
    // Taken off the list before it is reaped: after the wait its number may go to another process,
    // which StopAllAndExit must not kill.
    running.erase(std::remove(running.begin(), running.end(), pid), running.end());
    kill(pid, SIGTERM);
    rusage usage{};
    // For example, 1.25 s of user time and 0.05 s of system time give 1300 ms.
    const auto ms = [&] {
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    };
    // About two seconds are allowed for leaving on SIGTERM. SIGKILL cannot be ignored, so the
    // blocking wait after it ends, and usage is filled on either path.
    for (int i = 0; i < 200; ++i) {
        if (wait4(pid, nullptr, WNOHANG, &usage) == pid)
            return ms();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    wait4(pid, nullptr, 0, &usage);
    return ms();
}

// Both count from the moment just before the launch and mark when the polling loop noticed the
// event, so the poll interval limits how fine they are.
struct Painted {
    double mappedMs = 0;
    double paintedMs = 0;
};

// Painted: most of the window differs from what the screen showed there before, and the detail area holds a picture.
bool LooksPainted(const std::vector<std::uint32_t>& now, const std::vector<std::uint32_t>& before, Rect screen, Rect r,
                  const std::optional<Rect>& detail)
{
    // A failed grab comes back empty. It counts as not painted, and the caller polls again.
    if (now.size() != static_cast<std::size_t>(r.width) * r.height)
        return false;
    std::size_t changed = 0;
    // now is indexed from the window's corner, before from the screen's: for a window at (100, 50)
    // on a screen 1920 wide, the first pixel is compared with before[50 * 1920 + 100], which is
    // before[96100].
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            changed += now[static_cast<std::size_t>(y) * r.width + x] !=
                       before[static_cast<std::size_t>(r.y + y) * screen.width + (r.x + x)];
    // Exactly half is enough: of 10 pixels, 5 changed ones pass and 4 do not.
    if (changed * 2 < now.size())
        return false;
    if (!detail)
        return true;
    // Sixteen different colours count as a picture, and the scan stops as soon as they are found.
    // The loops end at the window's edge, so a detail reaching past it is judged by the part
    // inside.
    std::unordered_set<std::uint32_t> colours;
    for (int y = detail->y; y < std::min(detail->y + detail->height, r.height); ++y)
        for (int x = detail->x; x < std::min(detail->x + detail->width, r.width); ++x) {
            colours.insert(now[static_cast<std::size_t>(y) * r.width + x]);
            if (colours.size() >= 16)
                return true;
        }
    return false;
}

// before must be a grab of the whole screen taken ahead of the launch. An early exit or 30 s
// without a painted window ends the whole probe, so a returned result is complete.
Painted WaitUntilPainted(const Screen& screen, pid_t pid, Clock::time_point start,
                         const std::vector<std::uint32_t>& before, const Program& program, int pollMicroseconds)
{
    Painted result;
    std::optional<Rect> window;
    const auto deadline = start + std::chrono::seconds(30);
    // The clock's epoch lies well over 50 ms back, so the first pass searches at once.
    auto searched = Clock::time_point();
    while (Clock::now() < deadline) {
        // WNOHANG makes this a check and not a wait. The launched process itself must stay alive
        // and own the window; a launcher that forks and exits counts as a failure.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            Fail(program.label + " exited before painting its window");
        // Until the window shows, the server is asked only after a change, or now and then in case one was missed.
        const bool search = screen.treeChanged() || window || Clock::now() - searched > std::chrono::milliseconds(50);
        std::optional<Rect> found;
        // Once the window is known it is looked up on each pass, since painting sends the probe no
        // event and the window may have moved or grown.
        if (search) {
            found = screen.windowOf(pid);
            searched = Clock::now();
        }
        if (found) {
            // Only the first sighting sets the mapped time; later passes just refresh the
            // rectangle.
            if (!window)
                result.mappedMs = Ms(Clock::now() - start);
            window = found;
            if (LooksPainted(screen.pixels(*window), before, screen.whole(), *window, program.detail)) {
                result.paintedMs = Ms(Clock::now() - start);
                return result;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pollMicroseconds));
    }
    // Stop lets this program leave on SIGTERM and takes it off the list, before Fail kills what
    // else is running, such as the other programs of an idle run.
    Stop(pid);
    Fail(program.label + " showed no painted window within 30 s");
}

// A window left on the screen would end up in the next baseline grab and hide the change the next
// program makes. The wait gives up quietly after about a second.
void WaitUntilGone(const Screen& screen, pid_t pid)
{
    for (int i = 0; i < 200 && screen.windowOf(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Works on a copy, so the caller's values stay in run order for the JSON. An even count averages
// the middle two: 1, 2, 4, 10 gives 3. No values give 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + items[i];
    return out;
}

// Numbers keep the stream's default six significant digits: 1234.5678 is written as 1234.57.
std::string JsonList(const std::vector<double>& v)
{
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < v.size(); ++i)
        out << (i ? ", " : "") << v[i];
    return out.str() + ']';
}

void WriteJson(const std::string& path, const std::string& text)
{
    if (path.empty())
        return;
    std::ofstream out(path);
    out << text;
    // One check covers both the open and the write, since a stream that failed to open stays
    // failed.
    if (!out)
        Fail("cannot write " + path);
}

// fields is ready-made JSON, pairs without braces. The label goes in as it stands, so it must hold
// no quotes or backslashes.
std::string ProgramJson(const std::string& label, const std::string& fields)
{
    return "{\"label\": \"" + label + "\", " + fields + "}";
}

// Each round starts every program once, so a slow drift in the machine's load falls on all of
// them. With two references and 15 runs that makes 48 launches, 45 of them recorded.
void StartupMode(const Options& o)
{
    const Screen screen;
    // The three vectors grow together, one value per recorded run. The pointer leads into the
    // options, which outlive the series.
    struct Series {
        const Program* program;
        std::vector<double> mapped, painted, cpu;
    };
    std::vector<Series> series;
    for (const Program& r : o.references)
        series.push_back({&r, {}, {}, {}});
    series.push_back({&o.product, {}, {}, {}});
    // One unrecorded run each fills the page cache and the font caches; then they take turns.
    for (int run = -1; run < o.runs; ++run) {
        for (Series& s : series) {
            const std::vector<std::uint32_t> before = screen.pixels(screen.whole());
            // Read after the grab, so the time that takes is not charged to the program.
            const auto start = Clock::now();
            const pid_t pid = Launch(*s.program, {}, o.logDir + "/startup.log", o.cpus);
            const Painted p = WaitUntilPainted(screen, pid, start, before, *s.program, o.pollMicroseconds);
            // CPU time spent during this pause is part of the figure Stop returns; the mapped and
            // painted times are already fixed.
            if (o.lingerMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(o.lingerMs));
            const double cpu = Stop(pid);
            WaitUntilGone(screen, pid);
            if (run >= 0) {
                s.mapped.push_back(p.mappedMs);
                s.painted.push_back(p.paintedMs);
                s.cpu.push_back(cpu);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::vector<std::string> references;
    std::string product;
    for (const Series& s : series) {
        std::printf("%-14s first painted: median %.1f ms (min %.1f, max %.1f); mapped: median %.1f ms; CPU %.1f ms\n",
                    s.program->label.c_str(), Median(s.painted), *std::min_element(s.painted.begin(), s.painted.end()),
                    *std::max_element(s.painted.begin(), s.painted.end()), Median(s.mapped), Median(s.cpu));
        std::ostringstream fields;
        fields << "\"painted_ms\": " << JsonList(s.painted) << ", \"mapped_ms\": " << JsonList(s.mapped)
               << ", \"cpu_ms\": " << JsonList(s.cpu) << ", \"median_painted_ms\": " << Median(s.painted)
               << ", \"median_mapped_ms\": " << Median(s.mapped) << ", \"median_cpu_ms\": " << Median(s.cpu);
        // Compared by address, because two programs may carry the same label.
        if (s.program == &o.product)
            product = ProgramJson(s.program->label, fields.str());
        else
            references.push_back(ProgramJson(s.program->label, fields.str()));
    }
    std::string cpus;
    for (const int cpu : o.cpus)
        cpus += (cpus.empty() ? "" : ",") + std::to_string(cpu);
    WriteJson(o.json, "{\n  \"cpus\": \"" + cpus + "\", \"linger_ms\": " + std::to_string(o.lingerMs) +
                          ",\n  \"product\": " + product + ",\n  \"references\": [" + Joined(references) + "]\n}\n");
}

// CPU times and switches are running totals, so a cost is the difference of two snapshots. The
// memory figures are levels and are reported from the last snapshot alone.
struct ProcessCost {
    double cpuMs = 0;         // utime + stime, all threads, at clock-tick resolution
    double cpuPreciseMs = 0;  // the scheduler's nanosecond run time of the threads alive now
    long switches = 0;        // context switches of those threads: roughly the wake-ups
    long rssKb = 0, hwmKb = 0;
};

ProcessCost CostOf(pid_t pid)
{
    ProcessCost cost;
    const std::string base = "/proc/" + std::to_string(pid);
    {
        std::ifstream in(base + "/stat");
        // The name may itself contain spaces and parentheses, so counting starts behind the last
        // closing one. The first word there is field 3, which is where i begins.
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Fields after the parenthesised name; utime and stime are the 14th and 15th of the line.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                utime = std::stoull(field);
            if (i == 15)
                stime = std::stoull(field);
        }
        // At 100 ticks a second, 7 ticks give 70 ms. Steps of 10 ms are coarse for an idle
        // program, hence the second figure from the scheduler.
        cost.cpuMs = static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            cost.rssKb = std::stol(line.substr(6));
        else if (line.rfind("VmHWM:", 0) == 0)
            cost.hwmKb = std::stol(line.substr(6));
    }
    // One entry per thread. Unlike the totals in stat, these sums lose what a thread had used once
    // it ends, so a thread ending between two snapshots lowers the difference.
    if (DIR* tasks = opendir((base + "/task").c_str())) {
        while (dirent* t = readdir(tasks)) {
            if (t->d_name[0] == '.')
                continue;
            const std::string task = base + "/task/" + t->d_name;
            std::ifstream sched(task + "/schedstat");
            double ns = 0;
            if (sched >> ns)
                cost.cpuPreciseMs += ns / 1e6;
            // The search matches both the voluntary and the nonvoluntary line, so the sum holds
            // the two together.
            std::ifstream taskStatus(task + "/status");
            for (std::string line; std::getline(taskStatus, line);)
                if (line.find("ctxt_switches:") != std::string::npos)
                    cost.switches += std::stol(line.substr(line.find(':') + 1));
        }
        closedir(tasks);
    }
    return cost;
}

// All programs run side by side and are measured over the same span, so they meet the same
// conditions.
void IdleMode(const Options& o)
{
    const Screen screen;
    struct Idle {
        const Program* program;
        std::vector<std::string> extra;
        pid_t pid = 0;
        ProcessCost begin, end;
    };
    // The references sit in the screen's top corners, clear of the centred product and of each other.
    if (o.references.size() > 2)
        Fail("idle takes at most two references");
    std::vector<Idle> idle;
    // Each reference gets its x and y as two extra arguments and has to understand them. On a
    // screen 1920 wide the first gets 0 0 and the second 1528 0.
    for (std::size_t k = 0; k < o.references.size(); ++k)
        idle.push_back({&o.references[k], {std::to_string(k ? screen.whole().width - 392 : 0), "0"}, 0, {}, {}});
    idle.push_back({&o.product, {}, 0, {}, {}});
    // Each window is painted before the next program's grab, so the earlier ones belong to its
    // baseline and do not count as change.
    for (Idle& i : idle) {
        const std::vector<std::uint32_t> before = screen.pixels(screen.whole());
        const auto start = Clock::now();
        i.pid = Launch(*i.program, i.extra, o.logDir + "/idle.log", o.cpus);
        WaitUntilPainted(screen, i.pid, start, before, *i.program, o.pollMicroseconds);
    }
    // Past the first clock ticks and any lazy set-up; from here on nobody touches any window.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (Idle& i : idle)
        i.begin = CostOf(i.pid);
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    for (Idle& i : idle)
        i.end = CostOf(i.pid);
    // The returned CPU time is left unused, since it covers the whole life, start-up included.
    for (Idle& i : idle)
        Stop(i.pid);

    std::vector<std::string> references;
    std::string product;
    for (const Idle& i : idle) {
        const double cpu = i.end.cpuMs - i.begin.cpuMs;
        const double precise = i.end.cpuPreciseMs - i.begin.cpuPreciseMs;
        // 120 switches over 60 s give 2.0.
        const double wakeups = static_cast<double>(i.end.switches - i.begin.switches) / o.seconds;
        std::printf("%-14s idle %d s: CPU %.0f ms (scheduler %.1f ms), %.1f wake-ups/s, VmRSS %ld KiB, VmHWM %ld KiB\n",
                    i.program->label.c_str(), o.seconds, cpu, precise, wakeups, i.end.rssKb, i.end.hwmKb);
        std::ostringstream fields;
        fields << "\"cpu_ms\": " << cpu << ", \"cpu_sched_ms\": " << precise << ", \"wakeups_per_s\": " << wakeups
               << ", \"rss_kb\": " << i.end.rssKb << ", \"hwm_kb\": " << i.end.hwmKb;
        if (i.program == &o.product)
            product = ProgramJson(i.program->label, fields.str());
        else
            references.push_back(ProgramJson(i.program->label, fields.str()));
    }
    WriteJson(o.json, "{\n  \"seconds\": " + std::to_string(o.seconds) + ",\n  \"product\": " + product + ",\n  \"references\": [" +
                          Joined(references) + "]\n}\n");
}

// Never returns empty: text without four numbers ends the probe. The optional is there to fit
// Program::detail.
std::optional<Rect> ParseRect(const std::string& text)
{
    Rect r;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) != 4)
        Fail("a rectangle is x,y,width,height: " + text);
    return r;
}

// A program's label is its file name: the table says what each one is.
Program ProgramAt(const std::string& path)
{
    // Without a slash, rfind gives npos, and adding 1 wraps it to 0, so the whole text becomes the
    // label.
    return {path.substr(path.rfind('/') + 1), {path}, {}, {}};
}

// Flags come in pairs with their value. --detail, --label and --env apply to the program named
// last, so their order matters; the rest can stand anywhere after the mode.
Options Parse(int argc, char** argv)
{
    Options o;
    if (argc < 2)
        Fail("usage: startup_probe startup|idle --product PATH [--detail x,y,w,h] "
             "--reference PATH [--detail x,y,w,h] [--reference PATH [--detail x,y,w,h]] "
             "[--runs N] [--seconds S] [--json FILE] [--log-dir DIR] [--poll-us MICROSECONDS] [--cpus 0,1,...] "
             "[--linger-ms MS]\n"
             "  after a --product or --reference: [--label NAME] [--env NAME=VALUE]... for that program");
    o.mode = argv[1];
    // Null while that program is a reference: a pointer into references would dangle once
    // push_back moves the elements, so references.back() is used instead.
    Program* last = nullptr;  // the program a --detail belongs to
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            Fail(flag + " needs a value");
        const std::string value = argv[++i];
        if (flag == "--product") {
            o.product = ProgramAt(value);
            last = &o.product;
        } else if (flag == "--reference") {
            o.references.push_back(ProgramAt(value));
            last = nullptr;
        } else if (flag == "--detail") {
            if (!last && o.references.empty())
                Fail("--detail follows the --product or --reference it belongs to");
            (last ? *last : o.references.back()).detail = ParseRect(value);
        } else if (flag == "--label" || flag == "--env") {
            if (!last && o.references.empty())
                Fail(flag + " follows the --product or --reference it belongs to");
            Program& program = last ? *last : o.references.back();
            // The sign must be present and not come first: A= is accepted and sets an empty value,
            // =b is refused.
            if (flag == "--label")
                program.label = value;
            else if (value.find('=') == std::string::npos || value.front() == '=')
                Fail("--env takes NAME=VALUE, not " + value);
            else
                program.env.push_back(value);
        } else if (flag == "--runs")
            o.runs = std::stoi(value);
        else if (flag == "--seconds")
            o.seconds = std::stoi(value);
        else if (flag == "--json")
            o.json = value;
        else if (flag == "--log-dir")
            o.logDir = value;
        else if (flag == "--poll-us")
            o.pollMicroseconds = std::stoi(value);
        else if (flag == "--cpus") {
            std::istringstream list(value);
            for (std::string cpu; std::getline(list, cpu, ',');)
                o.cpus.push_back(std::stoi(cpu));
        } else if (flag == "--linger-ms")
            o.lingerMs = std::stoi(value);
        else
            Fail("unknown option " + flag);
    }
    if (o.product.argv.empty() || o.references.empty())
        Fail("--product and at least one --reference are needed");
    if (o.mode != "startup" && o.mode != "idle")
        Fail("the mode is startup or idle, not " + o.mode);
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    // Installed before the first launch, so an interrupt finds and kills what is running. execv
    // puts handled signals back to their default, so the programs started do not inherit this
    // handler.
    signal(SIGTERM, StopAllAndExit);
    signal(SIGINT, StopAllAndExit);
    if (options.mode == "startup")
        StartupMode(options);
    else
        IdleMode(options);
    return 0;
}
