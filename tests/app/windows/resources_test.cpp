// The window program's resources, read from the built .exe as Windows reads
// them: its icons 107 and 108 are the window's own icon at each size, its
// manifest asks for per-monitor DPI awareness and no elevation, and its
// version information names the product.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/icon/window_icon.h"
#include "platform/program_folders.h"

namespace tessaron {
namespace {

// The program's file, loaded as data: its resources, nothing run.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring file = (executable_directory() / TESSARON_WINDOW_PROGRAM).wstring();
        // Both flags map the file without running its entry point or loading the libraries it
        // imports. Mapping it as an image lays its sections out where the resource functions
        // expect them.
        module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "cannot load " << TESSARON_WINDOW_PROGRAM;
    }
    void TearDown() override
    {
        // Runs even when SetUp's assertion has failed; module is then still null and there is
        // nothing to free.
        if (module != nullptr)
            FreeLibrary(module);
    }

    // Looks a resource up by type and name and returns a view straight into the mapped file,
    // without a copy. The view is good only until TearDown frees the module. A resource that is
    // not found gives an empty view, so callers check the size before reading.
    std::string_view resource(LPCWSTR type, LPCWSTR name) const
    {
        const HRSRC found = FindResourceW(module, name, type);
        if (found == nullptr)
            return {};
        const HGLOBAL loaded = LoadResource(module, found);
        return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
    }

    HMODULE module = nullptr;
};

#pragma pack(push, 2)
// One entry of the icon group as it lies in the file: 4 + 4 + 4 + 2 = 14 bytes. Without the 2-byte
// packing the compiler would pad it to 16, and every entry after the first would be read from the
// wrong offset.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The 32-bit image of an icon resource as RGBA rows from the top, with its mask applied.
std::vector<std::uint8_t> icon_pixels(std::string_view image, int size)
{
    // Copied out rather than cast, as the view promises no alignment for the header.
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data(), sizeof(header));
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biWidth, size);
    // An icon's header counts the colour rows and the mask rows together, hence twice the size: 64
    // for a 32-pixel icon.
    EXPECT_EQ(header.biHeight, 2 * size);
    const auto* colours = reinterpret_cast<const std::uint8_t*>(image.data()) + header.biSize;
    const auto* mask = colours + static_cast<std::size_t>(size) * size * 4;
    // The mask has one bit per pixel, with each row padded to a multiple of four bytes: a size of
    // 20 gives 4 bytes, a size of 48 gives 8.
    const std::size_t mask_row = ((static_cast<std::size_t>(size) + 31) / 32) * 4;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        const int row = size - 1 - y; // stored bottom-up
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* bgra = colours + (static_cast<std::size_t>(row) * size + x) * 4;
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            // Colours are stored blue first, so red and blue change places here.
            out[0] = bgra[2];
            out[1] = bgra[1];
            out[2] = bgra[0];
            out[3] = bgra[3];
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 and shifts it
            // right by 5.
            const bool transparent = (mask[static_cast<std::size_t>(row) * mask_row + x / 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(transparent, out[3] == 0) << "mask at " << x << "," << y;
        }
    }
    return rgba;
}

TEST_F(ProgramResources, IconsAreTheWindowIconAtEverySize)
{
    const struct {
        int id;
        std::vector<int> sizes;
    } icons[] = {
        {107, {16, 20, 24, 32, 40, 48, 64, 128, 256}},
        {108, {16, 20, 24, 32}},
    };
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.id);
        const std::string_view group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(icon.id));
        // The group begins with a 6-byte header, whose last two bytes hold the number of entries.
        // The entries follow directly after it.
        ASSERT_GE(group.size(), 6u);
        WORD count = 0;
        std::memcpy(&count, group.data() + 4, sizeof(count));
        ASSERT_EQ(count, icon.sizes.size());
        for (WORD i = 0; i < count; ++i) {
            GroupIconEntry entry;
            std::memcpy(&entry, group.data() + 6 + i * sizeof(entry), sizeof(entry));
            // The width is a single byte, which cannot hold 256; the format writes 0 for it.
            const int size = entry.width == 0 ? 256 : entry.width;
            SCOPED_TRACE(size);
            EXPECT_EQ(size, icon.sizes[i]);
            // The group only describes the images. Each one is a resource of its own, found by the
            // entry's id.
            const std::string_view image = resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
            // Checked before the pixels are read: a missing image comes back empty and fails
            // against a non-zero entry size.
            ASSERT_EQ(image.size(), entry.bytes);
            EXPECT_TRUE(icon_pixels(image, size) == make_window_icon(size));
        }
    }
}

TEST_F(ProgramResources, ManifestAsksForPerMonitorAwarenessAndNoElevation)
{
    const std::string manifest(resource(RT_MANIFEST, MAKEINTRESOURCEW(1)));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                            "PerMonitorV2</dpiAwareness>"),
              std::string::npos);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                            "true</longPathAware>"),
              std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

TEST_F(ProgramResources, VersionInformationNamesTheProduct)
{
    const std::string_view info = resource(VS_FILE_INFO, MAKEINTRESOURCEW(VS_VERSION_INFO));
    ASSERT_FALSE(info.empty());
    // VerQueryValue works on a writable copy.
    std::vector<char> copy(info.begin(), info.end());
    // Looks up one string of the version block. A missing or empty entry gives an empty string, so
    // the comparison below fails and prints both values instead of reading through a null pointer.
    const auto text = [&](const wchar_t* name) {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(copy.data(), path.c_str(), &value, &length) || length == 0)
            return std::wstring();
        // The value points into copy and is copied out up to its terminator.
        return std::wstring(static_cast<const wchar_t*>(value));
    };
    EXPECT_EQ(text(L"ProductName"), L"Tessaron");
    EXPECT_EQ(text(L"ProductVersion"), TESSARON_VERSION_TEXT);
    EXPECT_EQ(text(L"FileVersion"), TESSARON_VERSION_TEXT);
    EXPECT_EQ(text(L"FileDescription"), L"Tessaron processor benchmark");
    EXPECT_EQ(text(L"OriginalFilename"), L"tessaron.exe");
}

} // namespace
} // namespace tessaron
