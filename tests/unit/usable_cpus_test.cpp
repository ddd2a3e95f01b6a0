/*
 * Checks how CPU limits are read from Linux cgroup text and merged with the affinity count. The
 * inputs are string literals or plain numbers, so the results don't depend on the machine running
 * the tests. Quota parsing, the search for the process's cgroup folder and the final combination
 * are tested separately. A quota result of 0 means that no limit applies, and the combining step
 * relies on that meaning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "picture/usable_cpus.h"

namespace {

struct QuotaCase {
    const char* text;
    int cpus;
};

class CpuMaxTest : public testing::TestWithParam<QuotaCase> {};

TEST_P(CpuMaxTest, ReadsTheCpusTheQuotaAllows)
{
    EXPECT_EQ(picture::CpusOfCpuMax(GetParam().text), GetParam().cpus);
}

// Quota divided by period is rounded up, so 50000 / 100000 gives 1 rather than 0, which would read
// as unlimited. Text that doesn't parse, and a zero or negative number, also give 0.
INSTANTIATE_TEST_SUITE_P(Lines, CpuMaxTest,
                         testing::Values(QuotaCase{"max 100000\n", 0}, QuotaCase{"200000 100000\n", 2},
                                         QuotaCase{"150000 100000", 2},  // one and a half CPUs keep two busy
                                         QuotaCase{"50000 100000\n", 1}, QuotaCase{"100000 100000", 1},
                                         QuotaCase{"", 0}, QuotaCase{"garbage", 0}, QuotaCase{"0 100000", 0},
                                         QuotaCase{"100000 0", 0}, QuotaCase{"-1 100000", 0}));

TEST(CfsQuota, ReadsVersionOneFiles)
{
    // Version 1 keeps quota and period in separate files, and a quota of -1 means unlimited.
    EXPECT_EQ(picture::CpusOfCfsQuota("-1\n", "100000\n"), 0);
    EXPECT_EQ(picture::CpusOfCfsQuota("300000\n", "100000\n"), 3);
    // 2.5 CPUs round up to 3, as in the cpu.max cases.
    EXPECT_EQ(picture::CpusOfCfsQuota("250000\n", "100000\n"), 3);
    EXPECT_EQ(picture::CpusOfCfsQuota("", "100000"), 0);
    EXPECT_EQ(picture::CpusOfCfsQuota("100000", ""), 0);
}

struct ControllerCase {
    // Printed when an expectation fails, to tell the table rows apart.
    const char* what;
    const char* mountinfo;
    const char* cgroups;
    const char* folder;
    const char* mountPoint;
    bool v2;
};

class ControllerTest : public testing::TestWithParam<ControllerCase> {};

TEST_P(ControllerTest, FindsTheProcessOwnFolder)
{
    const ControllerCase& c = GetParam();
    const picture::CpuController found = picture::FindCpuController(c.mountinfo, c.cgroups);
    EXPECT_EQ(found.folder, c.folder) << c.what;
    EXPECT_EQ(found.mountPoint, c.mountPoint) << c.what;
    EXPECT_EQ(found.v2, c.v2) << c.what;
}

// In a mountinfo line the fourth field is the root within the file system and the fifth the mount
// point; the type follows the lone dash.
constexpr const char* kUnified = "24 30 0:22 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
constexpr const char* kHybrid =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// The mount's root is removed from the process's cgroup path before the rest is appended to the
// mount point: root /docker/abc and path /docker/abc/inner leave /inner, giving
// /sys/fs/cgroup/cpu/inner.
INSTANTIATE_TEST_SUITE_P(
    Systems, ControllerTest,
    testing::Values(
        ControllerCase{"systemd user session", kUnified, "0::/user.slice/user-1000.slice/session-2.scope\n",
                       "/sys/fs/cgroup/user.slice/user-1000.slice/session-2.scope", "/sys/fs/cgroup", true},
        ControllerCase{"container with its own namespace", kUnified, "0::/\n", "/sys/fs/cgroup", "/sys/fs/cgroup", true},
        ControllerCase{"hybrid: the v1 CPU controller wins", kHybrid,
                       "4:memory:/a\n2:cpu,cpuacct:/docker/abc\n0::/docker/abc\n", "/sys/fs/cgroup/cpu,cpuacct/docker/abc",
                       "/sys/fs/cgroup/cpu,cpuacct", false},
        ControllerCase{"v1 mount showing a cgroup at its top",
                       "37 36 0:33 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n", "3:cpu:/docker/abc/inner\n",
                       "/sys/fs/cgroup/cpu/inner", "/sys/fs/cgroup/cpu", false},
        ControllerCase{"optional fields before the separator",
                       "24 30 0:22 / /sys/fs/cgroup rw shared:9 master:2 - cgroup2 cgroup2 rw\n", "0::/x\n",
                       "/sys/fs/cgroup/x", "/sys/fs/cgroup", true},
        ControllerCase{"no cgroup file system", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", "0::/\n", "", "", false},
        ControllerCase{"nothing readable", "", "", "", "", false}));

TEST(CpuLimits, TheTighterOfAffinityAndQuotaAndNeverNone)
{
    // A quota of 0 must not win as the smaller number.
    EXPECT_EQ(picture::CombineCpuLimits(15, 0), 15);
    EXPECT_EQ(picture::CombineCpuLimits(15, 2), 2);
    EXPECT_EQ(picture::CombineCpuLimits(1, 4), 1);
    // Even with no count from either side the answer is at least 1.
    EXPECT_EQ(picture::CombineCpuLimits(0, 0), 1);
}

}  // namespace
