#pragma once

#include <QRect>
#include <QSize>
#include <vector>

namespace post {

// The most pictures one post holds, as the phone allows.
inline constexpr int kMaxPictures = 9;

// Where the picture area puts its pictures, relative to its own top left corner, and how far the rows below it
// move from where the control table puts them.
struct PictureGridLayout {
    std::vector<QRect> cells;
    int height = 0;
    // Never positive: the table places the rows for the tallest area.
    int followOffset = 0;

    bool operator==(const PictureGridLayout& other) const = default;
};

// The layout for `count` pictures (1 to 9; anything else is taken as the nearest). `wholeHeight` is the height a
// single picture in the Whole fit shows, negative where it fills its box or there is more than one picture.
PictureGridLayout LayoutPictureGrid(int count, int wholeHeight = -1);

// The height a picture of `natural` size shows at in the single box in the Whole fit: as large as fits, never
// less than one point.
int WholePictureHeight(QSize natural);

// The single picture's box, as the control table places it.
inline constexpr int kSinglePictureWidth = 304;
inline constexpr int kSinglePictureHeight = 230;

}  // namespace post
