/*
 * Turns the reason a paste was refused into a translated sentence and shows it in a small
 * frameless window centred over the box. The notice is found again by its object name, so a new
 * refusal closes the one before it.
 */
#include "paste_notice.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QToolTip>

namespace post {
namespace {

constexpr int kShownMs = 4000;
constexpr char kNoticeName[] = "paste notice";

}  // namespace

QString PasteRefusalText(PasteRefusal why)
{
    switch (why) {
    case PasteRefusal::NoAnswer:
        return QCoreApplication::translate("post::PictureMenu", "The clipboard did not answer");
    case PasteRefusal::NoPicture:
        return QCoreApplication::translate("post::PictureMenu", "The clipboard holds no picture");
    // Shares the return after the switch, so the function has a result on every path.
    case PasteRefusal::Unreadable:
        break;
    }
    return QCoreApplication::translate("post::PictureMenu", "The clipboard's picture cannot be read");
}

void ShowPasteRefusal(QWidget& box, PasteRefusal why)
{
    // A window of its own, so that no export shows it; not QToolTip's, which the release of the key that chose
    // Paste would hide at once.
    QWidget* window = box.window();
    if (auto* earlier = window->findChild<QLabel*>(QString::fromLatin1(kNoticeName), Qt::FindDirectChildrenOnly))
        earlier->close();
    auto* notice = new QLabel(PasteRefusalText(why), window, Qt::ToolTip | Qt::FramelessWindowHint);
    notice->setObjectName(QString::fromLatin1(kNoticeName));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    notice->setPalette(QToolTip::palette());
    notice->setFont(QToolTip::font());
    notice->setAutoFillBackground(true);
    notice->setMargin(6);
    notice->adjustSize();
    // Needs the size adjustSize() set: a 100x20 notice over a 200x100 box lands 50 right and 40
    // down from the box's corner.
    notice->move(box.mapToGlobal(box.rect().center()) - notice->rect().center());
    notice->show();
    // With the notice as context, the timer dies with it if it is closed early.
    QTimer::singleShot(kShownMs, notice, &QWidget::close);
}

}  // namespace post
