/*
 * Builds a new popup menu at each call and shows it without waiting for a choice. Commands go
 * through one local helper that ties an action to a function taking the window, and the recent
 * entries are made from the list as it stands at that moment. A chosen command reaches the window
 * through the event queue.
 */
#include "page_menu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <functional>

#include "post_actions.h"
#include "post_picture.h"
#include "post_window.h"
#include "recent_posts.h"
#include "window_picture.h"

namespace app {
namespace {

// The key shown beside an item, not bound by it: the window's own bindings work from anywhere in it, and Esc in an
// open menu closes only the menu.
QString WithKey(const QString& words, const QKeySequence& key)
{
    // QMenu sets the text after a tab in its shortcut column.
    return words + QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
}

// "&1 C:\posts\a.varopost" … "1&0 …": the number is the item's key.
QString RecentWords(int index, const QString& path)
{
    // Index 0 gives "&1", 8 gives "&9" and 9 gives "1&0", read as 10 with 0 as its key. A later
    // index would read 10 as well, so the wording fits ten entries at most.
    const QString number = index < 9 ? QStringLiteral("&%1").arg(index + 1) : QStringLiteral("1&0");
    QString shown = QDir::toNativeSeparators(path);
    // Doubled, an ampersand in the path shows as itself instead of marking a key. Done before the
    // number is joined on, whose own mark must stay single.
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return number + QLatin1Char(' ') + shown;
}

}  // namespace

QMenu* OpenPageMenu(post::PostWindow& window, QPoint where)
{
    auto* menu = new QMenu(&window);
    menu->setObjectName(QStringLiteral("page menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<post::PostWindow> owner(&window);
    // Used only during this call, so it may capture by reference; the connected lambda runs later
    // and holds copies.
    const auto add = [&](QMenu* into, const char* name, const QString& words, std::function<void(post::PostWindow&)> what) {
        QAction* action = into->addAction(words);
        action->setObjectName(QString::fromLatin1(name));
        // Queued: the menu has closed, and its pointer grab gone, before a dialog or a message opens.
        QObject::connect(action, &QAction::triggered, &window, [owner, what] {
            if (owner)
                what(*owner);
        }, Qt::QueuedConnection);
        return action;
    };

    add(menu, "open", WithKey(QCoreApplication::translate("app::PageMenu", "&Open post…"), QKeySequence(Qt::CTRL | Qt::Key_O)), OpenPost);
    add(menu, "save", WithKey(QCoreApplication::translate("app::PageMenu", "&Save post…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)), SavePost);
    QMenu* recent = menu->addMenu(QCoreApplication::translate("app::PageMenu", "&Recent posts"));
    recent->setObjectName(QStringLiteral("recent"));
    recent->menuAction()->setObjectName(QStringLiteral("recent"));
    const QStringList files = RecentPosts();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files.at(i);
        QAction* item = add(recent, "recent file", RecentWords(i, path),
                            [path](post::PostWindow& w) { OpenRecentPost(w, path); });
        // The plain path, since the item's text has a number, native separators and doubled
        // ampersands.
        item->setData(path);
    }
    recent->setEnabled(!files.isEmpty());
    add(menu, "sample", QCoreApplication::translate("app::PageMenu", "&New sample post"), ShowSamplePost);
    menu->addSeparator();
    add(menu, "copy screenshot", QCoreApplication::translate("app::PageMenu", "&Copy screenshot to clipboard"), ExportScreenshot);
    add(menu, "copy picture", WithKey(QCoreApplication::translate("app::PageMenu", "Copy &high-resolution picture"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)),
        CopyPostPicture);
    add(menu, "save picture", WithKey(QCoreApplication::translate("app::PageMenu", "Save high-resolution &picture…"), QKeySequence(Qt::CTRL | Qt::Key_S)),
        SavePostPicture);
    menu->addSeparator();
    add(menu, "close", WithKey(QCoreApplication::translate("app::PageMenu", "Clos&e"), QKeySequence(Qt::Key_Escape)), [](post::PostWindow& w) { w.close(); });

    // Returns at once, so the caller's pointer is good only until the menu closes.
    menu->popup(where);
    return menu;
}

}  // namespace app
