#include "picture_box.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QDebug>
#include <cmath>

#include "picture_image.h"

namespace post {

picture::DecodeHint DecodeHintFor(DisplayMode mode, QSize device)
{
    picture::DecodeHint hint;
    if (mode == DisplayMode::Stretch) {
        hint.minWidth = device.width();
        hint.minHeight = device.height();
    }
    return hint;
}

PictureBox::PictureBox(const PictureLook& look, QWidget* parent)
    : QWidget(parent),
      background_(look.background.isValid() ? look.background : QApplication::palette().color(QPalette::Button)),
      mode_(look.mode)
{
    // Every paint fills the whole box itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    animation_.setSingleShot(true);
    connect(&animation_, &QTimer::timeout, this, &PictureBox::showNextFrame);
}

void PictureBox::setPicture(picture::PictureBytes bytes)
{
    bytes_ = std::move(bytes);
    decode();
    rebuildCache();
    update();
}

void PictureBox::setPicture(picture::PictureBytes bytes, picture::DecodeResult decoded)
{
    bytes_ = std::move(bytes);
    adopt(std::move(decoded));
    rebuildCache();
    update();
}

void PictureBox::decode()
{
    if (bytes_.empty()) {
        adopt({});
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize device(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    adopt(picture::DecodePicture(bytes_, DecodeHintFor(mode_, device)));
}

void PictureBox::adopt(picture::DecodeResult result)
{
    picture_.reset();
    failure_.clear();
    if (bytes_.empty())
        return;
    if (!result) {
        failure_ = QString::fromStdString(result.reason);
        qDebug().noquote() << objectName() << "shows no picture:" << failure_;
        return;
    }
    picture_ = std::move(result.picture);
}

bool PictureBox::cacheIsCurrent() const
{
    return cacheRatio_ == devicePixelRatioF() && cacheSize_ == size();
}

void PictureBox::rebuildCache()
{
    animation_.stop();
    frames_.clear();
    frame_ = 0;
    cacheRatio_ = devicePixelRatioF();
    cacheSize_ = size();
    if (!picture_ || size().isEmpty())
        return;

    const QSize device(static_cast<int>(std::ceil(width() * cacheRatio_)),
                       static_cast<int>(std::ceil(height() * cacheRatio_)));
    // A picture decoded small for an earlier, lower resolution is decoded again rather than enlarged.
    if (mode_ == DisplayMode::Stretch && (picture_->width < std::min(device.width(), picture_->naturalWidth) ||
                                          picture_->height < std::min(device.height(), picture_->naturalHeight))) {
        decode();
        if (!picture_)
            return;
    }
    const bool fewColours = screen() && screen()->depth() <= 16;
    const Qt::TransformationMode resampling = fewColours ? Qt::FastTransformation : Qt::SmoothTransformation;

    const QSize decoded(picture_->width, picture_->height);
    for (const picture::Frame& frame : picture_->frames) {
        if (mode_ == DisplayMode::Stretch && decoded != device && !picture_->hasAlpha &&
            resampling == Qt::SmoothTransformation) {
            // Scaled straight from the decoded bytes, sparing a converted copy at full size: the smooth scaler
            // ignores the fourth byte of an opaque format and gives the same pixels as from FrameToImage.
            const QImage rgbx(frame.rgba.data(), decoded.width(), decoded.height(), decoded.width() * 4,
                              QImage::Format_RGBX8888);
            QImage image = rgbx.scaled(device, Qt::IgnoreAspectRatio, resampling).convertToFormat(QImage::Format_RGB32);
            image.setDevicePixelRatio(cacheRatio_);
            frames_.push_back(std::move(image));
            continue;
        }
        QImage image = FrameToImage(*picture_, frame, background_);
        if (mode_ == DisplayMode::Stretch) {
            if (image.size() != device)
                image = image.scaled(device, Qt::IgnoreAspectRatio, resampling);
            image.setDevicePixelRatio(cacheRatio_);
        } else {
            image = image.copy(0, 0, std::min(image.width(), width()), std::min(image.height(), height()));
        }
        frames_.push_back(std::move(image));
    }
    if (frames_.size() > 1)
        animation_.start(std::max(picture_->frames[0].delayMs, 10));
}

void PictureBox::showNextFrame()
{
    if (frames_.size() < 2)
        return;
    frame_ = (frame_ + 1) % frames_.size();
    animation_.start(std::max(picture_->frames[frame_].delayMs, 10));
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    if (!cacheIsCurrent())
        rebuildCache();
    QPainter painter(this);
    // A stretched picture is opaque and covers the whole box; only what it leaves uncovered is filled.
    const bool covered = !frames_.empty() && QRectF(QPointF(0, 0), frames_[frame_].deviceIndependentSize()).contains(rect());
    if (!covered)
        painter.fillRect(rect(), background_);
    if (!frames_.empty())
        painter.drawImage(QPoint(0, 0), frames_[frame_]);
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!cacheIsCurrent())
        rebuildCache();
}

// Presses, moves and releases belong to the window, which drags itself from a picture box.
void PictureBox::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    emit doubleClicked();
}

}  // namespace post
