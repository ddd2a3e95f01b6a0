/*
 * Works out, from text that callers have already read, how many CPUs a control group's quota
 * allows and which folder holds that quota. Nothing here opens a file or keeps state, so each
 * function can be called in any order. Quota text is split, parsed strictly as numbers and rounded
 * up to whole CPUs, with 0 standing for no limit or unreadable text; the final combination relies
 * on that 0.
 */
#include "usable_cpus.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace picture {
namespace {

// Empty pieces are kept, so empty text yields one empty part and the result is never an empty
// vector. The parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The whole trimmed text must be a number: "max", "12x" and empty text all fail.
bool Number(std::string_view text, long long& value)
{
    text = Trimmed(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

int CpusOf(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounds up: 150000 over 100000 gives 249999 / 100000 = 2, and 50000 gives 1. The cap of 65536
    // keeps the cast within int.
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 16));
}

// The cgroup seen through a mount whose top is `root`: the part below it, joined to the mount point.
std::string Beneath(std::string_view mountPoint, std::string_view root, std::string_view cgroup)
{
    // With root "/docker/a", a cgroup "/docker/a/b" becomes "/b" under the mount point.
    if (root != "/" && cgroup.substr(0, root.size()) == root)
        cgroup.remove_prefix(root.size());
    std::string folder(mountPoint);
    if (!cgroup.empty() && cgroup != "/") {
        if (cgroup.front() != '/')
            folder += '/';
        folder += cgroup;
    }
    return folder;
}

}  // namespace

int CpusOfCpuMax(std::string_view line)
{
    const std::vector<std::string_view> fields = Split(Trimmed(line), ' ');
    long long quota = 0, period = 0;
    if (fields.size() != 2 || !Number(fields[0], quota) || !Number(fields[1], period))
        return 0;  // "max" as the quota: no limit
    return CpusOf(quota, period);
}

int CpusOfCfsQuota(std::string_view quota, std::string_view period)
{
    long long q = 0, p = 0;
    if (!Number(quota, q) || !Number(period, p))
        return 0;
    return CpusOf(q, p);
}

CpuController FindCpuController(std::string_view mountinfo, std::string_view cgroups)
{
    // /proc/self/cgroup: "hierarchy-id:controllers:path", "0::path" for v2.
    std::string_view v1Path, v2Path;
    bool haveV1 = false, haveV2 = false;
    for (std::string_view line : Split(cgroups, '\n')) {
        const std::size_t first = line.find(':');
        // A missing first colon carries over as npos, so the one check below covers both.
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (id == "0" && controllers.empty()) {
            v2Path = path;
            haveV2 = true;
        }
        // Whole names are compared, so "cpu,cpuacct" matches but "cpuset" does not.
        for (std::string_view c : Split(controllers, ','))
            if (c == "cpu") {
                v1Path = path;
                haveV1 = true;
            }
    }
    // mountinfo: "id parent major:minor root mount-point options [optional...] - type source super-options".
    CpuController v2;
    for (std::string_view line : Split(mountinfo, '\n')) {
        const std::vector<std::string_view> fields = Split(line, ' ');
        // The number of optional fields varies, so the type and super options are located from the
        // dash, not from the line's start.
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4)
            continue;
        const std::string_view type = dash[1];
        if (haveV1 && type == "cgroup") {
            const std::vector<std::string_view> options = Split(dash[3], ',');
            if (std::find(options.begin(), options.end(), std::string_view("cpu")) != options.end())
                return {Beneath(fields[4], fields[3], v1Path), std::string(fields[4]), false};
        }
        // The first v2 mount is only remembered, since a later line may still hold the preferred
        // v1 controller.
        if (haveV2 && type == "cgroup2" && v2.folder.empty())
            v2 = {Beneath(fields[4], fields[3], v2Path), std::string(fields[4]), true};
    }
    return v2;
}

int CombineCpuLimits(int affinityCpus, int quotaCpus)
{
    const int cpus = std::max(affinityCpus, 1);
    return quotaCpus > 0 ? std::min(cpus, quotaCpus) : cpus;
}

}  // namespace picture
