#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <vector>

#include "picture/usable_cpus.h"

namespace {

// What `taskset -c N` does to the process: the count follows the mask, not the machine.
TEST(UsableCpus, FollowsTheAffinityMask)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int allowed = CPU_COUNT(&all);
    const int full = picture::UsableCpus();  // a quota may allow fewer
    EXPECT_LE(full, allowed);
    EXPECT_GE(full, 1);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            cpus.push_back(cpu);
    for (const std::size_t take : {std::size_t{1}, std::size_t{2}}) {
        if (cpus.size() < take)
            continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < take; ++i)
            CPU_SET(cpus[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(picture::UsableCpus(), std::min(static_cast<int>(take), full));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
