#include "picture_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "post_logging.h"

namespace post {
namespace {

// The page behind the post, which shows between the cells.
const QColor kPageWhite{0xFF, 0xFF, 0xFF};

}  // namespace

PictureArea::PictureArea(const PictureLook& look, std::shared_ptr<HistoryLedger> ledger, QWidget* parent)
    : QWidget(parent), look_(look), history_(std::move(ledger)), singleMode_(look.mode)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    cells_.push_back(makeCell(singleMode_));
    // The window names its controls once they stand; the cells answer to the area's name in its diagnostics.
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        for (PictureBox* box : cells_)
            box->setObjectName(name);
    });
    relayout();
}

PictureArea::~PictureArea() = default;

PictureBox* PictureArea::makeCell(DisplayMode mode)
{
    auto* box = new PictureBox({look_.background, mode}, this);
    // Before any bytes: they are shared through the post's ledger from the first.
    box->shareHistory(history_);
    // The area is the control: it takes the pointer for every cell, so the window and its drags see one control.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setObjectName(objectName());
    connect(box, &PictureBox::pictureChanged, this, &PictureArea::relayout);
    if (isVisible())
        box->show();
    return box;
}

PictureBox* PictureArea::cell(int index) const
{
    return index >= 0 && index < count() ? cells_[static_cast<std::size_t>(index)] : nullptr;
}

int PictureArea::indexOf(const QObject* cell) const
{
    const auto it = std::find(cells_.begin(), cells_.end(), cell);
    return it == cells_.end() ? -1 : static_cast<int>(it - cells_.begin());
}

int PictureArea::cellAt(QPoint pos) const
{
    for (std::size_t i = 0; i < layout_.cells.size(); ++i)
        if (layout_.cells[i].contains(pos))
            return static_cast<int>(i);
    return -1;
}

void PictureArea::relayout()
{
    int whole = -1;
    if (count() == 1 && cells_.front()->mode() == DisplayMode::Whole && cells_.front()->showsPicture())
        whole = WholePictureHeight(cells_.front()->naturalSize());
    PictureGridLayout next = LayoutPictureGrid(count(), whole);
    for (std::size_t i = 0; i < cells_.size() && i < next.cells.size(); ++i)
        if (cells_[i]->geometry() != next.cells[i])
            cells_[i]->setGeometry(next.cells[i]);
    if (next == layout_)
        return;
    const bool countChanged = next.cells.size() != layout_.cells.size();
    layout_ = std::move(next);
    // The single box keeps its whole height, a whole picture leaving the page's white beneath it as before.
    const int height = count() == 1 ? kSinglePictureHeight : layout_.height;
    if (size() != QSize(kSinglePictureWidth, height))
        resize(kSinglePictureWidth, height);
    if (countChanged)
        update();
    qCDebug(lcPicture).noquote() << objectName() << "lays out" << count() << "pictures; the rows below move by"
                                 << layout_.followOffset;
    emit layoutChanged();
}

void PictureArea::resizeCells(int wanted, bool keepPictures)
{
    wanted = std::clamp(wanted, 1, kMaxPictures);
    // Pictures about to be replaced are not scaled to their new size first.
    if (!keepPictures && wanted != count())
        for (PictureBox* box : cells_)
            box->restore({nullptr, box->mode(), {0.5, 0.5}});
    const bool becomesGrid = count() == 1 && wanted > 1;
    if (becomesGrid)
        singleMode_ = cells_.front()->mode();
    while (count() > wanted) {
        PictureBox* last = cells_.back();
        cells_.pop_back();
        delete last;
    }
    while (count() < wanted)
        cells_.push_back(makeCell(DisplayMode::Crop));
    // Placed at their new size before they are given pictures, so each decodes once for it.
    const PictureGridLayout grid = LayoutPictureGrid(wanted);
    for (int i = 0; i < wanted; ++i)
        cells_[static_cast<std::size_t>(i)]->setGeometry(grid.cells[static_cast<std::size_t>(i)]);
    // The single picture becomes a cell like the others, cropped to fill, centred.
    if (becomesGrid)
        cells_.front()->setMode(DisplayMode::Crop);
}

PictureLook PictureArea::lookFor(int count) const
{
    const DisplayMode single = this->count() == 1 ? cells_.front()->mode() : singleMode_;
    return {look_.background, count > 1 ? DisplayMode::Crop : single};
}

