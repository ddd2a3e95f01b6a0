#pragma once

#include <string>
#include <string_view>

namespace picture {

// How many CPUs this process may keep busy at once: the CPUs it may run on, fewer when a CPU quota of its
// control group allows less (rounded up; a quota of half a CPU is one). At least 1. Every pool of worker
// threads is sized by this, never by the machine's core count, which `taskset` or a container does not change.
int UsableCpus();

// The pieces it is made of, apart so they can be tried on any text.

// The CPUs a cgroup v2 `cpu.max` line ("max 100000", "150000 100000") allows; 0 when it sets no limit or
// cannot be read.
int CpusOfCpuMax(std::string_view line);
// The same for cgroup v1's `cpu.cfs_quota_us` and `cpu.cfs_period_us` (a quota of -1 is no limit).
int CpusOfCfsQuota(std::string_view quota, std::string_view period);

// The folder of the process's own cgroup under the CPU controller, from /proc/self/mountinfo and
// /proc/self/cgroup, and whether it is cgroup v2 (cpu.max) or v1 (cpu.cfs_quota_us); empty when there is none.
// A v1 CPU controller is preferred, as a hybrid system mounts the v2 tree without it.
struct CpuController {
    std::string folder;
    std::string mountPoint;  // the folders between it and `folder` may set quotas too
    bool v2 = false;
};
CpuController FindCpuController(std::string_view mountinfo, std::string_view cgroups);

// The smaller of what the affinity mask and the quota allow (a quota of 0 is none), at least 1.
int CombineCpuLimits(int affinityCpus, int quotaCpus);

}  // namespace picture
