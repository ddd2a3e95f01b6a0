#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "post_file/post_document.h"
#include "post_window.h"

namespace app {

// A post file read and understood, or why not.
struct ReadPost {
    post::PostDocument document;
    QString failure;  // empty when the document was read
};

// Reads the file whole by the rules for a chosen picture file, then the post in it.
ReadPost ReadPostFile(const QString& path);
// Writes the post whole or not at all, as Ctrl+S's picture is written: empty on success, otherwise the reason.
QString WritePostFile(const QString& path, const post::PostDocument& document);

// Opens the post file in the window as one change; on failure says so in a message naming the file and why, and
// the window stays as it was. True when it opened.
bool OpenPostFile(post::PostWindow& window, const QString& path);
// Ctrl+O: asks for a post file and opens it.
void OpenPost(post::PostWindow& window);
// Ctrl+Shift+S: asks for a file name and saves the post there; says why when it cannot.
void SavePost(post::PostWindow& window);
// Back to the built-in sample post.
void ShowSamplePost(post::PostWindow& window);
// Opens a file of the recent list; a file that has gone is said and dropped from the list.
void OpenRecentPost(post::PostWindow& window, const QString& path);

// "朋友圈_20261224_0945.varopost" for that local time.
QString ProposedPostName(const QDateTime& localTime);

// The post file named on the command line, if any: the first argument after the program's.
QString PostFileArgument(const QStringList& arguments);

}  // namespace app
