/*
 * Checks SHA-256 against known digests, in one call and in pieces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/sha256.h"

namespace tessaron {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    // A view only: text must outlive it.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, MatchesPublishedVectors)
{
    EXPECT_EQ(sha256_hex(bytes_of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // 56 bytes leave no room for the padding's length field in the first 64-byte block, so a
    // second block is needed.
    EXPECT_EQ(sha256_hex(bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, PiecesGiveTheDigestOfTheWholeAndFinishStartsAfresh)
{
    const std::string text(1000, 'a');
    Sha256 hash;
    // Pieces of 7 bytes straddle the 64-byte blocks; the last holds 1000 - 142 * 7 = 6.
    for (std::size_t at = 0; at < text.size(); at += 7)
        hash.update(text.data() + at, std::min<std::size_t>(7, text.size() - at));
    EXPECT_EQ(to_hex(hash.finish()), sha256_hex(bytes_of(text)));
    hash.update("abc", 3);
    EXPECT_EQ(to_hex(hash.finish()), sha256_hex(bytes_of("abc")));
}

} // namespace
} // namespace tessaron
