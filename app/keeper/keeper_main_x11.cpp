// Keeps the picture the tool left on the X11 clipboard pasteable after the tool has ended: owns CLIPBOARD from an
// unmapped window, answers every target the tool offered with the same bytes, asks a clipboard manager to save
// them where one runs, and ends when another program takes the clipboard or the X connection closes.
#include <QCoreApplication>
#include <QImage>
#include <poll.h>
#include <syslog.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image_payload.h"
#include "image_targets.h"
#include "incr_transfer.h"

namespace {

using Clock = std::chrono::steady_clock;
using EventPtr = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// How long the tool's offer and the server get to answer while the keeper starts; the tool waits no longer.
constexpr auto kStartBudget = std::chrono::milliseconds(400);
// A paste in pieces whose reader takes no piece for this long is dropped; readers take one every few milliseconds.
constexpr auto kStallBound = std::chrono::seconds(3);
// Once the clipboard is lost or saved: a transfer must take its next piece within this, and the keeper ends at the
// latest after the second bound, whatever arrives.
constexpr auto kWindDownStall = std::chrono::seconds(1);
constexpr auto kWindDownBound = std::chrono::seconds(2);

bool statusOpen = true;

void say(const std::string& message)
{
    // Until the tool has its answer, it relays what went wrong; afterwards the keeper tells the system log, as
    // it holds none of the tool's outputs (a reader of those would wait for the keeper to end).
    if (statusOpen) {
        const std::string line = message + "\n";
        if (write(keeper::kStatusFd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
            return;
    }
    syslog(LOG_USER | LOG_WARNING, "%s", message.c_str());
}

void closeStatus()
{
    if (statusOpen)
        close(keeper::kStatusFd);
    statusOpen = false;
}

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

class Keeper {
public:
    Keeper(xcb_connection_t* c, int screen, QImage image) : c_(c), screenNumber_(screen), image_(std::move(image)) {}

    int run()
    {
        if (!start())
            return 1;
        closeStatus();
        for (;;) {
            if (EventPtr event = nextEvent())
                handle(event.get());
            else if (xcb_connection_has_error(c_))
                return 0;  // the X session ended
            dropStalled();
            if (finished())
                return 0;
        }
    }

private:
    using Key = std::pair<xcb_window_t, xcb_atom_t>;
    struct Transfer {
        xcb_atom_t type;
        keeper::IncrTransfer data;
        Clock::time_point lastProgress;
        int unseenWrites = 0;  // the keeper's own changes of the property whose notifications are still to come
    };

    bool start()
    {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber_ && screens.rem > 1; ++i)
            xcb_screen_next(&screens);
        screen_ = screens.data;
        window_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, 0, window_, screen_->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        internAtoms();
        chunk_ = keeper::PropertyChunkBytes(xcb_get_maximum_request_length(c_));
        deadline_ = Clock::now() + kStartBudget;

        const xcb_window_t tool = owner(clipboard_);
        if (tool == XCB_NONE) {
            say(std::string("nobody owns the clipboard any more: ") + keeper::kNothingToKeep);
            return false;
        }
        if (!serverTime(&since_))
            return false;
        if (!fetchTargets())
            return false;
        if (owner(clipboard_) != tool) {
            say(std::string("another program took the clipboard while the keeper started: ") + keeper::kNothingToKeep);
            return false;
        }
        xcb_set_selection_owner(c_, window_, clipboard_, since_);
        if (owner(clipboard_) != window_) {
            say("the X server did not give the keeper the clipboard");
            return false;
        }
        if (write(keeper::kStatusFd, keeper::kTakenWord, sizeof keeper::kTakenWord - 1) < 0)
            say(std::string("telling the tool: ") + std::strerror(errno));
        if (const xcb_window_t manager = owner(manager_); manager != XCB_NONE) {
            savePending_ = true;
            managerClient_ = clientOf(manager);
            // The property names the targets to save (the manager saves none when it is missing); the manager
            // then reads each from us, and its answer tells whether it has them.
            std::vector<xcb_atom_t> worth;
            for (xcb_atom_t a : offered_)
                if (a != targets_ && a != multiple_ && a != timestamp_ && a != saveTargets_)
                    worth.push_back(a);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom_, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(worth.size()), worth.data());
            xcb_convert_selection(c_, window_, manager_, saveTargets_, atom_, since_);
            xcb_flush(c_);
        }
        return true;
    }

    void internAtoms()
    {
        const char* names[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "CLIPBOARD_MANAGER",
                               "INCR", "ATOM_PAIR", "NULL", "_VARO_POST_KEEPER"};
        xcb_atom_t* places[] = {&clipboard_, &targets_, &timestamp_, &multiple_, &saveTargets_, &manager_,
                               &incr_, &atomPair_, &null_, &atom_};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
        for (std::size_t i = 0; i < std::size(names); ++i) {
            ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookies[i], nullptr), &std::free);
            *places[i] = reply ? reply->atom : XCB_NONE;
        }
    }

    // Windows of one X client share the bits above the server's resource mask.
    std::uint32_t clientOf(xcb_window_t window) const
    {
        return window & ~xcb_get_setup(c_)->resource_id_mask;
    }

    xcb_window_t owner(xcb_atom_t selection)
    {
        ReplyPtr<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr), &std::free);
        return reply ? reply->owner : XCB_NONE;
    }

    // The next event the predicate accepts, or null once the start budget is spent; others are dropped, as
    // nothing else can concern a keeper that owns nothing yet.
    template <typename Predicate>
    EventPtr awaitEvent(Predicate accepts, const char* what)
    {
        for (;;) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
                EventPtr event(raw, &std::free);
                if (accepts(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(c_)) {
                say(std::string("the X connection broke while waiting for ") + what);
                return {nullptr, &std::free};
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) {
                say(std::string("no ") + what + " within " + std::to_string(kStartBudget.count()) + " ms");
                return {nullptr, &std::free};
            }
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()) + 1);
        }
    }

    // A timestamp from the server (ICCCM: owning a selection since CurrentTime is wrong).
    bool serverTime(xcb_timestamp_t* time)
    {
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, atom_, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c_);
        EventPtr event = awaitEvent(
            [&](xcb_generic_event_t* e) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                return (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->window == window_ && p->atom == atom_;
            },
            "time stamp from the X server");
        if (!event)
            return false;
        *time = reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
        return true;
    }

    // The targets the tool offers, in its order, so that the kept offer lists exactly the same.
    bool fetchTargets()
    {
        xcb_delete_property(c_, window_, atom_);
        xcb_convert_selection(c_, window_, clipboard_, targets_, atom_, since_);
        xcb_flush(c_);
        EventPtr event = awaitEvent(
            [&](xcb_generic_event_t* e) {
                auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY && n->requestor == window_ &&
                       n->selection == clipboard_;
            },
            "list of targets from the tool");
        if (!event)
            return false;
        if (reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE) {
            say("the tool refused to list its clipboard targets");
            return false;
        }
        ReplyPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 1, window_, atom_, XCB_ATOM_ATOM, 0, 4096), nullptr),
            &std::free);
        if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) {
            say("the tool's list of targets is not a list of atoms");
            return false;
        }
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        offered_.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (xcb_atom_t a : offered_)
            cookies.push_back(xcb_get_atom_name(c_, a));
        bool picture = false;
        for (std::size_t i = 0; i < offered_.size(); ++i) {
            ReplyPtr<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c_, cookies[i], nullptr), &std::free);
            if (!name)
                continue;
            const QByteArray text(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
            names_[offered_[i]] = text;
            picture = picture || text == "application/x-qt-image";
        }
        if (!picture) {
            say(std::string("the clipboard holds no picture of the tool's: ") + keeper::kNothingToKeep);
            return false;
        }
        return true;
    }

    // Over once the clipboard went to another program or the manager saved the picture, and nothing is still
    // on its way: a manager reads the larger targets in pieces after taking the clipboard, and drops all it read
    // when the window that asked it to save goes before it has answered. Never later than the wind-down bound.
    bool finished() const
    {
        if (!lost_ && !saved_)
            return false;
        return (!savePending_ && transfers_.empty()) || Clock::now() >= windDownEnd_;
    }

    void startWindDown()
    {
        if (!lost_ && !saved_)
            windDownEnd_ = Clock::now() + kWindDownBound;
    }

    // The next event, or null when the connection broke or a transfer's time or the wind-down ran out first.
    EventPtr nextEvent()
    {
        std::optional<Clock::time_point> until;
        if (lost_ || saved_)
            until = windDownEnd_;
        const auto stall = lost_ || saved_ ? kWindDownStall : kStallBound;
        for (const auto& [key, transfer] : transfers_)
            if (!until || transfer.lastProgress + stall < *until)
                until = transfer.lastProgress + stall;
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(c_))
                return {event, &std::free};
            if (xcb_connection_has_error(c_))
                return {nullptr, &std::free};
            int wait = -1;
            if (until) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
                if (left.count() <= 0)
                    return {nullptr, &std::free};
                wait = static_cast<int>(left.count());
            }
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&fd, 1, wait);
        }
    }

    // A reader that stopped taking pieces gets no more: its window may paste something else into that property.
    void dropStalled()
    {
        const auto stall = lost_ || saved_ ? kWindDownStall : kStallBound;
        const auto now = Clock::now();
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            if (now - it->second.lastProgress >= stall)
                it = dropTransfer(it);
            else
                ++it;
        }
    }

    void handle(xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            break;
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection != clipboard_ || lost_)
                break;
            startWindDown();
            lost_ = true;
            // Only a manager that took the clipboard to save it is worth waiting for; a copy by anyone else ends it.
            if (savePending_) {
                const xcb_window_t taker = owner(clipboard_);
                savePending_ = taker != XCB_NONE && taker == owner(manager_);
            }
            break;
        case XCB_SELECTION_NOTIFY: {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (n->selection != manager_ || n->target != saveTargets_ || !savePending_)
                break;
            savePending_ = false;
            // The manager then serves the picture once the keeper is gone; a manager that says so without having
            // read any of it (the X window managers of Wayland compositors) has nothing to serve.
            if (n->property != XCB_NONE && managerReadPicture_) {
                startWindDown();
                saved_ = true;
            } else if (!lost_) {
                say(n->property == XCB_NONE
                        ? "the clipboard manager did not save the picture; keeping it until another program copies"
                        : "the clipboard manager said it saved the picture without reading it; keeping it until "
                          "another program copies");
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            continueTransfer(*reinterpret_cast<xcb_property_notify_event_t*>(event));
            break;
        case XCB_DESTROY_NOTIFY:
            dropTransfersOf(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
            break;
        case 0: {
            // A requestor that went before its transfer could start or go on.
            auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
            if (error->error_code == XCB_WINDOW)
                dropTransfersOf(error->resource_id);
            break;
        }
        default:
            break;
        }
    }

    void answer(const xcb_selection_request_event_t& request)
    {
        // Clients older than ICCCM 2 name no property: the target stands for it.
        const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        bool done = false;
        if (request.selection == clipboard_ && !lost_ && (request.time == XCB_CURRENT_TIME || request.time >= since_)) {
            if (request.target == multiple_)
                done = request.property != XCB_NONE && convertMultiple(request.requestor, request.property);
            else
                done = convert(request.requestor, request.target, property);
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = done ? property : XCB_NONE;
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
    }

    bool convertMultiple(xcb_window_t requestor, xcb_atom_t property)
    {
        // All of it, however long: every pair is answered or refused.
        ReplyPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return false;
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        std::vector<xcb_atom_t> pairs(values, values + xcb_get_property_value_length(reply.get()) / 4);
        pairs.resize(pairs.size() / 2 * 2);
        for (std::size_t i = 0; i < pairs.size(); i += 2)
            if (pairs[i] == multiple_ || pairs[i + 1] == XCB_NONE || !convert(requestor, pairs[i], pairs[i + 1]))
                pairs[i + 1] = XCB_NONE;  // ICCCM: a pair that failed has its property replaced by None
        // In pieces that each fit one request, as a long list would not.
        const std::size_t perRequest = chunk_ / 4;
        std::size_t done = 0;
        do {
            const std::size_t n = std::min(perRequest, pairs.size() - done);
            put(requestor, property, done == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, atomPair_, 32,
                static_cast<uint32_t>(n), pairs.data() + done);
            done += n;
        } while (done < pairs.size());
        return true;
    }

    bool convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
    {
        if (target == targets_) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(offered_.size()), offered_.data());
            return true;
        }
        if (target == timestamp_) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &since_);
            return true;
        }
        if (target == saveTargets_) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, null_, 32, 0, nullptr);
            return true;
        }
        const auto name = names_.find(target);
        if (name == names_.end())
            return false;
        auto bytes = cache_.find(target);
        if (bytes == cache_.end()) {
            std::optional<QByteArray> converted = keeper::ConvertImageForTarget(image_, name->second);
            if (!converted)
                return false;
            bytes = cache_.emplace(target, std::move(*converted)).first;
        }
        const QByteArray& data = bytes->second;
        const Key key{requestor, property};
        if (static_cast<std::size_t>(data.size()) <= chunk_) {
            // A new answer in that property ends whatever was still on its way there.
            if (const auto old = transfers_.find(key); old != transfers_.end())
                dropTransfer(old);
            put(requestor, property, XCB_PROP_MODE_REPLACE, target, 8, static_cast<uint32_t>(data.size()),
                data.constData());
            delivered(requestor, data);
            return true;
        }
        // Too large for one request: announce the size, then send a piece each time the requestor deletes it.
        // The window's destruction ends the transfer, as does anyone else writing into the property.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &events);
        int unseen = 0;
        if (const auto old = transfers_.find(key); old != transfers_.end())
            unseen = old->second.unseenWrites;
        transfers_.insert_or_assign(key, Transfer{target, keeper::IncrTransfer(data, chunk_), Clock::now(), unseen});
        const auto size = static_cast<uint32_t>(data.size());
        put(requestor, property, XCB_PROP_MODE_REPLACE, incr_, 32, 1, &size);
        return true;
    }

    // A property change on a requestor's window; counted where a transfer watches that property, so that the
    // notification it brings back is known for the keeper's own.
    void put(xcb_window_t window, xcb_atom_t property, uint8_t mode, xcb_atom_t type, uint8_t format, uint32_t n,
             const void* data)
    {
        xcb_change_property(c_, mode, window, property, type, format, n, data);
        if (const auto found = transfers_.find({window, property}); found != transfers_.end())
            ++found->second.unseenWrites;
    }

    // A picture format went whole to a window; from the manager's client during a save, it read the picture.
    void delivered(xcb_window_t requestor, const QByteArray& data)
    {
        if (savePending_ && !data.isEmpty() && clientOf(requestor) == managerClient_)
            managerReadPicture_ = true;
    }

    void continueTransfer(const xcb_property_notify_event_t& event)
    {
        const auto found = transfers_.find({event.window, event.atom});
        if (found == transfers_.end())
            return;
        Transfer& transfer = found->second;
        if (event.state == XCB_PROPERTY_NEW_VALUE) {
            if (transfer.unseenWrites > 0)
                --transfer.unseenWrites;
            else
                dropTransfer(found);  // another owner answers a new paste into the property: ours is over
            xcb_flush(c_);
            return;
        }
        if (event.state != XCB_PROPERTY_DELETE || transfer.unseenWrites > 0)
            return;  // a deletion of a value the reader has not yet seen written is no request for the next
        transfer.lastProgress = Clock::now();
        const QByteArrayView piece = transfer.data.next();
        put(event.window, event.atom, XCB_PROP_MODE_REPLACE, transfer.type, 8, static_cast<uint32_t>(piece.size()),
            piece.data());
        if (transfer.data.finished()) {
            delivered(event.window, transfer.data.bytes());
            dropTransfer(found);
        }
        xcb_flush(c_);
    }

    // Ends a transfer; the window's events are given back once none of its transfers is left.
    std::map<Key, Transfer>::iterator dropTransfer(std::map<Key, Transfer>::iterator it)
    {
        const xcb_window_t window = it->first.first;
        it = transfers_.erase(it);
        const auto other = transfers_.lower_bound({window, XCB_NONE});
        if (other == transfers_.end() || other->first.first != window) {
            const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &none);
            xcb_flush(c_);
        }
        return it;
    }

    void dropTransfersOf(xcb_window_t window)
    {
        auto it = transfers_.lower_bound({window, XCB_NONE});
        while (it != transfers_.end() && it->first.first == window)
            it = transfers_.erase(it);
    }

    xcb_connection_t* c_;
    int screenNumber_;
    QImage image_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE, targets_ = XCB_NONE, timestamp_ = XCB_NONE, multiple_ = XCB_NONE,
               saveTargets_ = XCB_NONE, manager_ = XCB_NONE, incr_ = XCB_NONE, atomPair_ = XCB_NONE,
               null_ = XCB_NONE, atom_ = XCB_NONE;
    xcb_timestamp_t since_ = XCB_CURRENT_TIME;
    std::size_t chunk_ = 0;
    bool savePending_ = false;  // a manager was asked to save and has not answered
    std::uint32_t managerClient_ = 0;
    bool managerReadPicture_ = false;
    bool saved_ = false;
    bool lost_ = false;
    Clock::time_point deadline_;
    Clock::time_point windDownEnd_;
    std::vector<xcb_atom_t> offered_;
    std::map<xcb_atom_t, QByteArray> names_;
    std::map<xcb_atom_t, QByteArray> cache_;  // each encoding made once, on first request, as pastes repeat
    std::map<Key, Transfer> transfers_;
};

}  // namespace

int main(int argc, char* argv[])
{
    // Image writers come as plugins, found the way the tool found them.
    QCoreApplication application(argc, argv);
    QString error;
    QImage image = keeper::ReadImagePayload(keeper::kPayloadFd, &error);
    close(keeper::kPayloadFd);
    if (image.isNull()) {
        say("no picture to keep: " + error.toStdString());
        return 1;
    }
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) {
        const char* display = std::getenv("DISPLAY");
        say("cannot connect to the X server (DISPLAY " + std::string(display ? display : "unset") + ")");
        xcb_disconnect(c);
        return 1;
    }
    const int status = Keeper(c, screen, std::move(image)).run();
    closeStatus();
    xcb_disconnect(c);
    return status;
}
