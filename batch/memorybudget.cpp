/*
 * Counts the bytes that inputs hold, under a mutex: take waits until a request fits beside them,
 * and giveBack releases bytes and wakes every waiter.
 */
#include "memorybudget.h"

#include <chrono>

MemoryBudget::MemoryBudget(std::uint64_t bytes)
    : totalBytes(bytes)
{
}

bool MemoryBudget::take(std::uint64_t bytes, const std::function<bool()> &keepWaiting)
{
    // Checked before locking, since a request above the whole total could never fit and would wait
    // forever.
    if (bytes > totalBytes)
        return false;
    std::unique_lock<std::mutex> lock(mutex);
    while (used + bytes > totalBytes) {
        freed.wait_for(lock, std::chrono::milliseconds(100));
        if (!keepWaiting())
            return false;
    }
    used += bytes;
    return true;
}

void MemoryBudget::giveBack(std::uint64_t bytes)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        used -= bytes;
    }
    freed.notify_all();
}
