#include <sched.h>

#include <cerrno>

#include <fstream>
#include <iterator>
#include <vector>

#include "usable_cpus.h"

namespace picture {
namespace {

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int AffinityCpus()
{
    // Masks grow until the kernel's fits; a machine with more than 1024 CPUs needs a bigger one.
    for (int size = 1024; size <= 1 << 16; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            return 1;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        const int got = sched_getaffinity(0, bytes, set) == 0 ? CPU_COUNT_S(bytes, set) : -1;
        CPU_FREE(set);
        if (got >= 0)
            return got;
        if (errno != EINVAL)
            return 1;
    }
    return 1;
}

// The tightest quota of the cgroup and of each folder above it up to the controller's mount.
int QuotaCpus()
{
    const CpuController controller = FindCpuController(FileText("/proc/self/mountinfo"), FileText("/proc/self/cgroup"));
    if (controller.folder.empty())
        return 0;
    int tightest = 0;
    std::string folder = controller.folder;
    while (true) {
        const int cpus = controller.v2 ? CpusOfCpuMax(FileText(folder + "/cpu.max"))
                                       : CpusOfCfsQuota(FileText(folder + "/cpu.cfs_quota_us"),
                                                        FileText(folder + "/cpu.cfs_period_us"));
        if (cpus > 0 && (tightest == 0 || cpus < tightest))
            tightest = cpus;
        if (folder.size() <= controller.mountPoint.size())
            return tightest;
        folder.erase(folder.rfind('/'));
    }
}

}  // namespace

int UsableCpus()
{
    return CombineCpuLimits(AffinityCpus(), QuotaCpus());
}

}  // namespace picture
