#pragma once

namespace app {

// Makes the allocator hand every block of 1 MiB or more back to the system when it is freed. The allocator would
// otherwise raise that bound to the largest block freed so far, so the second 3x picture (10 MiB) and the PNG
// writer's buffers would come from the heap and stay resident for good. Call first thing in main.
void ReturnLargeBlocksWhenFreed();

}  // namespace app
