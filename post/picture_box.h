#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <span>

#include "control_table.h"
#include "picture/picture.h"
#include "picture_history.h"

namespace post {

// How many pixels a box needs decoded: as many as the fit shows of the picture at the box's device pixels.
picture::DecodeHint DecodeHintFor(DisplayMode mode, QSize device);

// One frame as a box of `box` points shows it at `device` pixels: blended over the background, resampled from the
// decoded pixels to the fit (for a crop, the part `crop` places in the box) or cut to the box (top left). Needs no
// widget, so any thread may make it.
QImage ScaledFrame(const picture::Picture& source, std::size_t frame, DisplayMode mode, QColor background, QSize box,
                   QSize device, qreal ratio, Qt::TransformationMode resampling, QPointF crop = {0.5, 0.5});

// Picture bytes decoded and made ready to draw for a box of a known look and size at one device pixel per point,
// away from the box (on another thread); a box adopts what matches its own screen and makes the rest itself.
struct PreparedPicture {
    picture::PictureBytes bytes;
    picture::DecodeResult decoded;
    // The pixels of a still `decoded` picture whose one frame is left empty: they stay where they lie, as long as
    // the one they outlive, until the box draws from them.
    std::span<const std::uint8_t> stillPixels;
    std::vector<QImage> frames;  // for `size` at one pixel per point, smoothly resampled; empty when not made
    QSize size;
    QColor background;
    DisplayMode mode = DisplayMode::Stretch;
};
PreparedPicture PreparePicture(picture::PictureBytes bytes, const PictureLook& look, QSize size);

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
    // The same, with the decoding and scaling already done elsewhere as far as they fit this box.
    void setPicture(PreparedPicture prepared);
    const picture::PictureBytes& pictureBytes() const;
    // The decoded picture, or none when the bytes were empty or did not decode.
    const std::optional<picture::Picture>& picture() const;
    const QString& decodeFailure() const { return failure_; }
    QColor background() const { return background_; }

    // The fit for this picture and the later ones; a crop starts centred.
    void setMode(DisplayMode mode);
    DisplayMode mode() const { return mode_; }
    // Where a cropped picture lies, 0 to 1 of what the box cannot hold along each side.
    QPointF crop() const { return crop_; }
    // Slides a cropped picture by a distance in points, as far as it still covers the box.
    void moveCrop(QPointF by);

    // What the box shows, to keep and to show again.
    PictureState state() const;
    void restore(const PictureState& state);
    // The same, with the bytes already decoded elsewhere for decodeHint(state.mode).
    void restore(const PictureState& state, picture::DecodeResult decoded);
    // What a decode of a picture shown in this box with this fit needs, at the box's screen.
    picture::DecodeHint decodeHint(DisplayMode mode) const;
    PictureHistory& history() { return history_; }
    // A slide of the crop by a drag, remembered as one change when it ends.
    void beginCropMove();
    void endCropMove(std::uint64_t change = 0);
    // Lets Ctrl and the left button slide a cropped picture, leaving plain drags to the window.
    void setCropMovable(bool movable) { cropMovable_ = movable; }

signals:
    void doubleClicked();
    // A Ctrl+drag on a cropped picture: its start, each step in points, its end.
    void cropDragStarted();
    void cropDragged(QPointF by);
    void cropDragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void decode();
    void adopt(picture::DecodeResult result, picture::DecodeHint hint);
    const picture::Picture& decodedPixels() const;
    void releaseLargePixels() const;
    QSize deviceSize(qreal ratio) const;
    Qt::TransformationMode resampling() const;
    QImage scaledFrame(const picture::Picture& source, std::size_t frame, QSize device, qreal ratio) const;
    QImage frameAtScale(qreal ratio) const;
    void rebuildCache();
    bool cacheIsCurrent() const;
    void showNextFrame();
    void setBytes(picture::PictureBytes bytes);

    QColor background_;
    DisplayMode mode_;
    QPointF crop_{0.5, 0.5};
    std::shared_ptr<const picture::PictureBytes> bytes_;
    // Filled in from `pendingPixels_` on first use, by const readers too.
    mutable std::optional<picture::Picture> picture_;
    mutable std::span<const std::uint8_t> pendingPixels_;
    mutable bool released_ = false;  // the still frame's pixels given back, to be decoded again from the bytes
    QString failure_;
    picture::DecodeHint decodedFor_;  // what `picture_` was decoded for
    std::vector<QImage> frames_;  // ready to draw: blended, scaled to the box at the device's resolution
    qreal cacheRatio_ = 0;
    QSize cacheSize_;
    std::size_t frame_ = 0;
    QTimer animation_;
    PictureHistory history_;
    bool cropMovable_ = false;
    std::optional<QPointF> cropDrag_;
    std::optional<PictureState> cropStart_;  // where the last step of a crop drag ended, in global points
};

}  // namespace post
