/*
 * Asks the current OpenGL context for its renderer's name and its video memory. The memory comes
 * from the first of three driver extensions that is supported, converted from kB or MB to bytes. A
 * context must be current on the calling thread, since these queries go to it.
 */
#include "app/linux/gl_adapter.h"

#include <string>

#include <GL/gl.h>
#include <GLFW/glfw3.h>

namespace tessaron {

namespace {

constexpr GLenum gpu_memory_info_dedicated_vidmem_nvx = 0x9047; // kB
constexpr GLenum texture_free_memory_ati = 0x87FC;              // kB, four values, the first the total free
constexpr int renderer_video_memory_mesa = 0x8187;              // MB

using QueryRendererInteger = int (*)(int attribute, unsigned int* value);

std::uint64_t dedicated_bytes()
{
    GLint kilobytes[4] = {0, 0, 0, 0};
    if (glfwExtensionSupported("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(gpu_memory_info_dedicated_vidmem_nvx, kilobytes);
        // Once this extension is present its answer is final, even a 0. Widening before the
        // multiplication matters: 8388608 kB is 2^33 bytes, too many for 32 bits.
        return glGetError() == GL_NO_ERROR && kilobytes[0] > 0 ? std::uint64_t(kilobytes[0]) * 1024 : 0;
    }
    if (glfwExtensionSupported("GL_ATI_meminfo")) {
        // Writes four values, hence the array's length. They tell free memory, so the figure
        // depends on what is in use at the moment.
        glGetIntegerv(texture_free_memory_ati, kilobytes);
        return glGetError() == GL_NO_ERROR && kilobytes[0] > 0 ? std::uint64_t(kilobytes[0]) * 1024 : 0;
    }
    if (glfwExtensionSupported("GLX_MESA_query_renderer")) {
        auto query = reinterpret_cast<QueryRendererInteger>(glfwGetProcAddress("glXQueryCurrentRendererIntegerMESA"));
        unsigned int megabytes = 0;
        if (query != nullptr && query(renderer_video_memory_mesa, &megabytes))
            return std::uint64_t(megabytes) * 1024 * 1024;
    }
    return 0;
}

} // namespace

GraphicsAdapter current_gl_adapter()
{
    GraphicsAdapter adapter;
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
        adapter.name = reinterpret_cast<const char*>(renderer);
    adapter.dedicated_bytes = dedicated_bytes();
    return adapter;
}

} // namespace tessaron
