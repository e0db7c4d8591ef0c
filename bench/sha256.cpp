/*
 * Turns bytes into hexadecimal text, and hashes a whole buffer in one call by feeding it to a
 * Sha256 and formatting the digest.
 */
#include "bench/sha256.h"

namespace tessaron {

std::string to_hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        // The high four bits come first, so 0xaf becomes "af".
        text += digits[b >> 4];
        text += digits[b & 0xf];
    }
    return text;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return to_hex(hash.finish());
}

} // namespace tessaron
