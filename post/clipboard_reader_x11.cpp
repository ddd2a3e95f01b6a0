#include "clipboard_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <poll.h>
#include <xcb/xcb.h>

#include "post_logging.h"

namespace post {
namespace {

using Clock = std::chrono::steady_clock;

// A picture sent in pieces may take longer than the deadline as long as each piece comes this soon after the last.
constexpr auto kPieceWait = std::chrono::seconds(1);
// As large as a file the tool reads; refusing more keeps a lying owner from exhausting memory.
constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

template <typename T>
struct Freed {
    T* p;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

enum class Answer { Given, Refused, Late };

// One connection and window of our own to ask CLIPBOARD's owner with, so that nothing in Qt waits on it.
class SelectionReader {
public:
    SelectionReader()
    {
        // The display Qt itself opened (DISPLAY), as the tool takes no -display.
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            qCDebug(lcDrop) << "the clipboard cannot be read: no connection to the X server";
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        clipboard_ = atom("CLIPBOARD");
        property_ = atom("VARO_POST_CLIPBOARD");
        incr_ = atom("INCR");
    }
    ~SelectionReader() { xcb_disconnect(c_); }
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    bool ok() const { return !xcb_connection_has_error(c_) && clipboard_ != XCB_NONE; }

    bool owned()
    {
        Freed<xcb_get_selection_owner_reply_t> reply{
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr)};
        return reply && reply->owner != XCB_NONE;
    }

    xcb_atom_t atom(const QByteArray& name)
    {
        Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr)};
        return reply ? reply->atom : XCB_NONE;
    }

    QStringList names(const std::vector<xcb_atom_t>& atoms)
    {
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (const xcb_atom_t a : atoms)
            cookies.push_back(xcb_get_atom_name(c_, a));
        QStringList names;
        for (const xcb_get_atom_name_cookie_t cookie : cookies) {
            Freed<xcb_get_atom_name_reply_t> reply{xcb_get_atom_name_reply(c_, cookie, nullptr)};
            if (reply)
                names << QString::fromUtf8(xcb_get_atom_name_name(reply.p), xcb_get_atom_name_name_length(reply.p));
        }
        return names;
    }

    // The owner's answer for target (named `name`), in pieces when it sends them so.
    Answer convert(xcb_atom_t target, const QByteArray& name, Clock::time_point deadline, QByteArray& bytes)
    {
        const std::optional<xcb_timestamp_t> time = now(deadline);
        if (!time)
            return Answer::Late;
        xcb_convert_selection(c_, window_, clipboard_, target, property_, *time);
        xcb_flush(c_);
        Freed<xcb_generic_event_t> event{await(XCB_SELECTION_NOTIFY, target, deadline)};
        if (!event)
            return Answer::Late;
        if (reinterpret_cast<xcb_selection_notify_event_t*>(event.p)->property == XCB_NONE)
            return Answer::Refused;
        xcb_atom_t type = XCB_NONE;
        // Deleting the announcement of a transfer in pieces asks for its first piece.
        if (!take(bytes, type))
            return Answer::Refused;
        if (type != incr_)
            return Answer::Given;
        qCDebug(lcDrop).noquote() << "the clipboard's owner sends" << name << "in pieces";
        bytes.clear();
        for (;;) {
            const Clock::time_point piece = std::max(deadline, Clock::now() + kPieceWait);
            Freed<xcb_generic_event_t> more{await(XCB_PROPERTY_NOTIFY, XCB_PROPERTY_NEW_VALUE, piece)};
            if (!more)
                return Answer::Late;
            QByteArray part;
            if (!take(part, type))
                return Answer::Refused;
            if (part.isEmpty())
                return Answer::Given;
            if (static_cast<std::size_t>(bytes.size()) + static_cast<std::size_t>(part.size()) > kMaxBytes) {
                qCDebug(lcDrop) << "the clipboard's owner sends more than" << kMaxBytes << "bytes";
                return Answer::Refused;
            }
            bytes += part;
        }
    }

private:
    // The property's whole value, deleted as it is read; false when it cannot be read.
    bool take(QByteArray& bytes, xcb_atom_t& type)
    {
        Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr)};
        xcb_flush(c_);
        if (!reply)
            return false;
        type = reply->type;
        const int length = xcb_get_property_value_length(reply.p);
        if (length < 0 || static_cast<std::size_t>(length) > kMaxBytes)
            return false;
        bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.p)), length);
        return true;
    }

    // A server timestamp, from a change to our own property, since owners may refuse a request made at CurrentTime.
    std::optional<xcb_timestamp_t> now(Clock::time_point deadline)
    {
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, property_, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c_);
        Freed<xcb_generic_event_t> event{await(XCB_PROPERTY_NOTIFY, XCB_PROPERTY_NEW_VALUE, deadline)};
        if (!event)
            return std::nullopt;
        return reinterpret_cast<xcb_property_notify_event_t*>(event.p)->time;
    }

    // The next event of the kind for our window and property (a selection's answer for `which` target, or a
    // property change of state `which`), or null at the deadline.
    xcb_generic_event_t* await(uint8_t kind, uint32_t which, Clock::time_point deadline)
    {
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                if ((e->response_type & 0x7f) == kind && kind == XCB_SELECTION_NOTIFY) {
                    const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                    if (n->requestor == window_ && n->selection == clipboard_ && n->target == which)
                        return e;
                } else if ((e->response_type & 0x7f) == kind) {
                    const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    if (p->window == window_ && p->atom == property_ && p->state == which)
                        return e;
                }
                std::free(e);
            }
            if (xcb_connection_has_error(c_))
                return nullptr;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return nullptr;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t property_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
};

