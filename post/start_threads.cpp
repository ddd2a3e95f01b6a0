/*
 * Caches one environment switch for start-up threading.
 */
#include "start_threads.h"

#include <QByteArray>
#include <QtGlobal>

namespace post {

bool StartThreadsAllowed()
{
    // Only exactly "1" forbids threads; unset or "01" allows them.
    static const bool allowed = qgetenv("VARO_POST_START_INLINE") != "1";
    return allowed;
}

}  // namespace post
