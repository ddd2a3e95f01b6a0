/*
 * Filters the application's drag events and answers those meant for one window. A drag holding a
 * post file is claimed first, wherever it is over the window; other drags go on to the picture
 * path, where the position decides which control is asked. What a drag holds is worked out when it
 * enters and remembered for the moves that follow, so an enter must come before them; a leave or a
 * drop ends that state.
 */
#include "drag_router.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <utility>

#include "dropped_picture.h"
#include "post_logging.h"

namespace post {
namespace {

// A copy, or at most a link: a source told that its data was moved may delete the file it offered.
bool takeWithoutMoving(QDropEvent& event)
{
    // Copy is tried first, so a source offering copy and move gets a copy. One offering only a
    // move gets false, and its event keeps the action it had.
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event.possibleActions() & action) {
            event.setDropAction(action);
            return true;
        }
    }
    return false;
}

}  // namespace

// Nothing is filtered until install() is called. The window is held by reference and must outlive
// the filtering.
DragRouter::DragRouter(QWidget& window, Locate locate, Drop drop, OpenPost openPost)
    : window_(window), locate_(std::move(locate)), drop_(std::move(drop)), openPost_(std::move(openPost))
{
}

DragRouter::~DragRouter()
{
    // The router has to go before the QApplication does, since qApp is null afterwards. Removing a
    // filter that was never installed does nothing.
    qApp->removeEventFilter(this);
}

void DragRouter::install()
{
    qApp->installEventFilter(this);
}

bool DragRouter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // An application filter is run for events of every kind, so this cheap test comes first and
    // lets the rest through untouched.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    // Drags over dialogs stop here, as a dialog is a window of its own.
    if (!control || control->window() != &window_)
        return false;
    if (openPost_ && routePostFile(event))
        return true;
    // Only direct children are routed, because route() maps positions one parent up, which gives
    // window coordinates for them alone.
    return !control->isWindow() && control->parentWidget() == &window_ && route(control, event);
}

// A post file is taken anywhere on the window, over a text or a picture as over the bare page.
bool DragRouter::routePostFile(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter) {
        // Each enter replaces the earlier finding, so the file's head is read once per enter and
        // not at every move.
        postFile_ = DroppedPostFile(*static_cast<QDropEvent*>(event)->mimeData());
        if (!postFile_.isEmpty())
            qCDebug(lcDrop).noquote() << "a drag holding the post file" << postFile_;
    }
    if (postFile_.isEmpty())
        return false;
    if (type == QEvent::DragLeave) {
        postFile_.clear();
        return true;
    }
    auto* located = static_cast<QDropEvent*>(event);
    // A refused post file still returns true, so it is not tried as a picture afterwards.
    if (!takeWithoutMoving(*located)) {
        located->ignore();
        return true;
    }
    located->accept();
    if (type == QEvent::Drop) {
        // Emptied before the call, so that code run by openPost_ finds no drag still pending. The
        // drop stays accepted even if opening fails.
        const QString path = std::exchange(postFile_, QString());
        if (!openPost_(path))
            qCDebug(lcDrop).noquote() << "the dropped post file" << path << "did not open";
    }
    return true;
}

void DragRouter::answer(QDragMoveEvent* event, QPoint pos)
{
    // Answered at every position, so the pointer shows whether a drop there is taken.
    const std::optional<DragTarget> under = locate_(pos);
    // takeWithoutMoving() stands last because it changes the event's action; a drag refused for
    // another reason keeps its own.
    const bool taken = offersPicture_ && under && under->takesDrops && takeWithoutMoving(*event);
    if (taken)
        event->accept();
    else
        event->ignore();
    const QString answer = QStringLiteral("a drop on %1 would be %2")
                               .arg(under ? under->name : QStringLiteral("the bare window"),
                                    taken ? QStringLiteral("taken") : QStringLiteral("refused"));
    if (answer != std::exchange(lastAnswer_, answer))
        qCDebug(lcDrop).noquote() << answer;
}

void DragRouter::drop(QDropEvent* event, QPoint pos)
{
    const std::optional<DragTarget> target = locate_(pos);
    // offersPicture_ is not asked here, as route() has already reset it; the bytes read below
    // decide.
    if (!target || !target->takesDrops || !takeWithoutMoving(*event)) {
        event->ignore();
        return;
    }
    DroppedPicture dropped = DroppedPictureBytes(*event->mimeData());
    if (dropped.bytes.empty()) {
        qCDebug(lcDrop).noquote() << target->name << "keeps its picture: of what was dropped," << dropped.failure;
        event->ignore();
        return;
    }
    if (drop_(target->name, std::move(dropped.bytes)))
        event->accept();
    else
        event->ignore();
}

bool DragRouter::route(QWidget* control, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::DragLeave || type == QEvent::Drop) {
        offersPicture_ = false;
        lastAnswer_.clear();
    }
    // A leave event carries no position or data, so it must return before the cast below.
    if (type == QEvent::DragLeave)
        return true;
    // Enter and move events are drop events too, placed in the control's own coordinates.
    auto* located = static_cast<QDropEvent*>(event);
    // For a control at (88, 314), a point (10, 20) inside it becomes (98, 334) in the window.
    const QPoint pos = control->mapToParent(located->position().toPoint());
    if (type == QEvent::DragEnter) {
        offersPicture_ = OffersPicture(*located->mimeData());
        if (!offersPicture_)
            qCDebug(lcDrop) << "a drag offering" << located->mimeData()->formats() << "holds no picture";
    }
    if (type == QEvent::Drop)
        drop(located, pos);
    else
        answer(static_cast<QDragMoveEvent*>(event), pos);
    // Consumed even when refused, so the control's own drag handling does not run.
    return true;
}

}  // namespace post
