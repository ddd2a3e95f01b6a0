/*
 * Builds the menu of a picture box and ties its items to the picture operations. OpenPictureMenu
 * finds the box, adds replace, paste, undo, redo and the fits, and has addSetItems add the items
 * that only the picture area has. Enabled states, ticks and tool tips are worked out once, while
 * the menu is built. The actions hold the box's name and cell number rather than pointers to the
 * box, so each operation looks its box up again when it runs. Paste must be set up before
 * addSetItems, which copies its state for the second paste item.
 */
#include "picture_menu.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <chrono>

#include "clipboard_reader.h"
#include "dropped_picture.h"
#include "picture_area.h"
#include "picture_box.h"
#include "picture_operations.h"
#include "post_logging.h"

namespace post {
namespace {

// The menu waits no longer than a frame for the clipboard's owner to say what it holds.
constexpr auto kOwnerWait = std::chrono::milliseconds(15);

// Off only when the clipboard is known to hold no picture: an owner slow to answer may still hold one, and the
// paste itself then says what came of it.
void setPasteState(QAction& paste)
{
    const std::unique_ptr<ClipboardContents> clipboard = ReadClipboard(std::chrono::steady_clock::now() + kOwnerWait);
    const bool offered = ClipboardOffersPicture(clipboard->data());
    if (clipboard->timedOut()) {
        qCDebug(lcDrop) << "the clipboard's owner did not answer within" << kOwnerWait.count() << "ms: Paste stays on";
        paste.setToolTip(QCoreApplication::translate("post::PictureMenu", "The clipboard has not answered yet"));
    }
    paste.setEnabled(offered || clipboard->timedOut());
}

// The picture area's items: adding pictures after the others, and taking out or moving the cell right-clicked.
template <typename Run>
void addSetItems(QMenu& menu, const PictureArea& area, int cell, const QAction& paste, const Run& run)
{
    const QString box = area.objectName();
    // An area without pictures still has one cell, so count() alone cannot tell it from an area
    // with one picture.
    const bool empty = area.count() == 1 && !area.cell(0)->showsPicture();
    const bool room = empty || area.count() < kMaxPictures;
    const QString full =
        room ? QString() : QCoreApplication::translate("post::PictureMenu", "The post holds nine pictures, as many as it can");

    QAction* pasteNew = menu.addAction(QCoreApplication::translate("post::PictureMenu", "Paste as &new picture"));
    pasteNew->setObjectName(QStringLiteral("paste new"));
    // What the clipboard offers was asked once, for both pastes.
    pasteNew->setEnabled(room && paste.isEnabled());
    pasteNew->setToolTip(room ? paste.toolTip() : full);
    run(pasteNew, [box](PictureBoxes& b) { PastePictureAsNew(b, box); });
    QAction* add = menu.addAction(QCoreApplication::translate("post::PictureMenu", "&Add pictures…"));
    add->setObjectName(QStringLiteral("add"));
    add->setEnabled(room);
    // While there is room `full` is empty, and QAction then falls back to the item's own text as
    // its tool tip.
    add->setToolTip(full);
    run(add, [box](PictureBoxes& b) { AddPictures(b, box); });
    menu.addSeparator();

    QAction* remove = menu.addAction(QCoreApplication::translate("post::PictureMenu", "Re&move picture"));
    remove->setObjectName(QStringLiteral("remove"));
    remove->setEnabled(!empty);
    run(remove, [box, cell](PictureBoxes& b) { RemovePicture(b, box, cell); });
    QAction* earlier = menu.addAction(QCoreApplication::translate("post::PictureMenu", "M&ove earlier"));
    earlier->setObjectName(QStringLiteral("earlier"));
    earlier->setEnabled(cell > 0);
    run(earlier, [box, cell](PictureBoxes& b) { MovePicture(b, box, cell, cell - 1); });
    QAction* later = menu.addAction(QCoreApplication::translate("post::PictureMenu", "Move &later"));
    later->setObjectName(QStringLiteral("later"));
    // In an area of four, cell 2 can move later (3 < 4) and cell 3, the last, cannot (4 < 4).
    later->setEnabled(cell + 1 < area.count());
    run(later, [box, cell](PictureBoxes& b) { MovePicture(b, box, cell, cell + 1); });
}

}  // namespace

QMenu* OpenPictureMenu(PictureBoxes& boxes, const QString& box, QPoint where, int cell)
{
    const ControlRow* row = FindControl(box);
    PictureBox* target = AddressedBox(boxes, box, cell);
    const PictureArea* area = boxes.pictureArea(box);
    // A name the control table lacks, a cell that gives no box and a box without a menu all end
    // here, before a menu is allocated.
    if (!row || !target || row->menu == PictureMenu::None)
        return nullptr;

    auto* menu = new QMenu(boxes.handle());
    menu->setObjectName(QStringLiteral("picture menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    // The window lives longer than its menu; the actions run once the menu has closed.
    QPointer<QWidget> owner(boxes.handle());
    // Each connection holds copies of the window's guard, the operation and a plain pointer to
    // `boxes`. The guard is tested first, so the pointer is not followed once the window has gone.
    // With the menu as context object, the connections end when the menu is deleted.
    const auto run = [menu, owner, &boxes](QAction* action, auto what) {
        QObject::connect(action, &QAction::triggered, menu, [owner, what, boxes = &boxes] {
            if (owner)
                what(*boxes);
        });
    };

    QAction* replace = menu->addAction(QCoreApplication::translate("post::PictureMenu", "R&eplace…"));
    replace->setObjectName(QStringLiteral("replace"));
    run(replace, [box, cell](PictureBoxes& b) { ReplacePicture(b, box, cell); });
    QAction* paste = menu->addAction(QCoreApplication::translate("post::PictureMenu", "&Paste"));
    setPasteState(*paste);
    paste->setObjectName(QStringLiteral("paste"));
    run(paste, [box, cell](PictureBoxes& b) { PastePicture(b, box, cell); });
    if (area)
        addSetItems(*menu, *area, cell, *paste, run);
    menu->addSeparator();
    QAction* undo = menu->addAction(QCoreApplication::translate("post::PictureMenu", "&Undo"));
    undo->setEnabled(target->history().canUndo());
    undo->setObjectName(QStringLiteral("undo"));
    run(undo, [box](PictureBoxes& b) { UndoPicture(b, box); });
    QAction* redo = menu->addAction(QCoreApplication::translate("post::PictureMenu", "&Redo"));
    redo->setEnabled(target->history().canRedo());
    redo->setObjectName(QStringLiteral("redo"));
    run(redo, [box](PictureBoxes& b) { RedoPicture(b, box); });
    menu->addSeparator();

    // The group is exclusive by default, so ticking one fit unticks the others.
    auto* fits = new QActionGroup(menu);
    const auto fit = [&](const char* name, const QString& words, DisplayMode mode, const QString& tip = {}) {
        QAction* action = menu->addAction(words);
        action->setCheckable(true);
        // setChecked() emits toggled(), not triggered(), so marking the current fit does not run
        // SetFit.
        action->setChecked(target->mode() == mode);
        action->setToolTip(tip);
        action->setObjectName(QString::fromLatin1(name));
        fits->addAction(action);
        run(action, [box, mode, cell](PictureBoxes& b) { SetFit(b, box, mode, cell); });
    };
    fit("stretch", QCoreApplication::translate("post::PictureMenu", "&Stretch"), DisplayMode::Stretch);
    fit("crop", QCoreApplication::translate("post::PictureMenu", "&Crop to fill"), DisplayMode::Crop,
        QCoreApplication::translate("post::PictureMenu", "Ctrl+drag the picture to choose the part that shows"));
    // A whole picture needs the single box: a cell of several is square and cropped like the phone's.
    if (row->menu == PictureMenu::FitsAndWhole && (!area || area->count() == 1))
        fit("whole", QCoreApplication::translate("post::PictureMenu", "&Whole picture"), DisplayMode::Whole);

    // popup() returns at once, unlike exec(), so the caller gets a menu that is still open. It
    // must not use the pointer after the menu closes, as closing deletes the menu.
    menu->popup(where);
    return menu;
}

}  // namespace post
