/*
 * Gives each file-based test a scratch directory tied to the life of one object, plus two helpers
 * that write and read a whole file as raw bytes. A test joins names to the directory with
 * operator/ and hands the resulting paths to the helpers.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace tessaron::testing_support {

// A fresh directory that is removed with everything in it at the end of the test.
class TempDirectory {
public:
    TempDirectory()
    {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "tessaron-history-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so pattern holds the real name only
        // after this call.
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDirectory()
    {
        std::error_code error;
        // A test may have taken the owner's permissions away, and without them the entries could
        // not be deleted. The error_code overloads report failure without throwing, which a
        // destructor must not do.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace tessaron::testing_support
