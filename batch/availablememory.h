#ifndef AVAILABLEMEMORY_H
#define AVAILABLEMEMORY_H

#include <cstdint>

// The memory the system could give this process now without swapping: its physical
// memory that is free or holds only caches; 0 where the system does not tell.
std::uint64_t availableMemory();

#endif // AVAILABLEMEMORY_H
