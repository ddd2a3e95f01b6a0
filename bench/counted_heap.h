#pragma once

// The heap as this program's own malloc counts it: every allocation of the process, any thread, by its usable size.
// Linking counted_heap.cpp into a benchmark replaces malloc and its kin for the whole program.
namespace bench {

long long LiveHeapBytes();
long long PeakHeapBytes();
// Starts the peak again from what is live now.
void ResetPeakHeap();

}  // namespace bench
