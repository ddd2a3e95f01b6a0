// X clients that read or save a selection the careless or dishonest ways real ones do, to drive the clipboard keeper.
//   selection_client abandon TARGET PROPERTY [touch]
//       Asks CLIPBOARD for TARGET into PROPERTY, prints "incr SIZE" once an INCR transfer starts and never takes a
//       piece; with "touch", changes another property of its window every 50 ms, as toolkits do. Prints
//       "dropped MS" once no other client watches its window any more (the owner gave the transfer up).
//   selection_client reuse TARGET PROPERTY
//       Abandons an INCR paste of CLIPBOARD's TARGET in PROPERTY, then pastes PRIMARY's UTF8_STRING into the same
//       property and writes what it received to standard output.
//   selection_client destroy TARGET PROPERTY
//       Takes the first piece of an INCR paste, destroys its window, prints "destroyed".
//   selection_client slow TARGET PROPERTY PAUSE_MS
//       Pastes TARGET whole, pausing PAUSE_MS after the first piece; writes the bytes to standard output.
//   selection_client multiple PAIRS
//       One MULTIPLE request of PAIRS pairs (TARGETS, TIMESTAMP and a target nobody offers, in turn, each into a
//       property of its own); prints "answered A refused R wrong W" (W: pairs missing, or answered wrongly).
//   selection_client silent
//       Owns CLIPBOARD and answers no request, as a program that hangs does; prints "owning", then "asked TARGET"
//       for each request it leaves unanswered.
//   selection_client liar
//       Owns CLIPBOARD_MANAGER and answers every SAVE_TARGETS with success after reading only TARGETS, as the X
//       window managers of Wayland compositors do; prints "saved" after each answer.
// Every mode but multiple and slow stays until its standard input closes; all exit 2 on a broken expectation.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* c;
xcb_window_t window;

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "selection_client: %s\n", why.c_str());
    std::exit(2);
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

xcb_atom_t atom(const std::string& name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (!reply)
        fail("cannot intern " + name);
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

// The next event of the kind wanted, within a few seconds.
xcb_generic_event_t* await(uint8_t kind, xcb_atom_t atomWanted = XCB_NONE, uint8_t state = 0xff)
{
    const auto until = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == kind) {
                if (kind != XCB_PROPERTY_NOTIFY)
                    return e;
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->window == window && p->atom == atomWanted && (state == 0xff || p->state == state))
                    return e;
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c))
            fail("the X connection broke");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            fail("no event " + std::to_string(kind) + " in time");
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
}

struct Value {
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
};

Value take(xcb_atom_t property, bool remove)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr);
    if (!reply)
        fail("cannot read the property");
    Value v{reply->type, std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                                     static_cast<std::size_t>(xcb_get_property_value_length(reply)))};
    std::free(reply);
    xcb_flush(c);
    return v;
}

// Asks for target into property and returns the property's first value (the INCR announcement for a large one).
Value request(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property)
{
    xcb_convert_selection(c, window, selection, target, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(await(XCB_SELECTION_NOTIFY));
    const bool refused = n->property == XCB_NONE;
    std::free(n);
    if (refused)
        fail("the owner refused the request");
    return take(property, false);
}

// Reads an INCR transfer whose announcement is in property, deleting each piece, to its empty last piece.
std::string readIncr(xcb_atom_t property, int pauseMs = 0)
{
    std::string all;
    take(property, true);  // the announcement: deleting it asks for the first piece
    for (int piece = 0;; ++piece) {
        std::free(await(XCB_PROPERTY_NOTIFY, property, XCB_PROPERTY_NEW_VALUE));
        if (piece == 1 && pauseMs > 0)
            usleep(static_cast<useconds_t>(pauseMs) * 1000);
        const Value v = take(property, true);
        if (v.bytes.empty())
            return all;
        all += v.bytes;
    }
}

xcb_atom_t incrAtom()
{
    static const xcb_atom_t a = atom("INCR");
    return a;
}

// Starts an INCR paste of CLIPBOARD's target and returns its announced size.
uint32_t startIncr(const std::string& target, xcb_atom_t property)
{
    const Value first = request(atom("CLIPBOARD"), atom(target), property);
    if (first.type != incrAtom() || first.bytes.size() != 4)
        fail(target + " did not come in pieces");
    uint32_t size;
    std::memcpy(&size, first.bytes.data(), 4);
    return size;
}

bool stdinOpen(int timeoutMs)
{
    pollfd fd{0, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0)
        return true;
    char buffer[64];
    return read(0, buffer, sizeof buffer) > 0;
}

// Whether another client watches the window's properties or structure (an owner serving a transfer to it does)
// once this one watches nothing.
bool watchedByAnother()
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!a)
        fail("the window is gone");
    const bool watched =
        (a->all_event_masks & (XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY)) != 0;
    std::free(a);
    return watched;
}

int abandon(const std::string& target, xcb_atom_t property, bool touch)
{
    say("incr " + std::to_string(startIncr(target, property)));
    const auto started = Clock::now();
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &none);
    const xcb_atom_t touched = atom("_SELECTION_CLIENT_TOUCH");
    bool dropped = false;
    for (uint32_t n = 0; stdinOpen(50); ++n) {
        if (touch)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, touched, XCB_ATOM_CARDINAL, 32, 1, &n);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c))
            std::free(e);
        if (!dropped && !watchedByAnother()) {
            dropped = true;
            say("dropped " + std::to_string(
                                 std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
        }
    }
    return 0;
}

