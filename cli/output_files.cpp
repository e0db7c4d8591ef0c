#include "cli/output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include <stb_image_write.h>

#include "cli/terminal.h"

namespace tessaron {

namespace fs = std::filesystem;

namespace {

// The file streams leave the reason for a failure in errno.
std::string cannot_write(const std::string& path, int error)
{
    return "cannot write " + path + ": " + std::strerror(error);
}

} // namespace

std::string check_writable(const std::string& path)
{
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as existing here and is
    // caught by the status call below.
    const bool existed = fs::exists(fs::symlink_status(path, error));
    if (existed && !fs::exists(fs::status(path, error))) {
        return cannot_write(path, ENOENT); // a link to nowhere
    }
    errno = 0;
    // Appending opens an existing file for writing without touching its contents.
    std::ofstream file(path, std::ios::binary | std::ios::app);
    // Saved before later calls can change it; if it is still 0, EACCES stands in.
    const int reason = errno;
    if (!file) {
        return cannot_write(path, reason != 0 ? reason : EACCES);
    }
    file.close();
    if (!existed) {
        fs::remove(path, error);
    }
    return {};
}

std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& rgba, std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> png;
    // The encoder hands over its output through this callback; context is the png vector passed
    // below.
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    if (stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4) == 0) {
        png.clear();
    }
    return png;
}

std::string write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    errno = 0;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        const int reason = errno;
        return cannot_write(path, reason != 0 ? reason : EACCES);
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may only show in the check after it.
    file.close();
    if (!file) {
        const int reason = errno;
        std::error_code ignored;
        fs::remove(path, ignored);
        return cannot_write(path, reason != 0 ? reason : EIO);
    }
    return {};
}

std::string write_standard_output(std::string_view text)
{
    // The last call that sets errno is the write that failed, if one did.
    errno = 0;
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
    int reason = errno;
    std::string words = reason != 0 ? write_failure_reason(reason) : std::string();
    // std::cout writes through the C library's stdout, which may hold the rest.
    if (std::fflush(stdout) != 0 && reason == 0) {
        reason = errno;
        words = write_failure_reason(reason);
    }
    if (std::cout && !std::ferror(stdout)) {
        return {};
    }
    return "cannot write to standard output: " + (reason != 0 ? words : std::string("the system refused the text"));
}

} // namespace tessaron
