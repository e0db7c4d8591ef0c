#pragma once

// Reading the kernel's text files below a root directory, so that tests can
// hand in fixture trees.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaron::linux_sources {

// root / "/proc/cpuinfo" would drop root: join the parts relative to it.
std::filesystem::path below(const std::filesystem::path& root, std::string_view relative);

std::optional<std::string> read_file(const std::filesystem::path& file);

std::string_view trim(std::string_view text);

// The first line of a one-value file such as sysfs attributes, trimmed.
std::string read_value(const std::filesystem::path& file);

std::optional<std::uint64_t> parse_unsigned(std::string_view text);
std::optional<double> parse_double(std::string_view text);

// Directory entries named prefix<number>, in numeric order.
std::vector<std::pair<std::uint64_t, std::filesystem::path>> numbered_entries(const std::filesystem::path& directory,
                                                                              std::string_view prefix);

// /proc/cpuinfo: one block of "key<tabs>: value" lines per logical processor.
using CpuinfoBlock = std::map<std::string, std::string, std::less<>>;
std::vector<CpuinfoBlock> parse_cpuinfo(std::string_view text);
std::vector<CpuinfoBlock> read_cpuinfo(const std::filesystem::path& root);

// The kernel's lists of processors, "0-7,16-23": the numbers in order. A list
// that is not one (or names more processors than any machine has) gives none.
std::vector<std::uint64_t> parse_cpu_list(std::string_view text);

// The first block's value of key, or null.
const std::string* cpuinfo_field(const std::vector<CpuinfoBlock>& blocks, std::string_view key);

} // namespace tessaron::linux_sources
