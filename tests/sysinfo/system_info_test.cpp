// The rules that the Linux and the Windows probe share.

#include "sysinfo/system_info.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

// Checks the functions that turn raw probe data into the texts and numbers of SystemInfo: cache
// sizes, brand text, the choice of a graphics adapter, software renderers, the Windows name and
// the shortening of UTF-8. The tests are tables of inputs and expected answers walked in a loop,
// so a new edge case is a new row. They ask the machine for nothing and do not depend on one
// another.
TEST(FormatCacheSize, WholeKilobytesBelowOneMebibyteWholeMegabytesFromIt)
{
    // Both units round down: 1048575 bytes is one short of a mebibyte and gives 1023 KB, and
    // 1310720 bytes (1.25 MiB) gives 1 MB.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {32768, "32 KB"},  {524288, "512 KB"},  {1048575, "1023 KB"}, {1048576, "1 MB"},
        {1310720, "1 MB"}, {33554432, "32 MB"}, {1023, "0 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_cache_size(c.bytes), c.text) << c.bytes;
}

TEST(BrandText, UpToTheFirstZeroByteLeadingBlanksGoTrailingBlanksStay)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes inside and after the text. A plain const char* would end
    // at the first one, and the cut would go untested.
    const struct {
        std::string_view raw;
        const char* brand;
    } cases[] = {
        {"       Example CPU @ 2.40GHz\0\0\0\0"sv, "Example CPU @ 2.40GHz"},
        {"Example CPU  \0\0"sv, "Example CPU  "},
        {"  Example CPU  "sv, "Example CPU  "},
        {"\tExample CPU"sv, "\tExample CPU"}, // only the blank counts
        {"Example\0 CPU"sv, "Example"},
        {"\0Example CPU"sv, ""},
        {""sv, ""},
        {"   \0"sv, "   "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brand_text(c.raw), c.brand) << '"' << c.raw << '"';
}

TEST(ChooseGraphicsAdapter, MostDedicatedMemoryFirstOnTieNeverWithoutAny)
{
    constexpr std::uint64_t gib = 1ull << 30;
    constexpr std::uint64_t mib = 1ull << 20;
    // The expected megabytes are the bytes shifted right by 20, so 3 * mib / 2 gives 1. The
    // adapter with ~0ull bytes must beat the one with 1 byte, which a signed comparison would get
    // wrong, as it would see -1.
    const struct {
        std::vector<GraphicsAdapter> adapters;
        const char* name;
        std::uint64_t vram_mb;
    } cases[] = {
        {{{"Big GPU", 8 * gib}, {"Small GPU", 128 * mib}}, "Big GPU", 8192},
        {{{"Small GPU", 128 * mib}, {"Big GPU", 8 * gib}}, "Big GPU", 8192},
        {{{"First", 2 * gib}, {"Second", 2 * gib}}, "First", 2048},
        {{{"Basic Render Driver", 0}, {"Real GPU", 3 * mib / 2}}, "Real GPU", 1},
        {{{"Big GPU", ~0ull}, {"Small GPU", 1}}, "Big GPU", ~0ull >> 20},
    };
    for (const auto& c : cases) {
        SystemInfo info;
        choose_graphics_adapter(info, c.adapters);
        EXPECT_EQ(info.gpu_name, c.name);
        EXPECT_EQ(info.vram_mb, c.vram_mb);
    }
}

TEST(ChooseGraphicsAdapter, NothingSuitableLeavesTheFieldsAsTheyWere)
{
    for (const std::vector<GraphicsAdapter>& adapters :
         {std::vector<GraphicsAdapter>{}, std::vector<GraphicsAdapter>{{"Basic Render Driver", 0}}}) {
        SystemInfo info;
        // Values that the function could not arrive at from these lists, so clearing the fields
        // would show as well as overwriting them.
        info.gpu_name = "kept";
        info.vram_mb = 7;
        choose_graphics_adapter(info, adapters);
        EXPECT_EQ(info.gpu_name, "kept");
        EXPECT_EQ(info.vram_mb, 7u);
    }
}

TEST(SoftwareRasteriser, IsRecognisedByItsName)
{
    struct Case {
        const char* renderer;
        bool software;
    };
    // Two of the hardware names would trap a loose match: one contains "LLVM" and one "Mesa", as
    // software renderers' names do. "LLVMPIPE" shows that case does not matter.
    for (const Case c : {
             Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
             Case{"Gallium 0.4 on softpipe", true},
             Case{"Software Rasterizer", true},
             Case{"Mesa DRI swrast", true},
             Case{"LLVMPIPE", true},
             Case{"Google SwiftShader", true},
             Case{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
             Case{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
             Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
             Case{"", false},
         }) {
        EXPECT_EQ(is_software_rasteriser(c.renderer), c.software) << c.renderer;
    }
}

TEST(WindowsOsName, ProductVersionAndBuildWithTheElevenRule)
{
    // The first "Windows 10" in the product becomes "Windows 11" from build 22000 on; 21999 keeps
    // it. The number is read from the front of the build text: " +22631x" counts as 22631, while
    // "x22631" and "-22631" do not reach the limit. The build is printed as it was given, whatever
    // was read from it.
    const struct {
        const char* product;
        const char* display_version;
        const char* build;
        const char* name;
    } cases[] = {
        {"Windows 10 Pro", "23H2", "22631", "Windows 11 Pro 23H2 (Build 22631)"},
        {"Windows 10 Pro", "22H2", "19045", "Windows 10 Pro 22H2 (Build 19045)"},
        {"Windows 10 Home", "", "22000", "Windows 11 Home (Build 22000)"},
        {"Windows 10 Home", "", "21999", "Windows 10 Home (Build 21999)"},
        {"Windows 10 Pro", "", "17763", "Windows 10 Pro (Build 17763)"},
        {"Windows 10 Pro", "23H2", "22631.2861", "Windows 11 Pro 23H2 (Build 22631.2861)"},
        {"Windows 10 Pro", "", " +22631x", "Windows 11 Pro (Build  +22631x)"},
        {"Windows 10 Pro", "", "x22631", "Windows 10 Pro (Build x22631)"},
        {"Windows 10 Pro", "", "-22631", "Windows 10 Pro (Build -22631)"},
        {"Windows Server 2022 Standard", "21H2", "30000", "Windows Server 2022 Standard 21H2 (Build 30000)"},
        {"Windows 7 Professional", "", "", "Windows 7 Professional"},
        {"Windows 10 Pro for Windows 10 fans", "", "22631", "Windows 11 Pro for Windows 10 fans (Build 22631)"},
        {"Microsoft Windows 10", "", "22000", "Microsoft Windows 11 (Build 22000)"},
        {"windows 10", "", "22000", "windows 10 (Build 22000)"},
        {"", "", "", ""},
        {"", "23H2", "", " 23H2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windows_os_name(c.product, c.display_version, c.build), c.name)
            << c.product << " / " << c.display_version << " / " << c.build;
}

TEST(TruncateUtf8, CutsOnlyBetweenWholeCharacters)
{
    const std::string two_byte = "\xC3\xA9";          // é
    const std::string three_byte = "\xE2\x82\xAC";    // €
    const std::string four_byte = "\xF0\x9F\x98\x80"; // an emoji
    // "ab" and the two-byte character make four bytes: a limit of 3 falls inside the character and
    // drops it whole, a limit of 4 keeps it. The result can thus be shorter than the limit.
    const struct {
        std::string text;
        std::size_t max_bytes;
        std::string kept;
    } cases[] = {
        {"Radeon", 127, "Radeon"},
        {"Radeon", 6, "Radeon"},
        {"Radeon", 3, "Rad"},
        {"ab" + two_byte, 3, "ab"},
        {"ab" + two_byte, 4, "ab" + two_byte},
        {"a" + three_byte + "b", 3, "a"},
        {"a" + three_byte + "b", 4, "a" + three_byte},
        {four_byte + four_byte, 7, four_byte},
        {four_byte, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncate_utf8(c.text, c.max_bytes), c.kept) << c.text << " to " << c.max_bytes;
}

} // namespace
} // namespace tessaron
