#include <windows.h>

#include <bit>

#include "usable_cpus.h"

namespace picture {

// The process's affinity mask within its processor group; a job object's CPU rate is not read, as Windows
// lowers a limited job's share of time rather than its CPUs.
int UsableCpus()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 1;
    return CombineCpuLimits(std::popcount(static_cast<unsigned long long>(process)), 0);
}

}  // namespace picture
