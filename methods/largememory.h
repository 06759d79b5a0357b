#ifndef LARGEMEMORY_H
#define LARGEMEMORY_H

#include <cstddef>
#include <new>
#include <utility>

// Memory for the large arrays that a model keeps for a whole frame and walks through
// every frame: in huge pages where the system offers them to a program that asks,
// which spares that walk most of its misses in the translation of addresses. It comes
// zeroed, and fresh from the system where it is large: a page is then written only when
// the model first uses it, and a model that uses few of its modes never pays for the rest.
void *allocateLargeMemory(std::size_t bytes);
void freeLargeMemory(void *memory, std::size_t bytes);

template <typename T>
struct LargeMemoryAllocator
{
    using value_type = T;

    LargeMemoryAllocator() = default;
    template <typename U>
    LargeMemoryAllocator(const LargeMemoryAllocator<U> &)
    {
    }

    T *allocate(std::size_t count)
    {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(allocateLargeMemory(count * sizeof(T)));
    }
    void deallocate(T *memory, std::size_t count) { freeLargeMemory(memory, count * sizeof(T)); }
    // A resize leaves new elements as the memory came, zeroed: writing them would touch
    // every page at once.
    template <typename U>
    void construct(U *element) noexcept
    {
        ::new (static_cast<void *>(element)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U *element, Arguments &&...arguments)
    {
        ::new (static_cast<void *>(element)) U(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const LargeMemoryAllocator &, const LargeMemoryAllocator &) { return true; }
    friend bool operator!=(const LargeMemoryAllocator &, const LargeMemoryAllocator &) { return false; }
};

#endif // LARGEMEMORY_H
