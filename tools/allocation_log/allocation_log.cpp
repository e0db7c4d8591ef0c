// Linked into a measurement copy of the runner only, never into a shipped
// program: replaces the global allocation functions with ones that call the
// C library exactly as the standard library's own do (so the heap lays
// everything out as it does for the real runner), notes each allocation, and
// lists them on stderr when the program ends, in the order they were made:
//   allocation SEQUENCE ADDRESS SIZE ALIGNMENT
// ALIGNMENT is 0 for a plain allocation. tools/scene-layout.sh reads it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

namespace {

struct Allocation {
    const void* address;
    std::size_t size;
    std::size_t alignment;
};

// Static storage: noting an allocation must not allocate.
constexpr std::size_t capacity = 1 << 17;
Allocation allocations[capacity];
std::atomic<std::size_t> noted{0};

void note(const void* address, std::size_t size, std::size_t alignment)
{
    const std::size_t i = noted.fetch_add(1);
    if (i < capacity) {
        allocations[i] = {address, size, alignment};
    }
}

void* plain(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    note(p, size, 0);
    return p;
}

// As the standard library of each platform does it: MinGW's calls
// _aligned_malloc, glibc's calls aligned_alloc with the size rounded up to a
// multiple of the alignment.
void* aligned(std::size_t size, std::align_val_t alignment)
{
    auto a = static_cast<std::size_t>(alignment);
    if (a < sizeof(void*)) {
        a = sizeof(void*);
    }
#ifdef _WIN32
    void* p = _aligned_malloc(size == 0 ? 1 : size, a);
#else
    void* p = std::aligned_alloc(a, (size + a - 1) & ~(a - 1));
#endif
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    note(p, size, a);
    return p;
}

void release_aligned(void* p) noexcept
{
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

struct ListAtExit {
    ~ListAtExit()
    {
        const std::size_t count = noted.load() < capacity ? noted.load() : capacity;
        for (std::size_t i = 0; i < count; ++i) {
            std::fprintf(stderr, "allocation %zu 0x%llx %zu %zu\n", i,
                         static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(allocations[i].address)),
                         allocations[i].size, allocations[i].alignment);
        }
        if (noted.load() > capacity) {
            std::fprintf(stderr, "allocation log full: %zu allocations not listed\n", noted.load() - capacity);
        }
    }
} list_at_exit;

} // namespace

void* operator new(std::size_t size) { return plain(size); }
void* operator new[](std::size_t size) { return plain(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return plain(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

void* operator new(std::size_t size, std::align_val_t alignment) { return aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return aligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return aligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new(size, alignment, tag);
}
void operator delete(void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release_aligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release_aligned(p); }
