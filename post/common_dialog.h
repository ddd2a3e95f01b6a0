#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace post {

enum class DialogKind { Open, Save };

// The settings of the platform's file dialog, kept between openings.
struct DialogSettings {
    DialogKind kind = DialogKind::Open;
    QString title;
    QString fileName;
    QString filter;  // "label|pattern|label|pattern…"
    QString initialDirectory;
    // Save dialogs: appended (after a dot) to a chosen name that does not already end in it, before the
    // dialog asks about replacing an existing file.
    QString defaultExtension;
    // Open dialogs: several existing files may be chosen at once; fileNames then holds every one in the order the
    // dialog gives them, and fileName the first.
    bool multipleFiles = false;
    QStringList fileNames;
};

// "图片文件|*.jpg" becomes {"图片文件 (*.jpg)"}; a trailing label without a pattern is dropped.
QStringList DialogFilters(const QString& filter);

// Shows the dialog modally and returns true when the user chose a file; fileName then holds its path.
using DialogRunner = std::function<bool(QWidget* parent, DialogSettings& settings)>;

bool RunFileDialog(QWidget* parent, DialogSettings& settings);

// The platform dialog set up from the settings, not yet shown.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const DialogSettings& settings);

// The invisible dialog control: its settings and the way it is shown (replaceable in tests).
class CommonDialog {
public:
    DialogSettings settings;
    DialogRunner runner = RunFileDialog;

    // Shows the dialog with the settings; the file the user chose, or empty when they cancelled.
    QString choose(QWidget* parent) { return runner(parent, settings) ? settings.fileName : QString(); }
    // The same for a choice of several files: every file chosen, or none when they cancelled.
    QStringList chooseSeveral(QWidget* parent);
};

// The user's desktop folder ending in a separator, or empty when the platform has none.
QString DesktopFolderPath();

}  // namespace post
