#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "control_table.h"
#include "picture/picture.h"

namespace post {

// How many pixels a box needs decoded: a stretched picture no fewer than the box's device pixels.
picture::DecodeHint DecodeHintFor(DisplayMode mode, QSize device);

// Shows a picture on a solid background; the picture is decoded once, when set.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    PictureBox(const PictureLook& look, QWidget* parent);

    void setPicture(picture::PictureBytes bytes);
    // The same, with the bytes already decoded elsewhere (for this box's size: a coarser one is decoded again).
    void setPicture(picture::PictureBytes bytes, picture::DecodeResult decoded);
    // Takes the bytes only when they show a picture; otherwise the box stays as it was. True when taken.
    bool offerPicture(picture::PictureBytes bytes);
    const picture::PictureBytes& pictureBytes() const { return bytes_; }
    // The decoded picture, or none when the bytes were empty or did not decode.
    const std::optional<picture::Picture>& picture() const { return picture_; }
    const QString& decodeFailure() const { return failure_; }
    QColor background() const { return background_; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void decode();
    void adopt(picture::DecodeResult result);
    QSize deviceSize(qreal ratio) const;
    Qt::TransformationMode resampling() const;
    // The frame scaled to `device` pixels: blended, and resampled from the decoded pixels.
    QImage scaledFrame(const picture::Picture& source, std::size_t frame, QSize device, qreal ratio) const;
    QImage frameAtScale(qreal ratio) const;
    void rebuildCache();
    bool cacheIsCurrent() const;
    void showNextFrame();

    QColor background_;
    DisplayMode mode_;
    picture::PictureBytes bytes_;
    std::optional<picture::Picture> picture_;
    QString failure_;
    std::vector<QImage> frames_;  // ready to draw: blended, scaled to the box at the device's resolution
    qreal cacheRatio_ = 0;
    QSize cacheSize_;
    std::size_t frame_ = 0;
    QTimer animation_;
};

}  // namespace post
