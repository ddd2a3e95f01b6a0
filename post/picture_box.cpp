#include "picture_box.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "assets.h"
#include "picture_image.h"
#include "post_logging.h"

namespace post {

picture::DecodeHint DecodeHintFor(DisplayMode mode, QSize device)
{
    picture::DecodeHint hint;
    if (mode != DisplayMode::TopLeft) {
        // Scaled alike both ways, a stretched or cropped picture needs the box's pixels along the side that needs
        // more; a whole picture fills the box along one side only.
        hint.minWidth = device.width();
        hint.minHeight = device.height();
        hint.eitherSide = mode == DisplayMode::Whole;
    }
    return hint;
}

namespace {

const picture::PictureBytes kNoBytes;

bool SameHint(const picture::DecodeHint& a, const picture::DecodeHint& b)
{
    return a.minWidth == b.minWidth && a.minHeight == b.minHeight && a.eitherSide == b.eitherSide;
}

// The page behind the post, which a whole picture leaves uncovered.
const QColor kPageWhite{0xFF, 0xFF, 0xFF};

}  // namespace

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

const picture::PictureBytes& PictureBox::pictureBytes() const
{
    return bytes_ ? *bytes_ : kNoBytes;
}

void PictureBox::setBytes(picture::PictureBytes bytes)
{
    // Bytes equal to those another box or step holds share that copy.
    bytes_ = history_.ledger().share(std::move(bytes));
    crop_ = {0.5, 0.5};
}

void PictureBox::setPicture(picture::PictureBytes bytes)
{
    setBytes(std::move(bytes));
    decode();
    rebuildCache();
    update();
}

void PictureBox::setPicture(picture::PictureBytes bytes, picture::DecodeResult decoded)
{
    setBytes(std::move(bytes));
    adopt(std::move(decoded), DecodeHintFor(mode_, deviceSize(devicePixelRatioF())));
    rebuildCache();
    update();
}

void PictureBox::setPicture(PreparedPicture prepared)
{
    setBytes(std::move(prepared.bytes));
    adopt(std::move(prepared.decoded), DecodeHintFor(prepared.mode, prepared.size));
    if (!prepared.stillPixels.empty()) {
        if (picture_ && picture_->frames.size() == 1 && picture_->frames.front().rgba.empty() &&
            prepared.stillPixels.size() == static_cast<std::size_t>(picture_->width) * picture_->height * 4) {
            pendingPixels_ = prepared.stillPixels;
        } else {
            qCWarning(lcPicture).noquote()
                << objectName() << "was given pixels that do not fit its picture; decoding the bytes";
            decode();
        }
    }
    const bool fits = picture_ && prepared.size == size() && prepared.mode == mode_ && devicePixelRatioF() == 1 &&
                      resampling() == Qt::SmoothTransformation &&
                      (!picture_->hasAlpha || prepared.background == background_) &&
                      prepared.frames.size() == picture_->frames.size();
    if (!fits) {
        // Made for another size or screen: decoded again where too coarse, and scaled here.
        rebuildCache();
    } else {
        animation_.stop();
        frames_ = std::move(prepared.frames);
        frame_ = 0;
        cacheRatio_ = 1;
        cacheSize_ = size();
        if (frames_.size() > 1)
            animation_.start(std::max(picture_->frames[0].delayMs, 10));
    }
    update();
}

bool PictureBox::offerPicture(picture::PictureBytes bytes)
{
    picture::DecodeResult result = picture::DecodePicture(bytes, DecodeHintFor(mode_, deviceSize(devicePixelRatioF())));
    if (!result) {
        qCDebug(lcPicture).noquote() << objectName() << "keeps its picture; the bytes offered show none:"
                                     << QString::fromStdString(result.reason);
        return false;
    }
    setPicture(std::move(bytes), std::move(result));
    return true;
}

void PictureBox::decode()
{
    const picture::DecodeHint hint = DecodeHintFor(mode_, deviceSize(devicePixelRatioF()));
    if (!bytes_) {
        adopt({}, hint);
        return;
    }
    adopt(picture::DecodePicture(*bytes_, hint), hint);
}

void PictureBox::setMode(DisplayMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    crop_ = {0.5, 0.5};
    // A whole picture decoded for its box may be too coarse to cover it.
    rebuildCache();
    update();
}

void PictureBox::moveCrop(QPointF by)
{
    if (mode_ != DisplayMode::Crop || !picture_ || size().isEmpty())
        return;
    const QSize natural(picture_->naturalWidth, picture_->naturalHeight);
    const QSizeF cover = QSizeF(natural).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QSizeF spare(cover.width() - width(), cover.height() - height());
    // Dragging the picture right brings its left part into the box.
    const QPointF moved(spare.width() > 0 ? std::clamp(crop_.x() - by.x() / spare.width(), 0.0, 1.0) : 0.5,
                        spare.height() > 0 ? std::clamp(crop_.y() - by.y() / spare.height(), 0.0, 1.0) : 0.5);
    if (moved == crop_)
        return;
    crop_ = moved;
    rebuildCache();
    update();
}

void PictureBox::beginCropMove()
{
    cropStart_ = state();
}

void PictureBox::endCropMove(std::uint64_t change)
{
    if (cropStart_)
        history_.remember(std::move(*cropStart_), state(), change);
    cropStart_.reset();
    releaseLargePixels();
}

PictureState PictureBox::state() const
{
    return {bytes_, mode_, crop_};
}

void PictureBox::restore(const PictureState& state)
{
    const bool sameBytes = state.bytes == bytes_;
    bytes_ = state.bytes;
    mode_ = state.mode;
    crop_ = state.crop;
    if (!sameBytes)
        decode();
    rebuildCache();
    update();
}

void PictureBox::restore(const PictureState& state, picture::DecodeResult decoded)
{
    bytes_ = state.bytes;
    mode_ = state.mode;
    crop_ = state.crop;
    adopt(std::move(decoded), decodeHint(mode_));
    rebuildCache();
    update();
}

picture::DecodeHint PictureBox::decodeHint(DisplayMode mode) const
{
    return DecodeHintFor(mode, deviceSize(devicePixelRatioF()));
}

void PictureBox::adopt(picture::DecodeResult result, picture::DecodeHint hint)
{
    decodedFor_ = hint;
    picture_.reset();
    pendingPixels_ = {};
    released_ = false;
    failure_.clear();
    if (!bytes_)
        return;
    if (!result) {
        failure_ = QString::fromStdString(result.reason);
        qCDebug(lcPicture).noquote() << objectName() << "shows no picture:" << failure_;
        return;
    }
    picture_ = std::move(result.picture);
}

const std::optional<picture::Picture>& PictureBox::picture() const
{
    if (picture_)
        decodedPixels();
    return picture_;
}

const picture::Picture& PictureBox::decodedPixels() const
{
    if (!pendingPixels_.empty()) {
        // The first frame on screen was made without them; most boxes never need them.
        picture_->frames.front().rgba.assign(pendingPixels_.begin(), pendingPixels_.end());
        pendingPixels_ = {};
    }
    if (released_) {
        // Given back after the frames were made: decoded again as they were, so they give the same pixels.
        picture::DecodeResult again = picture::DecodePicture(*bytes_, decodedFor_);
        std::vector<std::uint8_t>& rgba = picture_->frames.front().rgba;
        if (again && again.picture->width == picture_->width && again.picture->height == picture_->height &&
            again.picture->frames.size() == 1) {
            rgba = std::move(again.picture->frames.front().rgba);
        } else {
            // Only short memory could get here; black pixels of the right size keep every reader in bounds.
            qCWarning(lcPicture).noquote() << objectName() << "could not decode its picture again:"
                                 << QString::fromStdString(again.reason);
            rgba.assign(static_cast<std::size_t>(picture_->width) * picture_->height * 4, 0);
        }
        released_ = false;
    }
    return *picture_;
}

QSize PictureBox::deviceSize(qreal ratio) const
{
    return {static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio))};
}

