#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "post_window.h"

// The window's menus driven as a user drives them.
namespace menu_driver {

// Right-clicks a window point as the platform delivers it: to the widget there, passed up when not taken.
inline QMenu* openMenu(post::PostWindow& window, QPoint at, QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse)
{
    QWidget* under = window.childAt(at);
    QWidget* target = under ? under : &window;
    QContextMenuEvent event(reason, target->mapFrom(&window, at), window.mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

inline QAction* item(QMenu* menu, const char* name)
{
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    return nullptr;
}

// Chooses the named item of the menu opened at the point, as a click on it would.
inline void choose(post::PostWindow& window, QPoint at, const char* name)
{
    QMenu* menu = openMenu(window, at);
    QVERIFY(menu);
    QAction* action = item(menu, name);
    QVERIFY2(action, name);
    QVERIFY2(action->isEnabled(), name);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

}  // namespace menu_driver
