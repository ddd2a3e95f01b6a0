#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

namespace app {

// Post files the recent list keeps.
inline constexpr int kRecentPosts = 10;

// The list with `path` first: most recent first, each file once, at most kRecentPosts.
QStringList WithRecent(QStringList list, const QString& path);
// The list without `path`.
QStringList WithoutRecent(QStringList list, const QString& path);

// Where the tool keeps what it remembers between runs: the platform's place for an application's settings (the
// registry on Windows, ~/.config/varo-post/ elsewhere), or the file given to UseSettingsFile.
std::unique_ptr<QSettings> Settings();
// Keeps the settings in this INI file instead, so that tests never touch the user's; empty goes back.
void UseSettingsFile(const QString& path);

QStringList RecentPosts();
void RememberRecentPost(const QString& path);
void ForgetRecentPost(const QString& path);

// The folder the post dialogs last chose a file in; empty when none was chosen or it has gone.
QString LastPostFolder();
void SetLastPostFolder(const QString& folder);

}  // namespace app
