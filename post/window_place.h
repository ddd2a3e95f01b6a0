#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

namespace post {

namespace detail {

// Integer division truncates toward zero, as the centring always has: a screen narrower than the window gives a
// negative corner.
constexpr int Centred(int screenStart, int screenLength, int length)
{
    return screenStart + (screenLength - length) / 2;
}

constexpr int InsideWhereItFits(int centred, int areaStart, int areaLength, int length, int otherwise)
{
    return length > areaLength ? otherwise : std::clamp(centred, areaStart, areaStart + areaLength - length);
}

}  // namespace detail

// Where the window starts: centred on the screen, kept inside the available area (the screen without its taskbars
// and panels) where it fits there. A window taller than that area starts at the area's top, so that its top edge
// (the clock, the status-icon strip) is on screen, as centring would not leave it at 150-200 % scaling on 1080
// lines; one wider than the area stays centred.
constexpr QPoint StartPosition(const QRect& screen, const QRect& available, const QSize& frame)
{
    const int x = detail::Centred(screen.x(), screen.width(), frame.width());
    const int y = detail::Centred(screen.y(), screen.height(), frame.height());
    return {detail::InsideWhereItFits(x, available.x(), available.width(), frame.width(), x),
            detail::InsideWhereItFits(y, available.y(), available.height(), frame.height(), available.y())};
}

}  // namespace post
