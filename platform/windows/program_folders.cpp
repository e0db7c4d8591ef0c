/*
 * Finds where the program runs from, where installations may lie and where the user's files go, by
 * asking Windows, the registry and the environment. A source that gives no answer yields an empty
 * optional or path, or is left out of the list, so callers must allow for that.
 */
#include "platform/program_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace tessaron::file_system {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> known_folder(const KNOWNFOLDERID& id)
{
    PWSTR path = nullptr;
    std::optional<fs::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = fs::path(path);
    // The caller has to free this string whether or not the call succeeded; freeing null does
    // nothing.
    CoTaskMemFree(path);
    return folder;
}

// The folder that the installer recorded in the uninstall key it writes (its
// name is the package's, see packaging/windows_package.cmake), in the registry's
// 64-bit view like the installer's.
std::optional<fs::path> recorded_installation()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaron", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<fs::path> folder;
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, L"InstallLocation", RRF_RT_REG_SZ, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        // The size is in bytes: a 10-character folder with its terminator reports 22, which gives
        // 12 characters here, one to spare.
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegGetValueW(key, nullptr, L"InstallLocation", RRF_RT_REG_SZ, nullptr, value.data(), &size) ==
            ERROR_SUCCESS) {
            // The size counts the terminator, so the text is cut at the first null. If the value
            // grew after the first query, the second fails and no folder is returned.
            value.resize(value.find(L'\0'));
            if (!value.empty())
                folder = fs::path(value);
        }
    }
    RegCloseKey(key);
    return folder;
}

} // namespace

std::optional<fs::path> executable_path()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::nullopt;
        // A path that was cut short returns the full buffer size, so only a smaller length is a
        // complete path. From 260 characters the buffer grows to 520, then 1040.
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path);
        }
        path.resize(path.size() * 2); // cut short: try a larger buffer
    }
}

InstallationFolders installation_folders()
{
    InstallationFolders folders;
    // The recorded folder is an installation itself, while the known folders below are only
    // parents to look in.
    if (auto recorded = recorded_installation())
        folders.exact.push_back(std::move(*recorded));
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_UserProgramFiles}) {
        if (auto folder = known_folder(*id))
            folders.roots.push_back(std::move(*folder));
    }
    return folders;
}

fs::path user_data_directory()
{
    const wchar_t* local_app_data = _wgetenv(L"LOCALAPPDATA");
    // A relative value would depend on the current directory, so it counts as unset.
    if (local_app_data == nullptr || !fs::path(local_app_data).is_absolute())
        return {};
    return fs::path(local_app_data) / "Tessaron";
}

fs::path user_config_directory() { return user_data_directory(); }

} // namespace tessaron::file_system