namespace {

// Decoded smaller than the device pixels the fit must fill and than its own natural size: decoding again adds
// detail.
bool TooCoarse(const picture::Picture& picture, QSize device, DisplayMode mode)
{
    if (mode == DisplayMode::TopLeft)
        return false;
    const bool narrow = picture.width < std::min(device.width(), picture.naturalWidth);
    const bool low = picture.height < std::min(device.height(), picture.naturalHeight);
    return mode == DisplayMode::Whole ? narrow && low : narrow || low;
}

// The frame as an opaque image of `size` pixels.
QImage Resampled(const picture::Picture& source, const picture::Frame& frame, QColor background, QSize size,
                 Qt::TransformationMode resampling)
{
    const QSize decoded(source.width, source.height);
    if (decoded != size && !source.hasAlpha && resampling == Qt::SmoothTransformation) {
        // Scaled straight from the decoded bytes, sparing a converted copy at full size: the smooth scaler
        // ignores the fourth byte of an opaque format and gives the same pixels as from FrameToImage.
        const QImage rgbx(frame.rgba.data(), decoded.width(), decoded.height(), decoded.width() * 4,
                          QImage::Format_RGBX8888);
        QImage image = rgbx.scaled(size, Qt::IgnoreAspectRatio, resampling);
        // Where it lies: the same bytes per pixel, and no second copy of the scaled picture.
        image.convertTo(QImage::Format_RGB32);
        return image;
    }
    QImage image = FrameToImage(source, frame, background);
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, resampling);
    return image;
}

