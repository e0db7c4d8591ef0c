// The runner's behaviour that only Windows shows: its devices, its UTF-16
// paths, its consoles and the resources built into the program. The runner
// runs under Wine here.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"

namespace tessaron::testing_support {
namespace {

namespace fs = std::filesystem;

// A device is no file to verify, whatever its name.
TEST_F(CliRun, VerifyRefusesTheNullDevice)
{
    const Finished finished = run(cli, {"--verify", "NUL", "--size", "192x108", "--spp", "1", "--depth", "4"});
    EXPECT_EQ(finished.exit_code, 2);
    EXPECT_NE(finished.err.find("cannot read NUL: it is a device, not a regular file"), std::string::npos)
        << finished.err;
}

// Windows gives the executable's path in UTF-16; the history goes beside it
// whatever the folder is called, and the summary names it in UTF-8.
TEST_F(CliRun, AFolderWithANameOutsideTheCodePageHoldsTheHistory)
{
    const fs::path folder = root / L"bin-\u00e9\u4e2d\u03a9";
    fs::create_directory(folder);
    const fs::path exe = folder / test_workload_cli.filename();
    fs::copy_file(test_workload_cli, exe);
    const Finished finished = run(exe, {"--mode", "single"});
    ASSERT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "history.json"));
    EXPECT_TRUE(nothing_recorded()) << "recorded elsewhere too";
    const std::u8string utf8 = (folder / "history.json").u8string();
    EXPECT_NE(finished.out.find(std::string(utf8.begin(), utf8.end())), std::string::npos) << finished.out;
}

// What the runner writes reaches a console as the text it is, whatever the
// folder is called, and the console's code page is as it was afterwards.
// Read back from the console's screen, not from a pipe.
TEST_F(CliRun, AConsoleShowsAPathWithAccentsAsItIs)
{
    const StopRequests console; // a console of the test's own
    ASSERT_TRUE(console.ready());
    const fs::path folder = root / L"T\u00ebst F\u00f6lder";
    fs::create_directory(folder);
    const fs::path exe = folder / cli.filename();
    fs::copy_file(cli, exe);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) {
        CloseHandle(screen);
        // Wine's console works only with a display: the window checks run this one in theirs.
        GTEST_SKIP() << "this console has no screen to read back";
    }
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(screen, L' ', cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(screen, COORD{0, 0});
    const UINT code_page = GetConsoleOutputCP();

    const Finished finished =
        Process(exe, {"--history"}, work(), user_folder_environment(user_data(), root), screen).wait();
    EXPECT_EQ(finished.exit_code, 0);

    std::wstring shown(cells, L' ');
    DWORD read = 0;
    const bool readable = ReadConsoleOutputCharacterW(screen, shown.data(), cells, COORD{0, 0}, &read) != 0;
    CloseHandle(screen);
    ASSERT_TRUE(readable) << GetLastError();
    // Rows one after another: a line longer than the console is wide goes on in the next.
    shown.resize(read);
    const std::wstring expected = L"No results stored in " + (folder / "history.json").wstring();
    EXPECT_NE(shown.find(expected), std::wstring::npos) << fs::path(shown.substr(0, 240)).string();
    EXPECT_EQ(GetConsoleOutputCP(), code_page) << "the console's code page changed";
}

// The runner's manifest, read from the built program as Windows reads it.
TEST(RunnerResources, ManifestAsksForLongPathsAndNoElevation)
{
    const fs::path exe = built_program(TESSARON_CLI);
    const HMODULE module =
        LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << exe;
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    std::string manifest;
    if (found != nullptr) {
        manifest.assign(static_cast<const char*>(LockResource(LoadResource(module, found))),
                        SizeofResource(module, found));
    }
    FreeLibrary(module);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                            "true</longPathAware>"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

} // namespace
} // namespace tessaron::testing_support
