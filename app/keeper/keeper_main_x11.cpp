// Keeps the picture the tool left on the X11 clipboard pasteable after the tool has ended: owns CLIPBOARD from an
// unmapped window, answers every target the tool offered with the same bytes, asks a clipboard manager to save
// them where one runs, and ends when another program takes the clipboard or the X connection closes.
#include <QCoreApplication>
#include <QImage>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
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
// How long the keeper waits, after losing the clipboard, for transfers and a manager's answer to make progress.
constexpr auto kWindDownBound = std::chrono::seconds(5);

bool statusOpen = true;

void say(const std::string& message)
{
    // Until the tool has its answer, it relays what went wrong; afterwards the keeper speaks for itself.
    if (statusOpen) {
        const std::string line = message + "\n";
        if (write(keeper::kStatusFd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
            return;
    }
    std::fprintf(stderr, "varo-post-keeper: %s\n", message.c_str());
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
            EventPtr event = nextEvent();
            if (!event)
                return 0;  // the X session ended, or the wind-down outlasted its bound
            handle(event.get());
            if (finished())
                return 0;
        }
    }

private:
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
            say("nobody owns the clipboard any more: nothing to keep");
            return false;
        }
        if (!serverTime(&since_))
            return false;
        if (!fetchTargets())
            return false;
        if (owner(clipboard_) != tool) {
            say("another program took the clipboard while the keeper started: nothing to keep");
            return false;
        }
        xcb_set_selection_owner(c_, window_, clipboard_, since_);
        if (owner(clipboard_) != window_) {
            say("the X server did not give the keeper the clipboard");
            return false;
        }
        if (write(keeper::kStatusFd, keeper::kTakenWord, sizeof keeper::kTakenWord - 1) < 0)
            std::perror("varo-post-keeper: telling the tool");
        if (owner(manager_) != XCB_NONE) {
            savePending_ = true;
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
            say("the clipboard holds no picture of the tool's: nothing to keep");
            return false;
        }
        return true;
    }

    // Over once the clipboard went to another program or the manager saved the picture, and nothing is still
    // on its way: a manager reads the larger targets in pieces after taking the clipboard, and drops all it read
    // when the window that asked it to save goes before it has answered.
    bool finished() const { return (lost_ || saved_) && !savePending_ && transfers_.empty(); }

    EventPtr nextEvent()
    {
        if (!lost_ && !saved_)
            return {xcb_wait_for_event(c_), &std::free};
        // Winding down: a requestor that vanished mid-transfer, or a manager that never answers, must not keep
        // the keeper alive.
        const auto until = Clock::now() + kWindDownBound;
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(c_))
                return {event, &std::free};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (xcb_connection_has_error(c_) || left.count() <= 0)
                return {nullptr, &std::free};
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()) + 1);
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
            saved_ = n->property != XCB_NONE;  // the manager then serves the picture once the keeper is gone
            if (!saved_ && !lost_)
                say("the clipboard manager did not save the picture; keeping it until another program copies");
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            continueTransfer(*reinterpret_cast<xcb_property_notify_event_t*>(event));
            break;
        default:
            break;  // errors from requestors that vanished mid-transfer, and the like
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
        ReplyPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                                   nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return false;
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        std::vector<xcb_atom_t> pairs(values, values + xcb_get_property_value_length(reply.get()) / 4);
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
            if (pairs[i] == multiple_ || pairs[i + 1] == XCB_NONE || !convert(requestor, pairs[i], pairs[i + 1]))
                pairs[i + 1] = XCB_NONE;  // ICCCM: a pair that failed has its property replaced by None
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, atomPair_, 32,
                            static_cast<uint32_t>(pairs.size()), pairs.data());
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
        if (static_cast<std::size_t>(data.size()) <= chunk_) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                                static_cast<uint32_t>(data.size()), data.constData());
            return true;
        }
        // Too large for one request: announce the size, then send a piece each time the requestor deletes it.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &events);
        const auto size = static_cast<uint32_t>(data.size());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
        transfers_.insert_or_assign({requestor, property}, Transfer{target, keeper::IncrTransfer(data, chunk_)});
        return true;
    }

    void continueTransfer(const xcb_property_notify_event_t& event)
    {
        if (event.state != XCB_PROPERTY_DELETE)
            return;
        const auto found = transfers_.find({event.window, event.atom});
        if (found == transfers_.end())
            return;
        const QByteArrayView piece = found->second.data.next();
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, event.window, event.atom, found->second.type, 8,
                            static_cast<uint32_t>(piece.size()), piece.data());
        if (found->second.data.finished()) {
            transfers_.erase(found);
            const auto other = transfers_.lower_bound({event.window, XCB_NONE});
            if (other == transfers_.end() || other->first.first != event.window) {
                const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                xcb_change_window_attributes(c_, event.window, XCB_CW_EVENT_MASK, &none);
            }
        }
        xcb_flush(c_);
    }

    struct Transfer {
        xcb_atom_t type;
        keeper::IncrTransfer data;
    };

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
    bool saved_ = false;
    bool lost_ = false;
    Clock::time_point deadline_;
    std::vector<xcb_atom_t> offered_;
    std::map<xcb_atom_t, QByteArray> names_;
    std::map<xcb_atom_t, QByteArray> cache_;  // each encoding made once, on first request, as pastes repeat
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers_;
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
