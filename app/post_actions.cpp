/*
 * Passes posts between files and the window. Reading and writing touch no window and report
 * trouble as text, empty meaning success; the open and save commands turn that text into a log
 * line and a message box. Opening goes from bytes through parsing to applying, and the current
 * path and recent list change only once the last step succeeds. That path, kept as a window
 * property, links the commands: opening and saving set it, the sample post clears it, and the next
 * save builds its proposal on it.
 */
#include "post_actions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

#include "app_logging.h"
#include "common_dialog.h"
#include "control_names.h"
#include "post_file/post_file.h"
#include "post_picture.h"
#include "read_whole_file.h"
#include "recent_posts.h"
#include "replace_file.h"
#include "runtime_handlers.h"
#include "window_document.h"

namespace app {
namespace {

// The file the window's post was last opened from or saved to, for the next save's proposal.
const char* const kPostFileProperty = "varoPostFile";

// Label and pattern alternate between bars; only the labels are translated.
QString PostFilter()
{
    return QCoreApplication::translate("app::PostActions", "Post file") + QStringLiteral("|*.varopost|") + QCoreApplication::translate("app::PostActions", "All files") + QStringLiteral("|*");
}

// Where a post dialog opens: the folder of the last post chosen, else the desktop.
QString StartFolder()
{
    const QString last = LastPostFolder();
    return last.isEmpty() ? post::DesktopFolderPath() : QDir::toNativeSeparators(last + QLatin1Char('/'));
}

// Blocks until the message is dismissed, so callers log and update the recent list first.
void Warn(post::PostWindow& window, const QString& title, const QString& text)
{
    QMessageBox::warning(&window, title, text);
}

// The post's clock gives way to the live one at once, not at the next tick.
void ShowLiveClock(post::PostWindow& window)
{
    Tick(window);
}

// Called only after the post is applied, so a failed open leaves the property and the recent list
// alone. The property holds an absolute path and so doesn't depend on the working directory.
void Opened(post::PostWindow& window, const QString& path)
{
    ShowLiveClock(window);
    window.setProperty(kPostFileProperty, QFileInfo(path).absoluteFilePath());
    RememberRecentPost(path);
    qCDebug(lcPost).noquote() << "opened post file" << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

}  // namespace

ReadPost ReadPostFile(const QString& path)
{
    const QFileInfo info(path);
    // Tested before isFile(), which is false for a missing path too and would give it the wrong
    // reason.
    if (!info.exists())
        return {{}, QCoreApplication::translate("app::PostActions", "The file does not exist.")};
    if (!info.isFile())
        return {{}, QCoreApplication::translate("app::PostActions", "It is not a file.")};
    const picture::PictureBytes bytes = post::ReadWholeFile(path);
    // No bytes can mean an empty file or a failed read; the size on disk picks the reason.
    if (bytes.empty())
        return {{}, info.size() == 0 ? QCoreApplication::translate("app::PostActions", "The file is empty.") : QCoreApplication::translate("app::PostActions", "The file cannot be read.")};
    post::PostFileReadResult read = post::ReadPostFile(bytes);
    if (!read.ok())
        return {{}, read.reason};
    return {std::move(read.document), {}};
}

QString WritePostFile(const QString& path, const post::PostDocument& document)
{
    // An existing file whose name leaves no room for a temporary name beside it: built first, then written the
    // picture's way, which has its rule for that name.
    if (NeedsShortTemporaryName(path)) {
        const post::PostFileWriteResult written = post::PostFileBytes(document);
        // Empty bytes mean the post could not be built, and nothing is written then.
        return written.bytes.empty() ? written.reason : WritePictureFile(path, written.bytes);
    }
    // Otherwise built straight into a file beside the target and renamed over it only when complete; unbuffered,
    // so that a failure's reason is the write's own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    if (const QString failure = post::WritePostFile(document, file); !failure.isEmpty()) {
        // Drops the temporary file, so a file already at the path keeps its contents.
        file.cancelWriting();
        return failure;
    }
    // The rename happens here and can still fail after all writes went well, so success is known
    // only from this result.
    return file.commit() ? QString() : file.errorString();
}

bool OpenPostFile(post::PostWindow& window, const QString& path)
{
    ReadPost read = ReadPostFile(path);
    QString failure = read.failure;
    // Applied only when reading succeeded; a failure of either step ends in the same message
    // below.
    if (failure.isEmpty())
        failure = post::ApplyPost(window, read.document);
    if (failure.isEmpty()) {
        Opened(window, path);
        return true;
    }
    qCWarning(lcPost).noquote() << "post not opened from" << QDir::toNativeSeparators(path) << ":" << failure;
    // One arg call fills both places in a single pass. With chained calls, a file name containing
    // "%2" would take the reason's place.
    Warn(window, QCoreApplication::translate("app::PostActions", "Post not opened"),
         QCoreApplication::translate("app::PostActions", "The post could not be opened from %1.\n\n%2").arg(QDir::toNativeSeparators(path), failure));
    return false;
}

void OpenPost(post::PostWindow& window)
{
    post::CommonDialog* dialog = window.dialog(post::kOpenDialog);
    if (!dialog)
        return;
    // SavePost asks for this same dialog, so each command sets all the fields again, the unused
    // ones to empty, rather than inherit the other's title or file name.
    post::DialogSettings& settings = dialog->settings;
    settings.kind = post::DialogKind::Open;
    settings.title = QCoreApplication::translate("app::PostActions", "Open a post");
    settings.initialDirectory = StartFolder();
    settings.fileName = QString();
    settings.filter = PostFilter();
    settings.defaultExtension = QString();
    const QString path = dialog->choose(&window);
    if (path.isEmpty())
        return;
    // Remembered before the file is opened, so a post that fails to open still sets the next start
    // folder; a cancelled dialog does not.
    SetLastPostFolder(QFileInfo(path).absolutePath());
    OpenPostFile(window, path);
}

QString ProposedPostName(const QDateTime& localTime)
{
    // In Qt's format MM is the month and mm the minute, so the case matters.
    return QStringLiteral("朋友圈_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmm")) +
           QStringLiteral(".varopost");
}

