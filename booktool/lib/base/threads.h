// What booktool's threaded work asks of the process: the cores it may
// run on, the allocator's heaps, and work run side by side.
#ifndef BOOKTOOL_THREADS_H
#define BOOKTOOL_THREADS_H

#include <cstddef>
#include <functional>

// The cores this process may run on (at least 1).
std::size_t usable_cores();

// Asks the allocator, where it can be asked, to grow its heaps by tens of
// megabytes at a time. With glibc, every step of a thread's heap is a
// change of the memory map, which holds up every thread's first touch of
// new pages while it is made: many threads building large structures at
// once otherwise take turns. Call it before the threads start.
void grow_heaps_in_large_steps();

// Runs `work` for 0 .. count-1, each on a thread of its own where one
// starts (else on the caller's), and rethrows what the first that failed
// threw once all are done.
void run_side_by_side(std::size_t count, const std::function<void(std::size_t)> &work);

#endif