int reuse(const std::string& target, xcb_atom_t property)
{
    startIncr(target, property);
    const Value first = request(atom("PRIMARY"), atom("UTF8_STRING"), property);
    const std::string bytes = first.type == incrAtom() ? readIncr(property) : take(property, true).bytes;
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    while (stdinOpen(-1)) {
    }
    return 0;
}

int destroy(const std::string& target, xcb_atom_t property)
{
    startIncr(target, property);
    take(property, true);
    std::free(await(XCB_PROPERTY_NOTIFY, property, XCB_PROPERTY_NEW_VALUE));
    xcb_destroy_window(c, window);
    xcb_flush(c);
    say("destroyed");
    while (stdinOpen(-1)) {
    }
    return 0;
}

int slow(const std::string& target, xcb_atom_t property, int pauseMs)
{
    startIncr(target, property);
    const std::string bytes = readIncr(property, pauseMs);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}

int multiple(int pairs)
{
    const xcb_atom_t targets[] = {atom("TARGETS"), atom("TIMESTAMP"), atom("image/x-nobody-offers-this")};
    std::vector<xcb_atom_t> asked;
    for (int i = 0; i < pairs; ++i) {
        asked.push_back(targets[i % 3]);
        asked.push_back(atom("_SELECTION_CLIENT_" + std::to_string(i)));
    }
    const xcb_atom_t list = atom("_SELECTION_CLIENT_PAIRS");
    const xcb_atom_t atomPair = atom("ATOM_PAIR");
    // In pieces, as one request holds at most 256 KiB without big requests.
    for (std::size_t done = 0; done < asked.size(); done += 8192)
        xcb_change_property(c, done == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, window, list, atomPair, 32,
                            static_cast<uint32_t>(std::min<std::size_t>(8192, asked.size() - done)),
                            asked.data() + done);
    const Value answer = request(atom("CLIPBOARD"), atom("MULTIPLE"), list);
    std::vector<xcb_atom_t> got(answer.bytes.size() / 4);
    std::memcpy(got.data(), answer.bytes.data(), got.size() * 4);
    int answered = 0, refused = 0, wrong = 0;
    for (int i = 0; i < pairs; ++i) {
        const std::size_t at = 2 * static_cast<std::size_t>(i);
        if (at + 1 >= got.size() || got[at] != asked[at]) {
            ++wrong;
            continue;
        }
        const bool offered = i % 3 != 2;
        if (got[at + 1] == XCB_NONE) {
            offered ? ++wrong : ++refused;
            continue;
        }
        const Value v = take(asked[at + 1], true);
        const bool right = offered && got[at + 1] == asked[at + 1] &&
                           v.type == (i % 3 == 0 ? XCB_ATOM_ATOM : XCB_ATOM_INTEGER) && !v.bytes.empty();
        right ? ++answered : ++wrong;
    }
    say("answered " + std::to_string(answered) + " refused " + std::to_string(refused) + " wrong " +
        std::to_string(wrong));
    return 0;
}

int silent()
{
    xcb_set_selection_owner(c, window, atom("CLIPBOARD"), XCB_CURRENT_TIME);
    xcb_flush(c);
    say("owning");
    while (stdinOpen(50)) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                const auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
                xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, r->target), nullptr);
                if (name)
                    say("asked " + std::string(xcb_get_atom_name_name(name),
                                               static_cast<std::size_t>(xcb_get_atom_name_name_length(name))));
                std::free(name);
            }
            std::free(e);
        }
    }
    return 0;
}

int liar()
{
    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER"), clipboard = atom("CLIPBOARD"), targets = atom("TARGETS"),
                     saveTargets = atom("SAVE_TARGETS"), mine = atom("_SELECTION_CLIENT_TARGETS");
    xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
    xcb_flush(c);
    say("owning");
    for (;;) {
        xcb_generic_event_t* e = xcb_wait_for_event(c);
        if (!e)
            return 0;
        if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            const auto r = *reinterpret_cast<xcb_selection_request_event_t*>(e);
            bool success = false;
            if (r.selection == manager && r.target == saveTargets) {
                request(clipboard, targets, mine);
                success = true;
            }
            xcb_selection_notify_event_t n{};
            n.response_type = XCB_SELECTION_NOTIFY;
            n.time = r.time;
            n.requestor = r.requestor;
            n.selection = r.selection;
            n.target = r.target;
            n.property = success ? (r.property ? r.property : r.target) : XCB_NONE;
            xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
            xcb_flush(c);
            if (success)
                say("saved");
        }
        std::free(e);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        fail("cannot connect to the X server");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
    if (mode == "abandon" && (argc == 4 || argc == 5))
        return abandon(argv[2], atom(argv[3]), argc == 5 && std::string(argv[4]) == "touch");
    if (mode == "reuse" && argc == 4)
        return reuse(argv[2], atom(argv[3]));
    if (mode == "destroy" && argc == 4)
        return destroy(argv[2], atom(argv[3]));
    if (mode == "slow" && argc == 5)
        return slow(argv[2], atom(argv[3]), std::atoi(argv[4]));
    if (mode == "multiple" && argc == 3)
        return multiple(std::atoi(argv[2]));
    if (mode == "silent" && argc == 2)
        return silent();
    if (mode == "liar" && argc == 2)
        return liar();
    fail("usage: see the comment at the top of selection_client.cpp");
}
