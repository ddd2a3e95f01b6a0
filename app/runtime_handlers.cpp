/*
 * Ties the post window to the application's actions. RuntimeHandlers fills a table of callbacks
 * for creation, the clock, the export, shortcuts, the page menu and opening files; Created starts
 * the clock timer, and Tick then keeps the displayed time current.
 */
#include "runtime_handlers.h"

#include <QCoreApplication>
#include <QTime>

#include "clock_text.h"
#include "control_names.h"
#include "page_menu.h"
#include "post_actions.h"
#include "post_picture.h"
#include "window_picture.h"

namespace app {

void Created(post::PostWindow& window)
{
    // The short first period brings the time up almost at once; Tick then slows the timer to 500.
    window.setPeriod(post::kClockTimer, 2);
    window.setCaption(QString::fromUtf8(post::kTitle));
    // The sizes are written out in the text: 392 × 3 = 1176 and 708 × 3 = 2124, so a change of
    // kPictureScale must be made here too.
    if (QWidget* strip = window.control(post::kIconStrip))
        strip->setToolTip(QCoreApplication::translate(
            "app::RuntimeHandlers",
            "Double-click: copy the post at window size (392 × 708)\n"
            "Ctrl+S: save the post at phone size (1176 × 2124) as a PNG file\n"
            "Ctrl+Shift+C: copy the post at phone size (1176 × 2124)"));
}

void Tick(post::PostWindow& window)
{
    const QTime now = QTime::currentTime();
    const QString clock = ClockText(now.hour(), now.minute());
    // The text changes once a minute; setting it again every tick would repaint the box twice a second.
    if (window.text(post::kClockText) != clock)
        window.setText(post::kClockText, clock);
    window.setPeriod(post::kClockTimer, 500);
}

post::Handlers RuntimeHandlers()
{
    post::Handlers handlers;
    handlers.created = Created;
    handlers.bound[post::Handler::ClockTick] = [](post::PostWindow& w, const QString&) { Tick(w); };
    handlers.bound[post::Handler::ExportScreenshot] = [](post::PostWindow& w, const QString&) { ExportScreenshot(w); };
    // Ctrl+S saves the picture; the post itself is saved with Shift added.
    handlers.keys = {
        {QKeySequence(Qt::CTRL | Qt::Key_S), SavePostPicture},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), CopyPostPicture},
        {QKeySequence(Qt::CTRL | Qt::Key_O), OpenPost},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), SavePost},
    };
    handlers.pageMenu = [](post::PostWindow& w, QPoint where) { OpenPageMenu(w, where); };
    handlers.openPostFile = OpenPostFile;
    return handlers;
}

}  // namespace app
