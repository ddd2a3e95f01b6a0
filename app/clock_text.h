#pragma once

#include <QString>

namespace app {

// The hour without a leading zero, the minute always in two digits, as phones write it: 9:05, 0:00, 23:59.
inline QString ClockText(int hour, int minute)
{
    return QString::number(hour) + u':' + QString::number(minute).rightJustified(2, u'0');
}

}  // namespace app
