// The arithmetic on the way to a pixel gives the same bits with every C
// library, compiler and floating-point mode the program may meet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "render/camera.h"
#include "render/floating_point_mode.h"
#include "render/portable_tan.h"

namespace tessaron {
namespace {

TEST(PortableTan, IsTheNearestDoubleToTheTangent)
{
    // The expected values are the tangents rounded to nearest, checked against
    // an 80-bit evaluation; the last case is one that this machine's C library
    // rounds the other way (its tan gives ...bb4).
    struct Case {
        double x;
        double tangent;
    };
    const Case cases[] = {
        {20.0 * std::numbers::pi / 360.0, 0x1.691e1ebc5cbbcp-3}, // the benchmark camera
        {1.0 * std::numbers::pi / 360.0, 0x1.1df645e10066fp-7},
        {90.0 * std::numbers::pi / 360.0, 0x1.fffffffffffffp-1}, // pi/4 rounded down
        {120.0 * std::numbers::pi / 360.0, 0x1.bb67ae8584ca8p+0},
        {179.0 * std::numbers::pi / 360.0, 0x1.ca5ac71978b14p+6},
        {0x1.edb7ff442a375p-2, 0x1.0bf39fb7daf99p-1},
        {-0x1.c7087d2a62f9ap+1, -0x1.c126c900fb5a7p-2},
        {0x1.01ed76ce244d4p+3, -0x1.31e1bfc7dbb5fp+2},
        {-0x1.487c9756ab2p-4, -0x1.4931568be3bb5p-4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portable_tan(c.x), c.tangent) << std::hexfloat << c.x;

    EXPECT_EQ(portable_tan(0.0), 0.0);
    EXPECT_TRUE(std::signbit(portable_tan(-0.0)));
    EXPECT_TRUE(std::isnan(portable_tan(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(portable_tan(std::numeric_limits<double>::quiet_NaN())));
}

TEST(PortableTan, StaysWithinRoundingOfTheLibraryAcrossTheCameraRange)
{
    for (double fov = 0.5; fov < 180.0; fov += 0.5) {
        const double x = fov * std::numbers::pi / 360.0;
        const double pinned = portable_tan(x);
        EXPECT_LE(std::fabs(pinned - std::tan(x)), std::fabs(std::nextafter(pinned, 0.0) - pinned)) << fov;
    }
}

void expect_bits(const Vec3& v, double x, double y, double z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(Camera, SetUpGivesTheSameBitsEverywhere)
{
    Camera camera;
    camera.initialise();
    expect_bits(camera.viewport_across, 0x1.20b6b75e0472bp-3, 0.0, -0x1.38c5f15084d19p-1);
    expect_bits(camera.viewport_down, 0x1.a15138f40a0cp-5, -0x1.652095a974e7dp-2, 0x1.81374843ba814p-7);
    expect_bits(camera.pixel_step_across, 0x1.33f618ecd18b6p-14, 0.0, -0x1.4d9ff055e301bp-12);
    expect_bits(camera.pixel_step_down, 0x1.8badb8d837098p-15, -0x1.529c0cf41b682p-12, 0x1.6d3de5b3e408cp-17);
    expect_bits(camera.first_pixel_centre, 0x1.7e18662c606ccp+3, 0x1.0352e4ed1080cp+1, 0x1.89dc52b1ed9fep+1);
}

// The mode bits a test sets, and those of the register that report what
// happened rather than how to calculate.
#if defined(__x86_64__)
constexpr FloatingPointMode flush_to_zero = 0x8040; // and denormals-are-zero
constexpr FloatingPointMode roundings[] = {0x0000, 0x2000, 0x4000, 0x6000};
constexpr FloatingPointMode status_flags = 0x3f;
#elif defined(__aarch64__)
constexpr FloatingPointMode flush_to_zero = 1u << 24;
constexpr FloatingPointMode roundings[] = {0u << 22, 1u << 22, 2u << 22, 3u << 22};
constexpr FloatingPointMode status_flags = 0; // FPSR holds them, apart from the mode
#endif

// Sets the calling thread's floating-point mode for the object's lifetime.
class ScopedMode {
public:
    explicit ScopedMode(FloatingPointMode mode) : saved_(read_floating_point_mode()) { set_floating_point_mode(mode); }
    ~ScopedMode() { set_floating_point_mode(saved_); }

private:
    FloatingPointMode saved_;
};

FloatingPointMode current_mode() { return read_floating_point_mode() & ~status_flags; }

// A world that notes the floating-point mode its rays are traced in.
class ModeProbe : public Hittable {
public:
    bool intersect(const Ray&, const HitRange&, HitRecord&) const override
    {
        seen_ = current_mode();
        return false;
    }
    mutable FloatingPointMode seen_ = 0;
};

TEST(FloatingPointMode, RenderTileTracesInTheDefaultModeAndRestoresTheCallers)
{
    // A thread inherits its creator's mode, so the workers could be handed any.
    Camera camera;
    camera.image_width = 4;
    camera.image_height = 4;
    camera.initialise();
    for (const FloatingPointMode rounding : roundings) {
        const FloatingPointMode mode = default_floating_point_mode | flush_to_zero | rounding;
        const ScopedMode odd(mode);
        ModeProbe world;
        std::uint32_t pixels[16] = {};
        render_tile(reinterpret_cast<std::uint8_t*>(pixels), 4, 4, 0, 0, 4, 4, 1, 50, camera, world, 42u);
        EXPECT_EQ(world.seen_, default_floating_point_mode) << std::hex << mode;
        EXPECT_EQ(current_mode(), mode) << "the caller's mode is back";
    }
}

} // namespace
} // namespace tessaron