PictureSet PictureArea::pictures() const
{
    PictureSet set;
    set.reserve(cells_.size());
    for (const PictureBox* box : cells_)
        set.push_back(box->state());
    return set;
}

void PictureArea::restore(const PictureSet& set)
{
    if (set.size() > static_cast<std::size_t>(kMaxPictures))
        qCWarning(lcPicture).noquote() << objectName() << "shows the first" << kMaxPictures << "of" << set.size()
                                       << "pictures";
    const int wanted = std::clamp(static_cast<int>(set.size()), 1, kMaxPictures);
    if (wanted > 1 && count() > 1)
        reuseCells(set, wanted);
    else
        resizeCells(wanted, false);
    for (int i = 0; i < wanted; ++i) {
        const auto index = static_cast<std::size_t>(i);
        cells_[index]->restore(index < set.size() ? set[index] : PictureState{nullptr, singleMode_, {0.5, 0.5}});
    }
    relayout();
}

void PictureArea::restore(const PictureSet& set, std::vector<picture::DecodeResult> decoded)
{
    const int wanted = std::clamp(static_cast<int>(set.size()), 1, kMaxPictures);
    resizeCells(wanted, false);
    for (int i = 0; i < wanted; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (index < set.size() && index < decoded.size())
            cells_[index]->restore(set[index], std::move(decoded[index]));
        else
            cells_[index]->restore(PictureState{nullptr, singleMode_, {0.5, 0.5}});
    }
    relayout();
}

picture::DecodeHint PictureArea::decodeHint(int count, DisplayMode mode) const
{
    const QSize cell = LayoutPictureGrid(std::clamp(count, 1, kMaxPictures)).cells.front().size();
    const qreal ratio = devicePixelRatioF();
    return DecodeHintFor(mode, {static_cast<int>(std::ceil(cell.width() * ratio)),
                                static_cast<int>(std::ceil(cell.height() * ratio))});
}

void PictureArea::reuseCells(const PictureSet& set, int wanted)
{
    // Cells are all of one size from two pictures up: a cell showing the same bytes keeps its pixels wherever it
    // now stands, so stepping back over a removal or a move decodes nothing again.
    std::vector<PictureBox*> spare = cells_;
    std::vector<PictureBox*> next(static_cast<std::size_t>(wanted), nullptr);
    for (std::size_t i = 0; i < next.size(); ++i) {
        const auto same = std::find_if(spare.begin(), spare.end(), [&](const PictureBox* box) {
            return set[i].bytes && box->state().bytes == set[i].bytes;
        });
        if (same != spare.end()) {
            next[i] = *same;
            spare.erase(same);
        }
    }
    for (PictureBox*& box : next) {
        if (box)
            continue;
        if (spare.empty()) {
            box = makeCell(DisplayMode::Crop);
        } else {
            box = spare.back();
            spare.pop_back();
        }
    }
    for (PictureBox* box : spare)
        delete box;
    cells_ = std::move(next);
    const PictureGridLayout grid = LayoutPictureGrid(wanted);
    for (int i = 0; i < wanted; ++i)
        cells_[static_cast<std::size_t>(i)]->setGeometry(grid.cells[static_cast<std::size_t>(i)]);
}

void PictureArea::change(const PictureSet& set, std::uint64_t change)
{
    PictureSet before = pictures();
    restore(set);
    history_.rememberSet(std::move(before), pictures(), change);
}

bool PictureArea::insertPicture(int index, picture::PictureBytes bytes)
{
    PreparedPicture prepared;
    prepared.bytes = std::move(bytes);
    return insertPicture(index, std::move(prepared));
}

