#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "control_table.h"
#include "picture/picture.h"
#include "picture_box.h"
#include "picture_grid.h"
#include "picture_history.h"

namespace post {

// The post's picture area: one to nine picture boxes laid out as the phone lays them out, with one history for
// the whole set. One picture is the single box of the table's place with its fits; several are square cells,
// each cropped to fill by default, the page's white between them. It always holds at least one cell: the last
// picture removed leaves an empty box, as a cancelled dialog does.
class PictureArea : public QWidget {
    Q_OBJECT
public:
    // `look` is the single box's; the cells share its background, with Crop as their fit.
    PictureArea(const PictureLook& look, std::shared_ptr<HistoryLedger> ledger, QWidget* parent);
    ~PictureArea() override;

    int count() const { return static_cast<int>(cells_.size()); }
    // The cell at `index`, null outside 0..count()-1. Cells keep their index only until the set changes.
    PictureBox* cell(int index) const;
    int indexOf(const QObject* cell) const;
    // The cell under a point of the area, -1 on the page between cells.
    int cellAt(QPoint pos) const;
    const PictureGridLayout& layout() const { return layout_; }
    // How far the rows below the area stand from where the table puts them (never positive).
    int followOffset() const { return layout_.followOffset; }

    // What a picture made ready elsewhere (PreparePicture) for a set of `count` is best made for: the look and the
    // size of each of its cells.
    PictureLook lookFor(int count) const;
    static QSize cellSize(int count) { return LayoutPictureGrid(count).cells.front().size(); }

    // What every cell shows, in order.
    PictureSet pictures() const;
    // Shows the set as it is (1 to 9 states; none leaves one empty box), without remembering it: what undo and
    // redo use.
    void restore(const PictureSet& set);
    // The same as one change of the history.
    void change(const PictureSet& set, std::uint64_t change = 0);
    // Shows the set without remembering it, each picture already decoded for decodeHint(set.size(), its fit).
    void restore(const PictureSet& set, std::vector<picture::DecodeResult> decoded);
    // What a decode of a picture shown in a set of `count` with this fit needs, at the area's screen.
    picture::DecodeHint decodeHint(int count, DisplayMode mode) const;

    // Each of these is one change of the history; false, with nothing changed, when it could not be made.
    // A new cell at `index` (0..count()) with the bytes, only when they show a picture and there is room.
    bool insertPicture(int index, picture::PictureBytes bytes);
    // The same with the decoding done elsewhere (PreparePicture) for any size: the cell decodes again as needed.
    bool insertPicture(int index, PreparedPicture prepared);
    bool removePicture(int index);
    // Moves the cell at `from` to stand at `to`, the others closing up.
    bool movePicture(int from, int to);
    // Makes the pictures the set, in order: bytes that show no picture are skipped, no more than nine are taken,
    // and nothing changes when none shows a picture. The number taken.
    int setPictures(std::vector<picture::PictureBytes> bytes);
    int setPictures(std::vector<PreparedPicture> prepared);
    // Adds the pictures after the others as one change, skipping those that show none, as many as there is room
    // for (an empty single box is room for one). The number added.
    int addPictures(std::vector<PreparedPicture> prepared);

    // One history for the area, steps holding the whole set; bounded by the post's ledger like every box's.
    PictureHistory& history() { return history_; }
    bool undo();
    bool redo();

    // A Ctrl+drag sliding a cell's crop, remembered as one change of the set when it ends.
    void beginCropMove(int index);
    void moveCrop(int index, QPointF by);
    void endCropMove(int index, std::uint64_t change = 0);

signals:
    // The cells' places or the rows' offset changed (a count change, or a whole picture of another height).
    void layoutChanged();
    void cellDoubleClicked(int index);
    void cellCropDragStarted(int index);
    void cellCropDragged(int index, QPointF by);
    void cellCropDragFinished(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    PictureBox* makeCell(DisplayMode mode);
    // The first pictures of `prepared` that show one, at most `room`, decoded for a cell where they were not;
    // `looked` says how many were looked at.
    std::vector<PreparedPicture> showable(std::vector<PreparedPicture>& prepared, std::size_t room,
                                          std::size_t& looked) const;
    // Makes `count` cells placed for it; pictures not kept leave the cells empty when the count changes.
    void resizeCells(int count, bool keepPictures);
    // Makes the cells for a set of several when several show, keeping those that show its bytes.
    void reuseCells(const PictureSet& set, int wanted);
    void relayout();

    PictureLook look_;
    PictureHistory history_;
    std::vector<PictureBox*> cells_;
    PictureGridLayout layout_;
    // The single picture's fit, kept while several pictures show and given back when one is left.
    DisplayMode singleMode_;
    std::optional<PictureSet> cropStart_;
    // The cell a Ctrl+drag slides, and where its last step ended, in global points.
    int cropCell_ = -1;
    QPointF cropDrag_;
};

}  // namespace post
