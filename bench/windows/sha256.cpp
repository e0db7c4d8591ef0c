#include "bench/sha256.h"

#include <new>

#include <windows.h>

#include <bcrypt.h>

namespace tessaron {

namespace {

BCRYPT_HASH_HANDLE handle_of(void* context) { return static_cast<BCRYPT_HASH_HANDLE>(context); }

// The provider is opened once and kept for the life of the process.
BCRYPT_ALG_HANDLE sha256_provider()
{
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return BCRYPT_ALG_HANDLE{};
        return opened;
    }();
    return provider;
}

BCRYPT_HASH_HANDLE new_hash()
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    const BCRYPT_ALG_HANDLE provider = sha256_provider();
    if (provider == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0)))
        throw std::bad_alloc();
    return hash;
}

} // namespace

Sha256::Sha256() : context_(new_hash()) {}

Sha256::~Sha256() { BCryptDestroyHash(handle_of(context_)); }

void Sha256::update(const void* data, std::size_t size)
{
    // One call takes at most 4 GiB.
    const auto* bytes = static_cast<const UCHAR*>(data);
    while (size > 0) {
        const ULONG piece = size > 0x80000000u ? 0x80000000u : static_cast<ULONG>(size);
        BCryptHashData(handle_of(context_), const_cast<PUCHAR>(bytes), piece, 0);
        bytes += piece;
        size -= piece;
    }
}

Sha256::Digest Sha256::finish()
{
    Digest digest{};
    BCryptFinishHash(handle_of(context_), digest.data(), static_cast<ULONG>(digest.size()), 0);
    // A finished hash object cannot be fed again: start a new one.
    BCryptDestroyHash(handle_of(context_));
    context_ = nullptr;
    context_ = new_hash();
    return digest;
}

} // namespace tessaron