// The largest picture a crop scales whole before cutting the box out of it, as every picture of ordinary
// proportions does (64 MiB); one far longer or wider than the box is cut from its source first.
constexpr std::int64_t kWholeCoverPixels = std::int64_t{1} << 24;

// QSize::scaled's cover, without its sides overflowing for a picture hundreds of times longer than the box.
std::pair<std::int64_t, std::int64_t> CoverSize(QSize natural, QSize device)
{
    const std::int64_t width = natural.width(), height = natural.height();
    const std::int64_t byHeight = std::int64_t{device.height()} * width / height;
    std::pair<std::int64_t, std::int64_t> cover =
        byHeight >= device.width() ? std::pair{byHeight, std::int64_t{device.height()}}
                                   : std::pair{std::int64_t{device.width()}, device.width() * height / width};
    return {std::max<std::int64_t>(cover.first, device.width()), std::max<std::int64_t>(cover.second, device.height())};
}

// The `shown` part of the frame scaled to `cover`, from just the source pixels under it: the whole cover of a
// picture of extreme proportions would not fit in memory.
QImage CroppedPart(const picture::Picture& source, const picture::Frame& frame, QColor background,
                   std::pair<std::int64_t, std::int64_t> cover, std::pair<std::int64_t, std::int64_t> corner,
                   QSize shown, Qt::TransformationMode resampling)
{
    // Source pixels per cover pixel along each side.
    const double fx = double(source.width) / double(cover.first);
    const double fy = double(source.height) / double(cover.second);
    // A source pixel more on each side than the box shows: the scaler holds the edge pixels of what it is given
    // for half a pixel, as it does only at the picture's own edges when it scales the whole.
    const auto span = [](std::int64_t start, int length, double factor, int limit) {
        const int first = std::clamp(int(std::floor(double(start) * factor)) - 1, 0, limit - 1);
        const int last = std::clamp(int(std::ceil(double(start + length) * factor)) + 1, first + 1, limit);
        return std::pair{first, last};
    };
    const auto [left, right] = span(corner.first, shown.width(), fx, source.width);
    const auto [top, bottom] = span(corner.second, shown.height(), fy, source.height);
    // Where the box starts in the scaled part, and the part's size at the cover's scale.
    const int dx = std::max(0, int(std::lround(double(corner.first) - left / fx)));
    const int dy = std::max(0, int(std::lround(double(corner.second) - top / fy)));
    const QSize scaled(std::max(int(std::lround((right - left) / fx)), dx + shown.width()),
                       std::max(int(std::lround((bottom - top) / fy)), dy + shown.height()));
    const QRect part(left, top, right - left, bottom - top);
    QImage image;
    if (!source.hasAlpha)
        image = QImage(frame.rgba.data(), source.width, source.height, source.width * 4, QImage::Format_RGBX8888)
                    .copy(part);
    else
        image = FrameToImage(source, frame, background).copy(part);
    image = image.scaled(scaled, Qt::IgnoreAspectRatio, resampling).copy(QRect(QPoint(dx, dy), shown));
    image.convertTo(QImage::Format_RGB32);
    return image;
}

}  // namespace