bool PictureArea::insertPicture(int index, PreparedPicture prepared)
{
    if (count() >= kMaxPictures || index < 0 || index > count())
        return false;
    // An empty single box is no picture to keep beside the new one: the new one takes it.
    const bool replacesEmpty = count() == 1 && !cells_.front()->showsPicture();
    // Decoded before anything changes, for the box it will fill, so that bytes showing no picture change nothing.
    if (!prepared.decoded) {
        const DisplayMode mode = replacesEmpty ? cells_.front()->mode() : DisplayMode::Crop;
        const QSize points = replacesEmpty ? cells_.front()->size() : LayoutPictureGrid(2).cells.front().size();
        const QSize device(int(std::ceil(points.width() * devicePixelRatioF())),
                           int(std::ceil(points.height() * devicePixelRatioF())));
        if (!prepared.bytes.empty())
            prepared.decoded = picture::DecodePicture(prepared.bytes, DecodeHintFor(mode, device));
        prepared.size = device;
        prepared.mode = mode;
        prepared.frames.clear();
    }
    if (!prepared.decoded) {
        qCDebug(lcPicture).noquote() << objectName() << "adds no picture; the bytes show none:"
                                     << QString::fromStdString(prepared.decoded.reason);
        return false;
    }
    PictureSet before = pictures();
    PictureBox* target = cells_.front();
    if (!replacesEmpty) {
        resizeCells(count() + 1, true);
        // The new cell is the last; the others move along to make room at `index`.
        target = cells_.back();
        cells_.pop_back();
        cells_.insert(cells_.begin() + index, target);
        const PictureGridLayout grid = LayoutPictureGrid(count());
        for (int i = 0; i < count(); ++i)
            cells_[static_cast<std::size_t>(i)]->setGeometry(grid.cells[static_cast<std::size_t>(i)]);
    }
    target->setPicture(std::move(prepared));
    relayout();
    history_.rememberSet(std::move(before), pictures());
    return true;
}

bool PictureArea::removePicture(int index)
{
    if (index < 0 || index >= count())
        return false;
    if (count() > 2) {
        // The others stay cells of the same size, so each keeps the pixels it has.
        PictureSet before = pictures();
        PictureBox* removed = cells_[static_cast<std::size_t>(index)];
        cells_.erase(cells_.begin() + index);
        delete removed;
        relayout();
        history_.rememberSet(std::move(before), pictures());
        return true;
    }
    PictureSet set = pictures();
    set.erase(set.begin() + index);
    if (set.size() == 1)
        set.front() = {set.front().bytes, singleMode_, {0.5, 0.5}};
    else if (set.empty())
        set.push_back({nullptr, singleMode_, {0.5, 0.5}});
    change(set);
    return true;
}

bool PictureArea::movePicture(int from, int to)
{
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return false;
    PictureSet before = pictures();
    PictureBox* moved = cells_[static_cast<std::size_t>(from)];
    cells_.erase(cells_.begin() + from);
    cells_.insert(cells_.begin() + to, moved);
    // Every cell is the same size, so each keeps the pixels it has.
    const PictureGridLayout grid = LayoutPictureGrid(count());
    for (int i = 0; i < count(); ++i)
        cells_[static_cast<std::size_t>(i)]->setGeometry(grid.cells[static_cast<std::size_t>(i)]);
    relayout();
    history_.rememberSet(std::move(before), pictures());
    return true;
}

