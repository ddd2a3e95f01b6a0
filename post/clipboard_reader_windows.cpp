#include "clipboard_reader.h"

namespace post {

// Windows lists the formats itself, so asking for them never waits on the owner.
std::unique_ptr<ClipboardContents> ReadClipboard(ClipboardDeadline)
{
    return QtClipboardContents();
}

}  // namespace post