void SavePost(post::PostWindow& window)
{
    post::CommonDialog* dialog = window.dialog(post::kOpenDialog);
    if (!dialog)
        return;
    const QFileInfo current(window.property(kPostFileProperty).toString());
    post::DialogSettings& settings = dialog->settings;
    settings.kind = post::DialogKind::Save;
    settings.title = QCoreApplication::translate("app::PostActions", "Save the post");
    // Name and folder are settled separately: for a post opened from posts/trip.varopost whose
    // folder has since gone, the dialog starts in StartFolder() but still proposes trip.varopost.
    // With no current file the property is empty, and so is fileName().
    settings.initialDirectory = current.fileName().isEmpty() || !current.dir().exists()
                                    ? StartFolder()
                                    : QDir::toNativeSeparators(current.absolutePath() + QLatin1Char('/'));
    settings.fileName = current.fileName().isEmpty() ? ProposedPostName(QDateTime::currentDateTime()) : current.fileName();
    settings.filter = QCoreApplication::translate("app::PostActions", "Post file") + QStringLiteral("|*.varopost");
    settings.defaultExtension = QStringLiteral("varopost");
    const QString path = dialog->choose(&window);
    if (path.isEmpty())
        return;
    SetLastPostFolder(QFileInfo(path).absolutePath());
    // Captured after the dialog closes, so the file holds the post as the window has it then.
    const QString failure = WritePostFile(path, post::CapturePost(window));
    if (failure.isEmpty()) {
        window.setProperty(kPostFileProperty, QFileInfo(path).absoluteFilePath());
        RememberRecentPost(path);
        qCDebug(lcPost).noquote() << "saved post file" << QDir::toNativeSeparators(path);
        return;
    }
    qCWarning(lcPost).noquote() << "post not saved to" << QDir::toNativeSeparators(path) << ":" << failure;
    Warn(window, QCoreApplication::translate("app::PostActions", "Post not saved"),
         QCoreApplication::translate("app::PostActions", "The post could not be saved as %1.\n\n%2").arg(QDir::toNativeSeparators(path), failure));
}

void ShowSamplePost(post::PostWindow& window)
{
    const QString failure = post::ApplyPost(window, post::SamplePost());
    // Only logged, with no message box; the current file stays as it was.
    if (!failure.isEmpty()) {
        qCWarning(lcPost).noquote() << "the sample post cannot be shown:" << failure;
        return;
    }
    ShowLiveClock(window);
    // Without this, the next save would propose the name of the file opened before, over which the
    // sample could be written.
    window.setProperty(kPostFileProperty, QString());
}

void OpenRecentPost(post::PostWindow& window, const QString& path)
{
    // Only a missing file leaves the list; one that exists but cannot be read or parsed fails in
    // OpenPostFile and keeps its entry.
    if (!QFileInfo::exists(path)) {
        ForgetRecentPost(path);
        qCDebug(lcPost).noquote() << "recent post file" << QDir::toNativeSeparators(path) << "has gone";
        Warn(window, QCoreApplication::translate("app::PostActions", "Post not opened"),
             QCoreApplication::translate("app::PostActions", "%1 no longer exists; it is taken off the recent posts.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    OpenPostFile(window, path);
}

QString PostFileArgument(const QStringList& arguments)
{
    // The first entry is the program itself. Arguments after the second are ignored, and an empty
    // result means no file was named.
    return arguments.size() > 1 ? arguments.at(1) : QString();
}

}  // namespace app
