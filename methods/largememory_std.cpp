// Where huge pages need more than asking (Windows gives them only to a program with the
// right to lock memory), the memory is the ordinary kind. The C library's zeroed memory
// comes fresh from the system where it is large, unwritten.
#include "largememory.h"

#include <cstdlib>

void *allocateLargeMemory(std::size_t bytes)
{
    void *memory = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void freeLargeMemory(void *memory, std::size_t)
{
    std::free(memory);
}
