/*
 * Supplies the functions that create, fill and free a texture behind an opaque pointer. The
 * pointer carries the texture's number itself and must not be dereferenced; null equals name 0,
 * which means no texture. Creation fixes the size, updates then replace rectangles within it, and
 * release ends the handle's use. Each call needs the same OpenGL context, or one sharing its
 * textures, to be current.
 */
#include "app/linux/gl_preview_texture.h"

#include <cstdint>
#include <vector>

#include <GL/gl.h>

namespace tessaron {

namespace {

GLuint name_of(void* texture) { return static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture)); }

void* create_texture(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Errors left from earlier calls must not be taken for this texture's.
    while (glGetError() != GL_NO_ERROR)
        continue;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0)
        return nullptr;
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps; with only level 0 filled, the texture would be
    // incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Starts black and transparent, like the engine's cleared framebuffer.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(width) * height * 4, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Unpack settings persist in the context. A row length left by another upload could make
    // OpenGL read past the end of zeros.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // A failed allocation shows up only as an error flag; the name is then deleted so that the
    // caller's null leaves nothing behind.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return nullptr;
    }
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(texture));
}

void release_texture(void* texture)
{
    const GLuint name = name_of(texture);
    if (name != 0)
        glDeleteTextures(1, &name);
}

void update_texture(void* texture, const std::uint8_t* image, std::int32_t image_width, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height)
{
    const GLuint name = name_of(texture);
    if (name == 0 || image == nullptr || width <= 0 || height <= 0)
        return;
    glBindTexture(GL_TEXTURE_2D, name);
    // The rectangle is read straight out of the whole image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image_width);
    // With an image 256 pixels wide, x = 32 and y = 16, reading starts at pixel 16 × 256 + 32 =
    // 4128. The same x and y place the rectangle in the texture, so image and texture share
    // coordinates.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, x);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, y);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image);
    // Back to the defaults, as later uploads in this context that do not set these values would
    // read from the wrong place.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

GraphicsDevice gl_graphics_device()
{
    GraphicsDevice device;
    device.create_texture = create_texture;
    device.release_texture = release_texture;
    device.update_texture = update_texture;
    return device;
}

} // namespace tessaron
