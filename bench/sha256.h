#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessaron {

// SHA-256 from the platform's cryptography library, fed in pieces.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    // The digest of everything fed so far; the object starts afresh afterwards.
    Digest finish();

private:
    void* context_ = nullptr; // the library's hashing state
};

// Lower-case hexadecimal of bytes.
std::string to_hex(std::span<const std::uint8_t> bytes);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

} // namespace tessaron
