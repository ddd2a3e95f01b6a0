#pragma once

namespace post {

struct PeriodChange {
    int stored;    // the period kept afterwards, never negative
    bool restart;  // stop the running countdown and, when stored > 0, start a fresh one
};

// Setting the period it already has changes nothing; a value of 0 or less stops and is kept as 0.
constexpr PeriodChange ApplyPeriod(int current, int requested)
{
    const int stored = requested > 0 ? requested : 0;
    return {stored, stored != current};
}

}  // namespace post
