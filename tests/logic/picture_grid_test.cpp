#include <gtest/gtest.h>

#include "picture_grid.h"

using post::LayoutPictureGrid;
using post::PictureGridLayout;

namespace {

std::string Describe(const std::vector<QRect>& cells)
{
    std::string out;
    for (const QRect& r : cells)
        out += "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height()) + ")";
    return out;
}

// A cell of the grid by its column and row.
QRect At(int column, int row)
{
    return {column * 78, row * 78, 74, 74};
}

}  // namespace

TEST(PictureGrid, EachCountHasThePhonesCellsAndMovesTheRowsBelowByTheRowsMissing)
{
    struct Case {
        int count;
        std::vector<QRect> cells;
        int height;
        int offset;
    };
    const Case cases[] = {
        {1, {QRect(0, 0, 304, 230)}, 230, 0},
        {2, {At(0, 0), At(1, 0)}, 74, -156},
        {3, {At(0, 0), At(1, 0), At(2, 0)}, 74, -156},
        // Four as two rows of two, not three and one.
        {4, {At(0, 0), At(1, 0), At(0, 1), At(1, 1)}, 152, -78},
        {5, {At(0, 0), At(1, 0), At(2, 0), At(0, 1), At(1, 1)}, 152, -78},
        {6, {At(0, 0), At(1, 0), At(2, 0), At(0, 1), At(1, 1), At(2, 1)}, 152, -78},
        {7, {At(0, 0), At(1, 0), At(2, 0), At(0, 1), At(1, 1), At(2, 1), At(0, 2)}, 230, 0},
        {8, {At(0, 0), At(1, 0), At(2, 0), At(0, 1), At(1, 1), At(2, 1), At(0, 2), At(1, 2)}, 230, 0},
        {9, {At(0, 0), At(1, 0), At(2, 0), At(0, 1), At(1, 1), At(2, 1), At(0, 2), At(1, 2), At(2, 2)}, 230, 0},
    };
    for (const Case& c : cases) {
        const PictureGridLayout layout = LayoutPictureGrid(c.count);
        EXPECT_EQ(Describe(layout.cells), Describe(c.cells)) << c.count << " pictures";
        EXPECT_EQ(layout.height, c.height) << c.count << " pictures";
        EXPECT_EQ(layout.followOffset, c.offset) << c.count << " pictures";
        // The rows below keep their distance from the area's bottom edge.
        EXPECT_EQ(layout.height - 230, layout.followOffset) << c.count << " pictures";
    }
}

TEST(PictureGrid, ThreeRowsFillExactlyTheSinglePicturesHeightAndCellsStayInsideIt)
{
    for (int count = 2; count <= 9; ++count) {
        for (const QRect& cell : LayoutPictureGrid(count).cells)
            EXPECT_TRUE(QRect(0, 0, 304, 230).contains(cell)) << count << " pictures: " << Describe({cell});
    }
    EXPECT_EQ(LayoutPictureGrid(9).cells.back().bottom(), 229);
}

TEST(PictureGrid, CountsOutsideOneToNineTakeTheNearest)
{
    EXPECT_EQ(LayoutPictureGrid(0), LayoutPictureGrid(1));
    EXPECT_EQ(LayoutPictureGrid(-3), LayoutPictureGrid(1));
    EXPECT_EQ(LayoutPictureGrid(10), LayoutPictureGrid(9));
    EXPECT_EQ(LayoutPictureGrid(1000), LayoutPictureGrid(9));
}

TEST(PictureGrid, AWholePicturesBottomIsTheAreasBottom)
{
    struct Case {
        int wholeHeight;
        int height;
        int offset;
    };
    // A landscape photo leaves no band above the rows; a portrait one fills the height and moves nothing.
    for (const Case& c : {Case{-1, 230, 0}, Case{171, 171, -59}, Case{230, 230, 0}, Case{1, 1, -229},
                          Case{0, 1, -229}, Case{500, 230, 0}}) {
        const PictureGridLayout layout = LayoutPictureGrid(1, c.wholeHeight);
        EXPECT_EQ(layout.height, c.height) << c.wholeHeight;
        EXPECT_EQ(layout.followOffset, c.offset) << c.wholeHeight;
        EXPECT_EQ(Describe(layout.cells), "(0,0 304x230)") << c.wholeHeight;
    }
    // Several pictures ignore it: each cell has its own fit.
    EXPECT_EQ(LayoutPictureGrid(3, 100), LayoutPictureGrid(3));
}

TEST(PictureGrid, AWholePictureIsAsLargeAsFitsTheSingleBox)
{
    struct Case {
        QSize natural;
        int height;
    };
    for (const Case& c : {Case{{4000, 3000}, 228}, Case{{3000, 4000}, 230}, Case{{304, 230}, 230},
                          Case{{1600, 900}, 171}, Case{{10000, 10}, 1}, Case{{40, 30}, 228}, Case{{0, 0}, 230}})
        EXPECT_EQ(post::WholePictureHeight(c.natural), c.height) << c.natural.width() << "x" << c.natural.height();
}
