#pragma once

namespace post {

// Lowers the calling thread's priority a little, for start-up work that nobody waits for: the others run first when
// the CPUs are short. It cannot be raised again.
void YieldToOtherThreads();

}  // namespace post
