#include "thread_priority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "post_logging.h"

namespace post {

void YieldToOtherThreads()
{
#if defined(__linux__)
    // Linux keeps a nice value for each thread; elsewhere this would lower the whole process.
    constexpr int kNicer = 5;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, 0) + kNicer) != 0)
        qCDebug(lcFont, "a start-up thread keeps its priority: %s", std::strerror(errno));
#endif
}

}  // namespace post
