#include "common_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QStandardPaths>

#include "post_logging.h"

namespace post {
namespace {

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
    dialog.setFileMode(settings.kind == DialogKind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = DialogFilters(settings.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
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
    settings.fileName = QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
    return true;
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
