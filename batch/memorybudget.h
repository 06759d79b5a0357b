#ifndef MEMORYBUDGET_H
#define MEMORYBUDGET_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// The memory that the inputs run at once may take between them, so that a few large
// ones do not exhaust the machine: an input that would not fit beside those under way
// waits for them to end, and one that would not fit alone is refused.
class MemoryBudget
{
public:
    explicit MemoryBudget(std::uint64_t bytes);

    std::uint64_t total() const { return totalBytes; }
    // Takes `bytes` for an input, waiting while others hold too much. False when they
    // could never fit, or when `keepWaiting` gives up (it is asked every 100 ms).
    bool take(std::uint64_t bytes, const std::function<bool()> &keepWaiting);
    void giveBack(std::uint64_t bytes);

private:
    const std::uint64_t totalBytes;
    std::uint64_t used = 0;
    std::mutex mutex;
    std::condition_variable freed;
};

#endif // MEMORYBUDGET_H
