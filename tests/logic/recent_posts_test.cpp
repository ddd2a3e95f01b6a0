/*
 * Tests the recent-post list on two levels. WithRecent and WithoutRecent take a list and return
 * one, so they are checked on literal lists. RecentPosts, RememberRecentPost, ForgetRecentPost and
 * LastPostFolder work through stored settings, so their tests first create an OwnSettings that
 * points the settings at a temporary file. Short names become full paths through PostPath, and
 * lists are compared as one joined string.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "recent_posts.h"

namespace {

// An absolute folder on every platform: "/posts/" here, "C:/posts/" (the system drive) on Windows, where a path
// without a drive is not absolute and would gain the current one.
QString PostFolder()
{
    return QDir::rootPath() + QStringLiteral("posts/");
}

QString PostPath(const char* name)
{
    return PostFolder() + QString::fromUtf8(name) + QStringLiteral(".varopost");
}

QStringList Paths(std::initializer_list<const char*> names)
{
    QStringList paths;
    for (const char* name : names)
        paths << PostPath(name);
    return paths;
}

// Joins into one string so that a failed comparison prints both lists readably. The names used
// here hold no spaces, so the separator stays unambiguous.
std::string Joined(const QStringList& list)
{
    return list.join(QLatin1Char(' ')).toStdString();
}

// Settings of the test's own, in a folder gone with it.
struct OwnSettings {
    QTemporaryDir folder;
    OwnSettings() { app::UseSettingsFile(folder.filePath(QStringLiteral("settings.ini"))); }
    // A destructor's body runs before its members are destroyed, so the settings are switched away
    // while the folder still exists.
    ~OwnSettings() { app::UseSettingsFile({}); }
};

}  // namespace

TEST(RecentPosts, NewestFirstEachFileOnceAtMostTen)
{
    struct Case {
        const char* what;
        QStringList before;
        const char* added;
        QStringList after;
    };
    // Lists run newest first. In the row for the eleventh, "10" is last and so is the one dropped;
    // when "10" itself is added it only moves, and the length stays ten.
    const Case cases[] = {
        {"first of an empty list", {}, "a", Paths({"a"})},
        {"goes in front", Paths({"a", "b"}), "c", Paths({"c", "a", "b"})},
        {"one already there moves to the front", Paths({"a", "b", "c"}), "c", Paths({"c", "a", "b"})},
        {"the front one stays alone", Paths({"a", "b"}), "a", Paths({"a", "b"})},
        {"the eleventh drops the oldest", Paths({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), "new",
         Paths({"new", "1", "2", "3", "4", "5", "6", "7", "8", "9"})},
        {"a full list's own file drops nothing", Paths({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), "10",
         Paths({"10", "1", "2", "3", "4", "5", "6", "7", "8", "9"})},
        {"empty entries written by hand go", QStringList{QString(), Paths({"a"}).front()}, "b", Paths({"b", "a"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Joined(app::WithRecent(c.before, PostPath(c.added))), Joined(c.after)) << c.what;
    }
}

TEST(RecentPosts, TheSameFileWrittenTwoWaysIsOneEntry)
{
    // With "." and "sub/.." resolved this is the second entry's path, so it moves to the front and
    // the list stays at two.
    const QStringList list = app::WithRecent(Paths({"a", "b"}), PostFolder() + QStringLiteral("./sub/../b.varopost"));
    EXPECT_EQ(Joined(list), Joined(Paths({"b", "a"})));
}

TEST(RecentPosts, ARelativePathIsKeptAbsolute)
{
    const QStringList list = app::WithRecent({}, QStringLiteral("here.varopost"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.front().toStdString(), QDir::current().absoluteFilePath(QStringLiteral("here.varopost")).toStdString());
}

TEST(RecentPosts, APathFromTheRootIsKeptWithItsDrive)
{
    // The current folder's drive on Windows ("Z:" under Wine); nothing elsewhere.
    const QString drive = QDir::currentPath().section(QLatin1Char('/'), 0, 0);
    const QStringList list = app::WithRecent({}, QStringLiteral("/posts/a.varopost"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.front().toStdString(), (drive + QStringLiteral("/posts/a.varopost")).toStdString());
}

TEST(RecentPosts, RemovingTakesOnlyThatFile)
{
    EXPECT_EQ(Joined(app::WithoutRecent(Paths({"a", "b", "c"}), Paths({"b"}).front())), Joined(Paths({"a", "c"})));
    EXPECT_EQ(Joined(app::WithoutRecent(Paths({"a"}), Paths({"z"}).front())), Joined(Paths({"a"})));
}

TEST(RecentPosts, KeptInTheSettingsBetweenReadings)
{
    OwnSettings settings;
    EXPECT_TRUE(app::RecentPosts().isEmpty());
    // The list grows as a, then b a, then c b a; the second a moves up and gives a c b.
    for (const char* name : {"a", "b", "c", "a"})
        app::RememberRecentPost(Paths({name}).front());
    EXPECT_EQ(Joined(app::RecentPosts()), Joined(Paths({"a", "c", "b"})));
    app::ForgetRecentPost(Paths({"c"}).front());
    EXPECT_EQ(Joined(app::RecentPosts()), Joined(Paths({"a", "b"})));
    EXPECT_TRUE(QFile::exists(settings.folder.filePath(QStringLiteral("settings.ini"))));
}

TEST(RecentPosts, AListLongerThanTenWrittenElsewhereReadsAsTen)
{
    OwnSettings settings;
    QStringList many;
    for (int i = 0; i < 14; ++i)
        many << PostPath(std::to_string(i).c_str());
    // Writes the key directly, past RememberRecentPost, so the limit has to be applied on reading:
    // of 0 to 13, the first ten, 0 to 9, remain.
    app::Settings()->setValue(QStringLiteral("posts/recent"), many);
    EXPECT_EQ(Joined(app::RecentPosts()), Joined(many.mid(0, 10)));
}

TEST(RecentPosts, TheLastFolderIsForgottenOnceItHasGone)
{
    OwnSettings settings;
    EXPECT_TRUE(app::LastPostFolder().isEmpty());
    const QString folder = settings.folder.filePath(QStringLiteral("posts"));
    // The folder must exist before it is read back, since a stored folder that is gone reads as
    // empty.
    ASSERT_TRUE(QDir().mkpath(folder));
    app::SetLastPostFolder(folder);
    EXPECT_EQ(app::LastPostFolder().toStdString(), folder.toStdString());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(app::LastPostFolder().isEmpty());
}