// The formats as the owner names its targets; their data read once, when first asked for.
class X11MimeData final : public QMimeData {
public:
    explicit X11MimeData(Clock::time_point deadline) : deadline_(deadline) {}

    bool timedOut() const { return timedOut_; }

    QStringList formats() const override
    {
        if (formats_)
            return *formats_;
        formats_.emplace();
        if (!reader_.ok() || !reader_.owned())
            return *formats_;
        QByteArray bytes;
        if (ask("TARGETS", bytes) != Answer::Given)
            return *formats_;
        std::vector<xcb_atom_t> atoms(static_cast<std::size_t>(bytes.size()) / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), bytes.constData(), atoms.size() * sizeof(xcb_atom_t));
        *formats_ = reader_.names(atoms);
        return *formats_;
    }

    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        if (!formats().contains(format))
            return {};
        auto [known, fresh] = data_.try_emplace(format);
        if (fresh && ask(format.toUtf8(), known->second) != Answer::Given)
            known->second.clear();
        return known->second;
    }

private:
    Answer ask(const QByteArray& target, QByteArray& bytes) const
    {
        // An owner that let one answer go by is not asked again.
        if (timedOut_)
            return Answer::Late;
        const xcb_atom_t atom = reader_.atom(target);
        const Answer answer = atom == XCB_NONE ? Answer::Refused : reader_.convert(atom, target, deadline_, bytes);
        if (answer == Answer::Late) {
            timedOut_ = true;
            qCDebug(lcDrop).noquote() << "the clipboard's owner did not answer for" << target << "in time";
        }
        return answer;
    }

    Clock::time_point deadline_;
    mutable SelectionReader reader_;
    mutable std::optional<QStringList> formats_;
    mutable std::map<QString, QByteArray> data_;
    mutable bool timedOut_ = false;
};

class X11Contents final : public ClipboardContents {
public:
    explicit X11Contents(Clock::time_point deadline) : data_(deadline) {}
    const QMimeData& data() const override { return data_; }
    bool timedOut() const override { return data_.timedOut(); }

private:
    X11MimeData data_;
};

}  // namespace

std::unique_ptr<ClipboardContents> ReadClipboard(ClipboardDeadline deadline)
{
    // Wayland's compositor and the tool's own copy answer without waiting on anyone.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || QGuiApplication::clipboard()->ownsClipboard())
        return QtClipboardContents();
    return std::make_unique<X11Contents>(deadline);
}

}  // namespace post
