#include "post_picture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMessageBox>
#include <QSaveFile>
#include <utility>

#include "app_logging.h"
#include "common_dialog.h"
#include "control_names.h"
#include "picture_mime_data.h"
#include "replace_file.h"
#include "window_picture.h"

namespace app {

QImage PostPicture(post::PostWindow& window)
{
    RestackForPicture(window);
    return RenderWindow(window.handle(), kPictureScale);
}

QString ProposedPictureName(const QDateTime& localTime)
{
    return QStringLiteral("朋友圈_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".png");
}

picture::PngResult PictureFileBytes(const QImage& image)
{
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return {{}, "no picture to encode"};
    return picture::EncodePngRgb(image.width(), image.height(), reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                 static_cast<std::size_t>(image.bytesPerLine() / 4));
}

QString WritePictureFile(const QString& path, const picture::PictureBytes& bytes)
{
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    const auto size = static_cast<qint64>(bytes.size());
    if (const std::optional<QString> failure = ReplaceLongNamedFile(path, data, size))
        return *failure;
    // Written beside the target and renamed over it only when complete, so a failure leaves no partial file.
    QSaveFile file(path);
    // Unbuffered: a buffered write can succeed and fail later in commit(), whose reason Qt has cleared by then.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    // A short write carries no reason; the next one fails with it (a full disk says so only then).
    for (qint64 done = 0; done < size;) {
        const qint64 written = file.write(data + done, size - done);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return reason;
        }
        done += written;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

void SavePostPicture(post::PostWindow& window)
{
    post::CommonDialog* dialog = window.dialog(post::kOpenDialog);
    if (!dialog)
        return;
    post::DialogSettings& settings = dialog->settings;
    settings.kind = post::DialogKind::Save;
    settings.title = QCoreApplication::translate("app::PostPicture", "Save the post as a picture");
    settings.initialDirectory = post::DesktopFolderPath();
    settings.fileName = ProposedPictureName(QDateTime::currentDateTime());
    settings.filter = QCoreApplication::translate("app::PostPicture", "PNG picture") + QStringLiteral("|*.png");
    settings.defaultExtension = QStringLiteral("png");
    const QString path = dialog->choose(&window);
    if (path.isEmpty())
        return;

    QString failure;
    {
        const QImage image = PostPicture(window);
        picture::PngResult png = PictureFileBytes(image);
        failure = png.bytes.empty() ? QString::fromStdString(png.reason) : WritePictureFile(path, png.bytes);
    }
    if (failure.isEmpty())
        return;
    qCWarning(lcExport).noquote() << "picture not saved to" << path << ":" << failure;
    QMessageBox::warning(&window, QCoreApplication::translate("app::PostPicture", "Picture not saved"),
                         QCoreApplication::translate("app::PostPicture", "The picture could not be saved as %1.\n\n%2")
                             .arg(QDir::toNativeSeparators(path), failure));
}

void CopyPostPicture(post::PostWindow& window)
{
    QImage image = PostPicture(window);
    if (image.isNull()) {
        qCWarning(lcExport) << "post picture: nothing rendered, the clipboard keeps what it held";
        return;
    }
    // Other programs see pixels, not points; the only reference to the image, so no pixels are copied.
    image.setDevicePixelRatio(1);
    QGuiApplication::clipboard()->setMimeData(new PictureMimeData(std::move(image)));
}

}  // namespace app
