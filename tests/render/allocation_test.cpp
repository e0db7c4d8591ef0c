/*
 * Checks that rendering a tile takes no heap memory. The binary's global operator new and operator
 * delete are replaced, so that allocations through them raise one shared counter, and a test
 * compares the counter before and after the code it measures. The first test shows that the
 * counter moves at all, without which an unchanged count would prove nothing. Plain and aligned
 * blocks come from different allocators, and each form of delete must hand its block to the
 * matching one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "render/camera.h"
#include "render/scene.h"

// Counting replacements of the global allocation functions for this test binary.
namespace {
std::atomic<long> allocations{0};

void* counted_allocation(std::size_t size)
{
    // operator new may run on several threads at once, hence the atomic; relaxed order is enough
    // because only the total matters.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, which would look like a failure here, so such a
    // request becomes one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Windows' C library has no aligned_alloc; its own aligned blocks need their own free.
void* aligned_block(std::size_t alignment, std::size_t size)
{
#if defined(_WIN32)
    return _aligned_malloc(size, alignment);
#else
    return std::aligned_alloc(alignment, size);
#endif
}

void free_aligned(void* p)
{
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

void* counted_aligned_allocation(std::size_t size, std::align_val_t alignment)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // at alignment 64 give 163 / 64 * 64 = 128.
    if (void* p = aligned_block(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form reports failure as null; an exception leaving this noexcept function would
    // end the program.
    try {
        return counted_allocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_aligned_allocation(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_aligned_allocation(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { free_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { free_aligned(p); }

namespace tessaron {
namespace {

TEST(Allocation, CounterSeesHeapAllocations)
{
    const long before = allocations.load();
    const auto probe = std::make_unique<int>(1);
    EXPECT_EQ(allocations.load(), before + 1);
}

TEST(Allocation, RenderTileAllocatesNothing)
{
    Scene scene = build_benchmark_scene();
    scene.camera.image_width = 32;
    scene.camera.image_height = 18;
    scene.camera.initialise();
    std::vector<std::uint8_t> framebuffer(32 * 18 * 4);

    // Read only after the scene and the framebuffer exist, since building them may allocate.
    const long before = allocations.load();
    render_tile(framebuffer.data(), 32, 18, 8, 4, 16, 12, 4, 50, scene.camera, scene.world, 42u);
    EXPECT_EQ(allocations.load(), before);
    // The fourth byte of the pixel at column 8, row 4. The vector starts zeroed, so 255 can only
    // come from the call.
    EXPECT_EQ(framebuffer[4 * (4 * 32 + 8) + 3], 255); // the tile was rendered
}

} // namespace
} // namespace tessaron
