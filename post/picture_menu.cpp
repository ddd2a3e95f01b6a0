/*
 * Builds a picture box's menu from its row in the control table and its present state, and sends
 * each choice to the window or to the picture handlers. What is enabled or checked is settled
 * once, while the menu is built. The actions hold the box's name, not a pointer to it, so the box
 * is looked up again when one runs.
 */
#include "picture_menu.h"

#include <QActionGroup>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QMenu>
#include <QPointer>

#include "dropped_picture.h"
#include "picture_box.h"
#include "post_handlers.h"
#include "post_window.h"

namespace post {
namespace {


// Decides only whether Paste is enabled. The clipboard can change while the menu is open, so
// pastePicture reads it again and may still refuse.
bool ClipboardHoldsPicture()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && ClipboardOffersPicture(*data);
}

}  // namespace

QMenu* OpenPictureMenu(PostWindow& window, const QString& box, QPoint where)
{
    const ControlRow* row = FindControl(box.toStdString());
    PictureBox* target = window.pictureBox(box);
    if (!row || !target || row->menu == PictureMenu::None)
        return nullptr;

    auto* menu = new QMenu(&window);
    menu->setObjectName(QStringLiteral("picture menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    // The window lives longer than its menu; the actions run once the menu has closed.
    QPointer<PostWindow> owner(&window);
    // The menu is the connection's context, so the connection ends with it. The inner lambda holds
    // copies because it runs after this function has returned.
    const auto run = [menu, owner](QAction* action, auto what) {
        QObject::connect(action, &QAction::triggered, menu, [owner, what] {
            if (owner)
                what(*owner);
        });
    };

    QAction* replace = menu->addAction(QCoreApplication::translate("post::PictureMenu", "R&eplace…"));
    replace->setObjectName(QStringLiteral("replace"));
    // Raises the box's double-click event, so the menu and a double click reach the same handler.
    run(replace, [box](PostWindow& w) { w.replacePicture(box); });
    QAction* paste = menu->addAction(QCoreApplication::translate("post::PictureMenu", "&Paste"));
    paste->setEnabled(ClipboardHoldsPicture());
    paste->setObjectName(QStringLiteral("paste"));
    run(paste, [box](PostWindow& w) { w.pastePicture(box); });
    menu->addSeparator();
    QAction* undo = menu->addAction(QCoreApplication::translate("post::PictureMenu", "&Undo"));
    // Only the clicked box's history counts here, though the step also goes to a box changed with
    // it.
    undo->setEnabled(target->history().canUndo());
    undo->setObjectName(QStringLiteral("undo"));
    run(undo, [box](PostWindow& w) { UndoPicture(w, box); });
    QAction* redo = menu->addAction(QCoreApplication::translate("post::PictureMenu", "&Redo"));
    redo->setEnabled(target->history().canRedo());
    redo->setObjectName(QStringLiteral("redo"));
    run(redo, [box](PostWindow& w) { RedoPicture(w, box); });
    menu->addSeparator();

    auto* fits = new QActionGroup(menu);
    // Can capture by reference because it is called only before this function returns; the action
    // itself gets copies of the name and the mode.
    const auto fit = [&](const char* name, const QString& words, DisplayMode mode, const QString& tip = {}) {
        QAction* action = menu->addAction(words);
        action->setCheckable(true);
        action->setChecked(target->mode() == mode);
        action->setToolTip(tip);
        action->setObjectName(QString::fromLatin1(name));
        fits->addAction(action);
        run(action, [box, mode](PostWindow& w) { SetFit(w, box, mode); });
    };
    fit("stretch", QCoreApplication::translate("post::PictureMenu", "&Stretch"), DisplayMode::Stretch);
    fit("crop", QCoreApplication::translate("post::PictureMenu", "&Crop to fill"), DisplayMode::Crop,
        QCoreApplication::translate("post::PictureMenu", "Ctrl+drag the picture to choose the part that shows"));
    if (row->menu == PictureMenu::FitsAndWhole)
        fit("whole", QCoreApplication::translate("post::PictureMenu", "&Whole picture"), DisplayMode::Whole);

    // Returns at once with the menu still open; the choice arrives later through the event loop.
    menu->popup(where);
    return menu;
}

}  // namespace post