int PictureArea::setPictures(std::vector<picture::PictureBytes> bytes)
{
    std::vector<PreparedPicture> prepared(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        prepared[i].bytes = std::move(bytes[i]);
    return setPictures(std::move(prepared));
}

std::vector<PreparedPicture> PictureArea::showable(std::vector<PreparedPicture>& prepared, std::size_t room,
                                                  std::size_t& looked) const
{
    const QSize cellDevice = (QSizeF(LayoutPictureGrid(2).cells.front().size()) * devicePixelRatioF()).toSize();
    const picture::DecodeHint cellHint = DecodeHintFor(DisplayMode::Crop, cellDevice);
    std::vector<PreparedPicture> shown;
    for (looked = 0; looked < prepared.size() && shown.size() < room; ++looked) {
        PreparedPicture& p = prepared[looked];
        if (p.bytes.empty())
            continue;
        // Decoded for a cell: one left alone is decoded again for the single box, as any coarser decode is.
        if (!p.decoded) {
            p.decoded = picture::DecodePicture(p.bytes, cellHint);
            p.size = cellDevice;
            p.mode = DisplayMode::Crop;
            p.frames.clear();
        }
        if (!p.decoded) {
            qCDebug(lcPicture).noquote() << objectName() << "skips bytes that show no picture:"
                                         << QString::fromStdString(p.decoded.reason);
            continue;
        }
        shown.push_back(std::move(p));
    }
    return shown;
}

int PictureArea::setPictures(std::vector<PreparedPicture> prepared)
{
    PictureSet before = pictures();
    const DisplayMode single = count() == 1 ? cells_.front()->mode() : singleMode_;
    std::size_t looked = 0;
    std::vector<PreparedPicture> shown = showable(prepared, kMaxPictures, looked);
    if (const std::size_t left = prepared.size() - looked)
        qCInfo(lcPicture).noquote() << objectName() << "takes nine pictures;" << left << "left out";
    if (shown.empty())
        return 0;
    const int wanted = static_cast<int>(shown.size());
    if (wanted == 1)
        singleMode_ = single;
    resizeCells(wanted, false);
    for (int i = 0; i < wanted; ++i) {
        PictureBox* box = cells_[static_cast<std::size_t>(i)];
        box->restore({nullptr, wanted == 1 ? single : DisplayMode::Crop, {0.5, 0.5}});
        // What was made for another size or fit is made again there; what fits is taken as it is.
        box->setPicture(std::move(shown[static_cast<std::size_t>(i)]));
    }
    relayout();
    history_.rememberSet(std::move(before), pictures());
    return wanted;
}

int PictureArea::addPictures(std::vector<PreparedPicture> prepared)
{
    PictureSet before = pictures();
    const bool empty = count() == 1 && !cells_.front()->showsPicture();
    const int first = empty ? 0 : count();
    const DisplayMode single = cells_.front()->mode();
    std::size_t looked = 0;
    std::vector<PreparedPicture> shown = showable(prepared, static_cast<std::size_t>(kMaxPictures - first), looked);
    if (shown.empty())
        return 0;
    const int wanted = first + static_cast<int>(shown.size());
    resizeCells(wanted, true);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        PictureBox* box = cells_[static_cast<std::size_t>(first) + i];
        // The one picture an empty box takes keeps the box's fit.
        box->restore({nullptr, wanted == 1 ? single : DisplayMode::Crop, {0.5, 0.5}});
        box->setPicture(std::move(shown[i]));
    }
    relayout();
    history_.rememberSet(std::move(before), pictures());
    return static_cast<int>(shown.size());
}

bool PictureArea::undo()
{
    std::optional<PictureSet> back = history_.undoSet(pictures());
    if (!back)
        return false;
    restore(*back);
    return true;
}

bool PictureArea::redo()
{
    std::optional<PictureSet> again = history_.redoSet(pictures());
    if (!again)
        return false;
    restore(*again);
    return true;
}

void PictureArea::beginCropMove(int index)
{
    if (PictureBox* box = cell(index)) {
        cropStart_ = pictures();
        box->beginCropMove();
    }
}

void PictureArea::moveCrop(int index, QPointF by)
{
    if (PictureBox* box = cell(index))
        box->moveCrop(by);
}

void PictureArea::endCropMove(int index, std::uint64_t change)
{
    PictureBox* box = cell(index);
    if (!box)
        return;
    box->finishCropMove();
    if (cropStart_)
        history_.rememberSet(std::move(*cropStart_), pictures(), change);
    cropStart_.reset();
}

void PictureArea::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kPageWhite);
}

}  // namespace post

namespace post {

// Presses, moves and releases belong to the window, which drags itself from the area, but for a Ctrl+drag on a
// cropped cell, which slides its picture.
void PictureArea::mousePressEvent(QMouseEvent* event)
{
    const int index = cellAt(event->position().toPoint());
    const PictureBox* box = cell(index);
    if (box && box->mode() == DisplayMode::Crop && box->showsPicture() && event->button() == Qt::LeftButton &&
        (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        cropCell_ = index;
        cropDrag_ = event->globalPosition();
        emit cellCropDragStarted(index);
        return;
    }
    event->ignore();
}

void PictureArea::mouseMoveEvent(QMouseEvent* event)
{
    if (cropCell_ < 0) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF by = event->globalPosition() - cropDrag_;
    cropDrag_ = event->globalPosition();
    emit cellCropDragged(cropCell_, by);
}

void PictureArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (cropCell_ < 0 || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    emit cellCropDragFinished(std::exchange(cropCell_, -1));
}

void PictureArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = cellAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || index < 0) {
        event->ignore();
        return;
    }
    event->accept();
    emit cellDoubleClicked(index);
}

}  // namespace post
