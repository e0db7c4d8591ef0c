// The OpenGL pieces of the window program on a real context. Needs an X
// server: ../window_test.sh runs this under its own Xvfb.

#include <cstdint>
#include <vector>

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/linux/gl_adapter.h"
#include "app/linux/gl_preview_texture.h"

namespace tessaron {
namespace {

// One context for all tests, as the program has.
class GlContext : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The window is static because a new fixture
    // object is made for each test, while the context has to outlive them.
    static void SetUpTestSuite()
    {
        // Set before glfwInit, which GLFW permits, so that an error during initialisation also
        // fails the tests with its text.
        glfwSetErrorCallback([](int, const char* description) { ADD_FAILURE() << "GLFW: " << description; });
        ASSERT_TRUE(glfwInit());
        // Hints affect only windows created afterwards, so they come between glfwInit and
        // glfwCreateWindow.
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(64, 64, "gl test", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        // OpenGL calls act on the thread's current context, so this has to precede every such call
        // in the tests.
        glfwMakeContextCurrent(window_);
    }
    static void TearDownTestSuite()
    {
        if (window_ != nullptr)
            glfwDestroyWindow(window_);
        window_ = nullptr;
        glfwTerminate();
    }
    // A fatal failure here keeps the test body from running, so no test calls OpenGL without a
    // context.
    void SetUp() override { ASSERT_NE(window_, nullptr); }

    static std::vector<std::uint8_t> read_back(void* texture, int width, int height)
    {
        // The filler differs from the zeros of a new texture, so a read that writes nothing cannot
        // pass for an empty one.
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0xCD);
        // The void* handle carries the OpenGL texture name itself as a number and points at
        // nothing.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture)));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }

    static inline GLFWwindow* window_ = nullptr;
};

TEST_F(GlContext, PreviewTextureStartsEmptyAndTakesWholeFramesAndRectangles)
{
    const GraphicsDevice device = gl_graphics_device();
    // Odd sizes: rows of RGBA8 are always 4-byte aligned, so no padding may creep in.
    for (const auto& [width, height] : {std::pair{64, 32}, std::pair{37, 13}, std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        void* texture = device.create_texture(width, height);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(read_back(texture, width, height), std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0));

        // The bytes step by 7 modulo 256, so neighbouring channels and pixels differ and a shifted
        // copy shows. Rows of 64 pixels repeat, being 256 bytes long, but those of 37 pixels do
        // not.
        std::vector<std::uint8_t> frame(std::size_t(width) * height * 4);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
        device.update_texture(texture, frame.data(), width, 0, 0, width, height);
        EXPECT_EQ(read_back(texture, width, height), frame);

        // A rectangle, read from its place in another whole image, lands in
        // its place of the texture and nowhere else.
        std::vector<std::uint8_t> other(frame.size(), 0x55);
        // At 64x32 this is x 21, y 16, w 32, h 11, ending at 53 and 27, inside the texture on all
        // sides. At 1x1 it is the whole texture.
        const int x = width / 3, y = height / 2, w = (width + 1) / 2, h = (height + 2) / 3;
        device.update_texture(texture, other.data(), width, x, y, w, h);
        std::vector<std::uint8_t> expected = frame;
        for (int row = y; row < y + h; ++row)
            std::fill_n(expected.begin() + (std::ptrdiff_t(row) * width + x) * 4, w * 4, 0x55);
        EXPECT_EQ(read_back(texture, width, height), expected);

        GLint filter = 0, wrap = 0;
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture)));
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
        // Clamping matters together with linear filtering: repeating would blend the opposite edge
        // into the border pixels.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(filter, GL_LINEAR);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

        device.release_texture(texture);
        // OpenGL keeps an error until it is read, so this one check covers all calls of the pass,
        // read_back included.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(GlContext, PreviewTextureRefusesEmptySizes)
{
    const GraphicsDevice device = gl_graphics_device();
    EXPECT_EQ(device.create_texture(0, 10), nullptr);
    EXPECT_EQ(device.create_texture(10, -1), nullptr);
    // A refused size gives a null handle, which callers may pass on: release and update have to
    // accept it without an OpenGL error.
    device.release_texture(nullptr);
    device.update_texture(nullptr, nullptr, 10, 0, 0, 10, 10);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlContext, AdapterIsTheContextsRenderer)
{
    const GraphicsAdapter adapter = current_gl_adapter();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Has to stop the test, since comparing a std::string with a null pointer is undefined.
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(adapter.name, renderer);
    // The test server has no graphics hardware: Mesa draws on the processor.
    EXPECT_TRUE(is_software_rasteriser(adapter.name)) << adapter.name;
}

} // namespace
} // namespace tessaron
