/*
 * Narrows the process's affinity mask to one CPU and then to two, and checks that UsableCpus()
 * follows it, capped by the count it gave under the starting mask.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "picture/usable_cpus.h"

namespace {

// What `start /affinity` or a job object's mask does to the process: the count follows the mask, not the machine.
TEST(UsableCpus, FollowsTheAffinityMask)
{
    DWORD_PTR all = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &all, &system));
    const int allowed = std::popcount(static_cast<unsigned long long>(all));
    const int full = picture::UsableCpus();
    EXPECT_LE(full, allowed);
    EXPECT_GE(full, 1);
    std::vector<DWORD_PTR> cpus;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (all & (DWORD_PTR{1} << cpu))
            cpus.push_back(DWORD_PTR{1} << cpu);
    // With the mask 0b1011, taking two sets bits 0 and 1; a mask with fewer bits than asked skips
    // that size.
    for (const std::size_t take : {std::size_t{1}, std::size_t{2}}) {
        if (cpus.size() < take)
            continue;
        DWORD_PTR some = 0;
        for (std::size_t i = 0; i < take; ++i)
            some |= cpus[i];
        ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), some));
        EXPECT_EQ(picture::UsableCpus(), std::min(static_cast<int>(take), full));
    }
    // The mask belongs to the whole process, so later tests would run narrowed without this.
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), all));
}

}  // namespace
