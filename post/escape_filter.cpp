#include "escape_filter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>
#include <utility>

#include "post_logging.h"

namespace post {

EscapeFilter::EscapeFilter(QWidget& window, std::function<bool(const QWidget*)> inLabelEditor)
    : window_(window), inLabelEditor_(std::move(inLabelEditor))
{
}

EscapeFilter::~EscapeFilter()
{
    qApp->removeEventFilter(this);
}

void EscapeFilter::install()
{
    qApp->installEventFilter(this);
}

bool EscapeFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationStateChange && QGuiApplication::applicationState() != Qt::ApplicationActive)
        key_.forget();
    // The press that closed a dialog may have its release sent to the dialog's window, which Qt drops once the
    // dialog is gone; a held key's repeats still tell themselves apart.
    if (type == QEvent::Hide && watched != &window_ && qobject_cast<QDialog*>(watched))
        key_.forget();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape)
        return false;
    if (type == QEvent::KeyRelease) {
        key_.release(key->isAutoRepeat(), key->timestamp());
        return false;
    }
    const bool fresh = key_.press(key->isAutoRepeat(), key->timestamp(), key);
    if (inLabelEditor_(static_cast<QWidget*>(watched))) {
        // The label's editor takes Esc to give up the edit; the window stays open.
        if (!fresh && key_.firstRefusal(EscapeKey::Place::Window))
            qCDebug(lcWindow) << "Esc held down or still down from an earlier press: the edit stays open";
        return !fresh;
    }
    if (static_cast<QWidget*>(watched)->window() != &window_) {
        if (fresh)
            return false;
        // A dialog opened while the key is held down would take its repeats for a cancel, and empty the box.
        if (key_.firstRefusal(EscapeKey::Place::Dialog))
            qCDebug(lcWindow) << "Esc held down or still down from an earlier press: the dialog stays open";
        return true;
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window_) {
        // An Esc that reaches the window while a dialog is open was meant for the dialog.
        if (fresh)
            modal->close();
        return true;
    }
    if (fresh)
        window_.close();
    else if (key_.firstRefusal(EscapeKey::Place::Window))
        qCDebug(lcWindow) << "Esc held down or still down from an earlier press: the window stays open";
    return true;
}

}  // namespace post
