/*
 * Keeps the list of recent post files and the last used folder in a settings store. RecentPosts
 * reads the list, WithRecent and WithoutRecent work out a changed copy without touching the store,
 * and StoreRecent writes that copy back whole. Settings opens the store anew for each access, so
 * UseSettingsFile takes effect from the next call on.
 */
#include "recent_posts.h"

#include <QDir>
#include <QFileInfo>

#include "app_logging.h"

namespace app {
namespace {

const QString kRecentKey = QStringLiteral("posts/recent");
const QString kFolderKey = QStringLiteral("posts/lastFolder");

QString& SettingsFile()
{
    static QString file;
    return file;
}

// The same file however its path was written: the same path once made absolute and clean, or, for files that are
// there, the same file behind its links.
bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a), second(b);
    if (QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath()))
        return true;
    // canonicalFilePath is empty for a file that does not exist; without the empty check, two
    // different missing files would count as the same one.
    const QString canonical = first.canonicalFilePath();
    return !canonical.isEmpty() && canonical == second.canonicalFilePath();
}

}  // namespace

QStringList WithRecent(QStringList list, const QString& path)
{
    // Taking the file out before putting it in front keeps it from appearing twice. With ten other
    // files listed, the new one makes eleven and the last, the oldest, drops out.
    list = WithoutRecent(std::move(list), path);
    list.prepend(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (list.size() > kRecentPosts)
        list.removeLast();
    return list;
}

QStringList WithoutRecent(QStringList list, const QString& path)
{
    list.removeIf([&](const QString& kept) { return kept.isEmpty() || SameFile(kept, path); });
    return list;
}

std::unique_ptr<QSettings> Settings()
{
    if (!SettingsFile().isEmpty())
        return std::make_unique<QSettings>(SettingsFile(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("varo-post"),
                                       QStringLiteral("varo-post"));
}

void UseSettingsFile(const QString& path)
{
    SettingsFile() = path;
}

QStringList RecentPosts()
{
    QStringList list = Settings()->value(kRecentKey).toStringList();
    // Written by another version or by hand: kept to the list's own rules.
    list.removeIf([](const QString& path) { return path.isEmpty(); });
    while (list.size() > kRecentPosts)
        list.removeLast();
    return list;
}

namespace {

void StoreRecent(const QStringList& list)
{
    const std::unique_ptr<QSettings> settings = Settings();
    settings->setValue(kRecentKey, list);
    // Writes now rather than on destruction, so that the status below can report a failed write.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        qCWarning(lcPost).noquote() << "the recent list could not be kept in" << settings->fileName();
}

}  // namespace

void RememberRecentPost(const QString& path)
{
    StoreRecent(WithRecent(RecentPosts(), path));
}

void ForgetRecentPost(const QString& path)
{
    StoreRecent(WithoutRecent(RecentPosts(), path));
}

QString LastPostFolder()
{
    const QString folder = Settings()->value(kFolderKey).toString();
    // Checked on every read: a folder that has gone gives an empty result, but its stored value
    // stays.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void SetLastPostFolder(const QString& folder)
{
    const std::unique_ptr<QSettings> settings = Settings();
    settings->setValue(kFolderKey, folder);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        qCWarning(lcPost).noquote() << "the last folder could not be kept in" << settings->fileName();
}

}  // namespace app
