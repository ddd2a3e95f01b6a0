#pragma once

#include <chrono>
#include <memory>

class QMimeData;

namespace post {

using ClipboardDeadline = std::chrono::steady_clock::time_point;

// What the clipboard holds, as its owner offers it; the owner is asked only when data() is read, and never waited
// on past the deadline the contents were made with.
class ClipboardContents {
public:
    virtual ~ClipboardContents() = default;
    // Formats the owner offers and their data; what did not come in time reads as absent or empty.
    virtual const QMimeData& data() const = 0;
    // True once an answer did not come before the deadline.
    virtual bool timedOut() const = 0;
};

// The clipboard's contents, read on the GUI thread. On X11 another program's clipboard is read through a connection
// of our own, since Qt's reads wait 5 s for each answer. Elsewhere, and for the tool's own copy, through Qt: the
// formats come without asking the owner (Windows lists them, a Wayland offer carries them), the data as Qt reads it.
std::unique_ptr<ClipboardContents> ReadClipboard(ClipboardDeadline deadline);

// Qt's own view of the clipboard, for the platforms where it does not wait on the owner.
std::unique_ptr<ClipboardContents> QtClipboardContents();

}  // namespace post
