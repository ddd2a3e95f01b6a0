#include "picture_grid.h"

#include <algorithm>

namespace post {
namespace {

constexpr int kCell = 74;
constexpr int kGap = 4;

}  // namespace

PictureGridLayout LayoutPictureGrid(int count, int wholeHeight)
{
    count = std::clamp(count, 1, kMaxPictures);
    PictureGridLayout layout;
    if (count == 1) {
        layout.cells.push_back({0, 0, kSinglePictureWidth, kSinglePictureHeight});
        const int shown = wholeHeight < 0 ? kSinglePictureHeight : std::clamp(wholeHeight, 1, kSinglePictureHeight);
        layout.height = shown;
        layout.followOffset = shown - kSinglePictureHeight;
        return layout;
    }
    // Four stand as a square, as the phone shows them; the rest fill rows of three.
    const int columns = count == 4 ? 2 : 3;
    for (int i = 0; i < count; ++i)
        layout.cells.push_back({(i % columns) * (kCell + kGap), (i / columns) * (kCell + kGap), kCell, kCell});
    const int rows = (count + columns - 1) / columns;
    layout.height = rows * (kCell + kGap) - kGap;
    // Three rows fill the single picture's height exactly.
    layout.followOffset = layout.height - kSinglePictureHeight;
    return layout;
}

int WholePictureHeight(QSize natural)
{
    if (natural.isEmpty())
        return kSinglePictureHeight;
    return std::max(1, natural.scaled(QSize(kSinglePictureWidth, kSinglePictureHeight), Qt::KeepAspectRatio).height());
}

}  // namespace post
