// Linux gives an anonymous mapping huge pages where it is asked to (its transparent
// huge pages, set to "madvise" on Debian): the mapping begins on a huge page's border
// and asks. A part at its end shorter than a huge page keeps ordinary pages. A mapping's
// pages are zero until written, and only a page written is given memory.
#include "largememory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

std::size_t mappedLength(std::size_t bytes)
{
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

void *allocateLargeMemory(std::size_t bytes)
{
    if (bytes < hugePage) {
        void *memory = std::calloc(1, bytes == 0 ? 1 : bytes);
        if (!memory)
            throw std::bad_alloc();
        return memory;
    }
    // A huge page more than asked for, so that the memory can begin on a border; the
    // rest goes back.
    const std::size_t length = mappedLength(bytes);
    void *mapped = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + hugePage - 1) / hugePage * hugePage;
    const std::size_t before = aligned - begin;
    if (before > 0)
        munmap(mapped, before);
    munmap(reinterpret_cast<char *>(aligned) + length, hugePage - before);
    void *memory = reinterpret_cast<void *>(aligned);
    madvise(memory, length / hugePage * hugePage, MADV_HUGEPAGE);  // a wish only: it may be refused
    return memory;
}

void freeLargeMemory(void *memory, std::size_t bytes)
{
    if (bytes < hugePage)
        std::free(memory);
    else
        munmap(memory, mappedLength(bytes));
}
