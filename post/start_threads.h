#pragma once

namespace post {

// Whether start-up may hand work to threads of its own. With VARO_POST_START_INLINE=1 in the environment it does
// all of it on the thread that starts the program, so the bench can show what those threads gain on each machine.
// Read once; ask only after the environment is settled.
bool StartThreadsAllowed();

}  // namespace post
