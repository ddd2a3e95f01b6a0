#pragma once

#include <QString>

namespace app {

// Hour and minute in decimal without leading zeros: 9:5, 0:0, 23:59.
inline QString ClockText(int hour, int minute)
{
    return QString::number(hour) + u':' + QString::number(minute);
}

}  // namespace app
