#include "clipboard_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace post {
namespace {

class QtContents final : public ClipboardContents {
public:
    QtContents() : held_(QGuiApplication::clipboard()->mimeData()) {}
    const QMimeData& data() const override { return held_ ? *held_ : empty_; }
    bool timedOut() const override { return false; }

private:
    const QMimeData* held_;  // Qt's, valid until the clipboard changes, which cannot happen while it is read here
    QMimeData empty_;
};

}  // namespace

std::unique_ptr<ClipboardContents> QtClipboardContents()
{
    return std::make_unique<QtContents>();
}

}  // namespace post
