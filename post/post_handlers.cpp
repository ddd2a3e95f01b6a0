#include "post_handlers.h"

#include "read_whole_file.h"

namespace post {
namespace {

const QString kDialog = QStringLiteral("通用对话框1");

QString chosenFile(const PostWindow& window)
{
    const CommonDialog* dialog = window.dialog(kDialog);
    return dialog ? dialog->settings.fileName : QString();
}

}  // namespace

std::map<Handler, HandlerFunction> OwnHandlers()
{
    return {
        {Handler::NicknameMirror, [](PostWindow& w, const QString&) { NicknameMirror(w); }},
        {Handler::ReplacePicture, [](PostWindow& w, const QString& box) { ReplacePicture(w, box); }},
        {Handler::ReplaceAvatars, [](PostWindow& w, const QString&) { ReplaceAvatars(w); }},
    };
}

void NicknameMirror(PostWindow& window)
{
    window.setText(QStringLiteral("透明标签5"), window.text(QStringLiteral("编辑框2")));
}

void ShowOpenDialog(PostWindow& window)
{
    CommonDialog* dialog = window.dialog(kDialog);
    if (!dialog)
        return;
    dialog->settings.initialDirectory = DesktopFolderPath();
    dialog->settings.kind = DialogKind::Open;
    // A save may have used the control in between; the open dialog has the platform's title and no extension.
    dialog->settings.title = QString();
    dialog->settings.defaultExtension = QString();
    // Left empty on a cancel, so the boxes end without a picture.
    dialog->settings.fileName = QString();
    dialog->settings.filter = QStringLiteral("图片文件|*.jpg");
    dialog->runner(&window, dialog->settings);
}

void ReplacePicture(PostWindow& window, const QString& box)
{
    ShowOpenDialog(window);
    window.setPicture(box, ReadWholeFile(chosenFile(window)));
}

void ReplaceAvatars(PostWindow& window)
{
    ShowOpenDialog(window);
    window.setPicture(QStringLiteral("图片框1"), ReadWholeFile(chosenFile(window)));
    window.setPicture(QStringLiteral("图片框3"), ReadWholeFile(chosenFile(window)));
}

}  // namespace post
