#include "common_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "post_logging.h"

namespace post {
namespace {

// The widest of the texts, as the view draws them with its margins.
int WidestText(const QTreeView& view, const QStringList& texts)
{
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, view.fontMetrics().horizontalAdvance(text));
    return widest + 2 * margin;
}

// Qt sizes the detail view's size, type and date columns for English texts ("128.88 GB", "mp3Folder"); in
// Chinese, set in CJK faces, "26.9 KiB" and "JPEG 图像" were cut to "26.…KiB" and "JP…图像". Each column gets
// the width of the widest of the texts it shows for the pictures the tool reads and folders, as the file model
// writes them (the system locale, the mime database's comments), and the dialog the width the columns need.
void WidenForTheColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || view->header()->count() < 4) {
        qCWarning(lcWindow) << "the file dialog has no detail view of four columns; its columns keep Qt's widths";
        return;
    }
    const QLocale locale = QLocale::system();
    QStringList sizes;
    for (qint64 unit = 1; unit <= (qint64{1} << 40); unit <<= 10)
        sizes << locale.formattedDataSize(1023 * unit + unit - 1);
    QStringList types;
    const QMimeDatabase mimes;
    for (const char* name : {"inode/directory", "image/jpeg", "image/png", "image/bmp", "image/gif",
                             "image/vnd.microsoft.icon", "image/x-win-bitmap", "image/vnd.zbrush.pcx"})
        types << mimes.mimeTypeForName(QString::fromLatin1(name)).comment();
    QStringList dates;
    for (const QDate& day : {QDate(2027, 12, 28), QDate(2027, 10, 9)})
        dates << locale.toString(QDateTime(day, QTime(23, 58)), QLocale::ShortFormat);

    QHeaderView* header = view->header();
    const QStringList texts[] = {sizes, types, dates};
    int needed = header->sectionSize(0);
    for (int column = 1; column <= 3; ++column) {
        const int width = std::max(header->sectionSizeHint(column), WidestText(*view, texts[column - 1]));
        header->resizeSection(column, std::max(width, header->sectionSize(column)));
        if (!header->isSectionHidden(column))
            needed += header->sectionSize(column);
    }
    // Room for the scroll bar a long folder brings, so that it covers no column.
    needed += 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);

    const int missing = needed - view->width();
    if (missing <= 0)
        return;
    int width = dialog.width() + missing;
    if (const QScreen* screen = dialog.screen())
        width = std::min(width, screen->availableGeometry().width());
    dialog.resize(width, dialog.height());
}

// Qt's dialog selects, as a path is typed, each folder the path names on its way, and lets it go again when the
// typing moves on; but a re-sort of its folder model (late file information, under load) can bring one back
// without a word. A selected row wins over the typed name, so Save then only went into that folder. The user
// can select nothing but what the shown folder lists, so anything else selected is dropped before the choice is
// read.
//
// Qt's dialog also adds a default suffix only to names without any; with an extension set, this one makes every
// name end in it.
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget* parent, const QString& title, const QString& directory, const QString& extension)
        : QFileDialog(parent, title, directory), suffix_(extension.isEmpty() ? QString() : u'.' + extension)
    {
    }

    void accept() override
    {
        dropSelectionOutsideTheShownFolder();
        const QStringList files = selectedFiles();
        if (!suffix_.isEmpty() && files.size() == 1 && !files.constFirst().endsWith(suffix_, Qt::CaseInsensitive) &&
            !QFileInfo(files.constFirst()).isDir()) {
            // The name field keeps what was typed while it has the focus; without it, it shows the longer name,
            // which the dialog's own check then confirms when such a file exists.
            QWidget* typing = focusWidget();
            if (typing)
                typing->clearFocus();
            selectFile(files.constFirst() + suffix_);
            if (typing)
                typing->setFocus();
        }
        QFileDialog::accept();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        // Only now is the view laid out in the dialog, at the size Qt chose or restored.
        if (!widened_) {
            widened_ = true;
            WidenForTheColumns(*this);
        }
    }

private:
    void dropSelectionOutsideTheShownFolder()
    {
        // The list and the detail view share one selection.
        const auto* view = findChild<QListView*>(QStringLiteral("listView"));
        if (!view || !view->selectionModel()) {
            qCWarning(lcWindow)
                << "the file dialog has no list view; a folder selected on the way may win over the name";
            return;
        }
        QItemSelectionModel* selection = view->selectionModel();
        const QModelIndex shown = view->rootIndex();
        for (const QModelIndex& row : selection->selectedRows()) {
            if (row.parent() != shown) {
                qCDebug(lcWindow) << "dropped from the file dialog's selection, not in the shown folder:" << row.data();
                selection->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            }
        }
    }

    QString suffix_;
    bool widened_ = false;
};

}  // namespace

QStringList DialogFilters(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append(parts[i] + QStringLiteral(" (") + parts[i + 1] + u')');
    return filters;
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const DialogSettings& settings)
{
    auto made = std::make_unique<FileDialog>(parent, settings.title, settings.initialDirectory,
                                             settings.kind == DialogKind::Save ? settings.defaultExtension
                                                                               : QString());
    QFileDialog& dialog = *made;
    // Qt's own dialog: a native one may run asynchronously through a portal and behaves differently per desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(settings.kind == DialogKind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(settings.kind == DialogKind::Save ? QFileDialog::AnyFile
                       : settings.multipleFiles      ? QFileDialog::ExistingFiles
                                                     : QFileDialog::ExistingFile);
    const QStringList filters = DialogFilters(settings.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.constFirst());
    }
    // Files are listed whatever the letter case of their extension, as users of .JPG cameras expect.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!settings.fileName.isEmpty())
        dialog.selectFile(settings.fileName);
    // Application-modal: when the replace question closes, xfwm4 focuses the blocked post window, and only for
    // an application-modal dialog does Qt pass that activation on to the dialog.
    dialog.setWindowModality(Qt::ApplicationModal);
    return made;
}

bool RunFileDialog(QWidget* parent, DialogSettings& settings)
{
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(parent, settings);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    settings.fileNames.clear();
    for (const QString& file : dialog->selectedFiles())
        settings.fileNames.append(QDir::toNativeSeparators(file));
    settings.fileName = settings.fileNames.constFirst();
    return true;
}

QStringList CommonDialog::chooseSeveral(QWidget* parent)
{
    settings.fileNames.clear();
    if (!runner(parent, settings))
        return {};
    // A runner that knows only single choices names its file in fileName alone.
    if (settings.fileNames.isEmpty() && !settings.fileName.isEmpty())
        return {settings.fileName};
    return settings.fileNames;
}

QString DesktopFolderPath()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (path.isEmpty() || !QDir(path).exists())
        return {};
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path;
}

}  // namespace post