Qt::TransformationMode PictureBox::resampling() const
{
    const bool fewColours = screen() && screen()->depth() <= 16;
    return fewColours ? Qt::FastTransformation : Qt::SmoothTransformation;
}

QImage ScaledFrame(const picture::Picture& source, std::size_t index, DisplayMode mode, QColor background, QSize box,
                   QSize device, qreal ratio, Qt::TransformationMode resampling, QPointF crop)
{
    const picture::Frame& frame = source.frames[index];
    // Proportions from the natural size, which a reduced decode rounds.
    const QSize natural(source.naturalWidth, source.naturalHeight);
    QImage image;
    switch (mode) {
    case DisplayMode::TopLeft:
        image = FrameToImage(source, frame, background);
        return image.copy(0, 0, std::min(image.width(), box.width()), std::min(image.height(), box.height()));
    case DisplayMode::Stretch:
        image = Resampled(source, frame, background, device, resampling);
        break;
    case DisplayMode::Crop: {
        const auto cover = CoverSize(natural, device);
        const std::pair<std::int64_t, std::int64_t> corner{
            qRound64(double(cover.first - device.width()) * crop.x()),
            qRound64(double(cover.second - device.height()) * crop.y())};
        if (cover.first * cover.second <= kWholeCoverPixels)
            image = Resampled(source, frame, background, QSize(int(cover.first), int(cover.second)), resampling)
                        .copy(QRect(QPoint(int(corner.first), int(corner.second)), device));
        else
            image = CroppedPart(source, frame, background, cover, corner, device, resampling);
        break;
    }
    case DisplayMode::Whole:
        image = Resampled(source, frame, background, natural.scaled(device, Qt::KeepAspectRatio).expandedTo({1, 1}),
                          resampling);
        break;
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

PreparedPicture PreparePicture(picture::PictureBytes bytes, const PictureLook& look, QSize size)
{
    PreparedPicture out;
    out.size = size;
    out.background = look.background;
    out.mode = look.mode;
    if (!bytes.empty())
        out.decoded = picture::DecodePicture(bytes, DecodeHintFor(look.mode, size));
    out.bytes = std::move(bytes);
    // The platform's colour is only known to the box; a picture blended over it is made there.
    if (out.decoded && (look.background.isValid() || !out.decoded.picture->hasAlpha)) {
        const picture::Picture& picture = *out.decoded.picture;
        for (std::size_t i = 0; i < picture.frames.size(); ++i)
            out.frames.push_back(ScaledFrame(picture, i, look.mode, look.background, size, size, 1,
                                             Qt::SmoothTransformation));
    }
    return out;
}

QImage PictureBox::scaledFrame(const picture::Picture& source, std::size_t index, QSize device, qreal ratio) const
{
    return ScaledFrame(source, index, mode_, background_, size(), device, ratio, resampling(), crop_);
}

QImage PictureBox::frameAtScale(qreal ratio) const
{
    const QSize device = deviceSize(ratio);
    std::optional<picture::Picture> finer;
    // The built-in photographs are drawn again from their own finer drawing, not enlarged.
    const picture::PictureBytes* finerArtwork = ratio > 1 ? FinerArtwork(*bytes_) : nullptr;
    // Below the screen's density (the export on a denser screen) the picture held was decoded for more pixels;
    // decoded for these, it gives the very pixels a box on a plain screen shows.
    const bool decodedDenser = ratio < cacheRatio_;
    if (finerArtwork || decodedDenser || TooCoarse(*picture_, device, mode_)) {
        // Only as many pixels as the device needs: a 50 MP photograph is never decoded whole for this.
        picture::DecodeResult again =
            picture::DecodePicture(finerArtwork ? *finerArtwork : *bytes_, DecodeHintFor(mode_, device));
        if (again && again.picture->frames.size() == picture_->frames.size())
            finer = std::move(again.picture);
        else
            qCWarning(lcPicture).noquote() << objectName() << "keeps its coarser pixels at scale" << ratio
                                           << QString::fromStdString(again.reason);
    }
    QImage image = scaledFrame(finer ? *finer : decodedPixels(), frame_, device, ratio);
    releaseLargePixels();
    return image;
}

void PictureBox::releaseLargePixels() const
{
    // A still picture far larger than its box (a 24 MP PNG) is drawn from its frames; its pixels are decoded again
    // for the rare picture at another scale, but kept through a crop drag, which redraws at every step.
    constexpr std::size_t kKeptPixelBytes = std::size_t{16} << 20;
    if (!picture_ || picture_->frames.size() != 1 || cropStart_ || !bytes_)
        return;
    std::vector<std::uint8_t>& rgba = picture_->frames.front().rgba;
    if (rgba.size() <= kKeptPixelBytes)
        return;
    std::vector<std::uint8_t>().swap(rgba);
    released_ = true;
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

    const QSize device = deviceSize(cacheRatio_);
    // Pixels decoded for another fit or resolution are decoded again, so that what the box shows follows from its
    // state alone (an undo shows what the step showed) and a picture decoded small is never enlarged.
    if (!SameHint(decodedFor_, DecodeHintFor(mode_, device))) {
        decode();
        if (!picture_)
            return;
    }
    for (std::size_t i = 0; i < picture_->frames.size(); ++i)
        frames_.push_back(scaledFrame(decodedPixels(), i, device, cacheRatio_));
    releaseLargePixels();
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
    // A render at another resolution than the screen's (a picture of the window) gets pixels made for it alone,
    // from the decoded picture rather than enlarged from the screen's.
    const qreal scale = painter.deviceTransform().m11();
    QImage atScale;
    if (mode_ != DisplayMode::TopLeft && !frames_.empty() && !qFuzzyCompare(scale, cacheRatio_))
        atScale = frameAtScale(scale);
    const QImage* shown = !atScale.isNull() ? &atScale : frames_.empty() ? nullptr : &frames_[frame_];
    // A stretched or cropped picture is opaque and covers the whole box; only what it leaves uncovered is filled.
    const bool covered = shown && QRectF(QPointF(0, 0), shown->deviceIndependentSize()).contains(rect());
    if (!covered)
        painter.fillRect(rect(), mode_ == DisplayMode::Whole && shown ? kPageWhite : background_);
    if (shown)
        painter.drawImage(QPoint(0, 0), *shown);
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!cacheIsCurrent())
        rebuildCache();
}

// Presses, moves and releases belong to the window, which drags itself from a picture box, but for a Ctrl+drag on
// a cropped picture, which slides it.
void PictureBox::mousePressEvent(QMouseEvent* event)
{
    if (cropMovable_ && mode_ == DisplayMode::Crop && picture_ && event->button() == Qt::LeftButton &&
        (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        cropDrag_ = event->globalPosition();
        emit cropDragStarted();
        return;
    }
    event->ignore();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!cropDrag_) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF by = event->globalPosition() - *cropDrag_;
    cropDrag_ = event->globalPosition();
    emit cropDragged(by);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (!cropDrag_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    cropDrag_.reset();
    emit cropDragFinished();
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
