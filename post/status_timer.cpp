#include "status_timer.h"

#include "timer_period.h"

namespace post {

StatusTimer::StatusTimer(QObject* parent) : QObject(parent)
{
    // Coarse timers may fire a 2 ms period late by several milliseconds; precise keeps start-up prompt.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &StatusTimer::tick);
}

void StatusTimer::setPeriod(int ms)
{
    const PeriodChange change = ApplyPeriod(period_, ms);
    period_ = change.stored;
    if (!change.restart)
        return;
    timer_.stop();
    if (period_ > 0)
        timer_.start(period_);
}

}  // namespace post
