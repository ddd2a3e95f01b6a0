#include "window_picture.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "app_logging.h"
#include "control_names.h"
#include "edit_box.h"
#include "picture/bmp.h"
#include "picture_image.h"
#include "picture_mime_data.h"
#include "transparent_label.h"

namespace app {
namespace {

// Hides caret and selection for as long as it lives. Only the box holding the focus can show either:
// the others draw no caret and paint a selection in the page's colours. A label being edited draws its text
// itself meanwhile, as it does once the edit is over.
class CaptureMode {
public:
    explicit CaptureMode(QWidget& window)
        : box_(focusedBox(window)), labels_(window.findChildren<post::TransparentLabel*>())
    {
        if (box_)
            box_->setCaptureMode(true);
        for (post::TransparentLabel* label : labels_)
            label->setCaptureMode(true);
    }
    ~CaptureMode()
    {
        if (box_)
            box_->setCaptureMode(false);
        for (post::TransparentLabel* label : labels_)
            label->setCaptureMode(false);
    }
    CaptureMode(const CaptureMode&) = delete;
    CaptureMode& operator=(const CaptureMode&) = delete;

private:
    static post::EditBox* focusedBox(QWidget& window)
    {
        for (QWidget* w = window.focusWidget(); w && w != &window; w = w->parentWidget())
            if (auto* box = qobject_cast<post::EditBox*>(w))
                return box;
        return nullptr;
    }

    post::EditBox* box_;
    QList<post::TransparentLabel*> labels_;
};

}  // namespace

void RestackForPicture(post::PostWindow& window)
{
    window.restack(post::kCoverNickname, post::Restack::Top);
    window.restack(post::kCover, post::Restack::Bottom);
}

void ExportScreenshot(post::PostWindow& window)
{
    RestackForPicture(window);
    picture::PictureBytes capture = CaptureWindowImage(window.handle());
    CopyPictureToClipboard(capture);
}

QImage RenderWindow(QWidget* window, int scale)
{
    if (!window || scale < 1)
        return {};
    const QSize size = window->frameGeometry().size() * scale;
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        qCWarning(lcExport) << "render: cannot allocate" << size;
        return {};
    }
    // The image's own ratio, not the screen's, decides how finely everything is drawn.
    image.setDevicePixelRatio(scale);
    const CaptureMode noCaret(*window);
    window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

picture::PictureBytes CaptureWindowImage(QWidget* window)
{
    // One image pixel per window pixel, whatever the screen's density.
    const QImage image = RenderWindow(window, 1);
    if (image.isNull())
        return {};
    return picture::EncodeBmp24(image.width(), image.height(), reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                static_cast<std::size_t>(image.bytesPerLine() / 4));
}

void CopyPictureToClipboard(const picture::PictureBytes& bytes)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage bitmap = post::PictureToBitmap(bytes);
    if (bitmap.isNull()) {
        qCWarning(lcExport) << "export: no image, the clipboard is emptied";
        // An empty offer still takes the clipboard over, so nothing earlier is left to paste.
        clipboard->setMimeData(new QMimeData);
        return;
    }
    // The opaque 32-bit bitmap goes on as it is: PNG, BMP, JPEG and PPM offered from it are byte for byte those
    // of a 24-bit copy, and making that copy took a third of the export.
    clipboard->setMimeData(new PictureMimeData(bitmap));
}

}  // namespace app
