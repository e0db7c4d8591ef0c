/*
 * Decodes the buffers of the Energy Meter Interface into channels, counters and joules without
 * calling the system itself. Metadata goes through parse_metadata, and choose_channels sorts the
 * result by channel_domain into places to read and parts to list. Those places index later
 * measurement buffers, which chosen_joules decodes, so a choice belongs with the metadata it was
 * made from. A buffer too short gives an empty optional, not a partial result. The set of counted
 * names, held by the caller, is the one state carried from call to call.
 */
#include "sysinfo/energy_meter_interface.h"

#include <algorithm>
#include <cctype>

namespace tessaron::emi {
namespace {

// Puts the value together byte by byte, so neither alignment nor the host's byte order matters:
// the bytes 34 12 give 0x1234. T has to be an unsigned integer type.
template <typename T>
std::optional<T> little_endian_at(std::span<const std::uint8_t> buffer, std::size_t offset)
{
    // The offset is compared first because size() - offset is unsigned and would wrap for an
    // offset past the end.
    if (offset > buffer.size() || buffer.size() - offset < sizeof(T))
        return std::nullopt;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<T>(buffer[offset + i]) << (8 * i));
    return value;
}

// Expects a code that is no surrogate; utf8_of replaces those beforehand. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void append_utf8(std::string& text, std::uint32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A name of UTF-16 units up to its terminating zero; a lone surrogate
// becomes U+FFFD.
std::string utf8_of(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t unit = *little_endian_at<std::uint16_t>(bytes, i);
        if (unit == 0)
            break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = *little_endian_at<std::uint16_t>(bytes, i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i
                // skips the low half, which would otherwise come out as a U+FFFD of its own.
                append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        append_utf8(text, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return text;
}

// The name's words: "RAPL_Package0_PKG" gives rapl, package0, pkg.
std::vector<std::string> words_of(std::string_view name)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// "core3": one core's channel.
bool names_one_core(const std::string& word)
{
    constexpr std::string_view stem = "core";
    // The length test keeps plain "core" out, since all_of is true for an empty range; "cores"
    // fails on its s.
    return word.size() > stem.size() && word.compare(0, stem.size(), stem) == 0 &&
           std::all_of(word.begin() + static_cast<std::ptrdiff_t>(stem.size()), word.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::vector<Channel>> parse_metadata(std::uint16_t version, std::span<const std::uint8_t> buffer)
{
    std::vector<Channel> channels;
    if (version == version_1) {
        const auto unit = little_endian_at<std::uint32_t>(buffer, 0);
        const auto size = little_endian_at<std::uint16_t>(buffer, v1_name_size_offset);
        if (!unit || !size || buffer.size() - v1_name_offset < *size)
            return std::nullopt;
        channels.push_back({utf8_of(buffer.subspan(v1_name_offset, *size)), *unit});
        return channels;
    }
    if (version != version_2)
        return std::nullopt;
    const auto count = little_endian_at<std::uint16_t>(buffer, v2_channel_count_offset);
    if (!count)
        return std::nullopt;
    // A channel's start is known only from the one before it: after a 10-byte name the next begins
    // 6 + 10 = 16 bytes further on. One that does not fit makes the whole result empty, including
    // the channels already parsed.
    std::size_t offset = v2_channels_offset;
    for (std::uint16_t i = 0; i < *count; ++i) {
        const auto unit = little_endian_at<std::uint32_t>(buffer, offset);
        const auto size = little_endian_at<std::uint16_t>(buffer, offset + 4);
        const std::size_t name_at = offset + channel_name_offset;
        if (!unit || !size || buffer.size() - name_at < *size)
            return std::nullopt;
        channels.push_back({utf8_of(buffer.subspan(name_at, *size)), *unit});
        offset = name_at + *size;
    }
    return channels;
}

std::optional<std::vector<Measurement>> parse_measurement(std::span<const std::uint8_t> buffer,
                                                          std::size_t channel_count)
{
    // Dividing avoids an overflow of channel_count * measurement_size. 47 bytes hold 47 / 16 = 2
    // measurements, too few for 3 channels; surplus bytes are ignored.
    if (buffer.size() / measurement_size < channel_count)
        return std::nullopt;
    std::vector<Measurement> measurements;
    measurements.reserve(channel_count);
    for (std::size_t i = 0; i < channel_count; ++i)
        measurements.push_back({*little_endian_at<std::uint64_t>(buffer, i * measurement_size),
                                *little_endian_at<std::uint64_t>(buffer, i * measurement_size + 8)});
    return measurements;
}

EnergyDomain channel_domain(std::string_view name)
{
    const std::vector<std::string> words = words_of(name);
    const auto has = [&words](std::initializer_list<std::string_view> names) {
        return std::any_of(words.begin(), words.end(), [names](const std::string& word) {
            return std::find(names.begin(), names.end(), word) != names.end();
        });
    };
    // The order of the tests decides names with several matching words: "CPU_Cores" has both cpu
    // and cores and must not be summed as a package. In "RAPL_Package0_PKG" it is pkg that
    // matches, as package0 is another word than package.
    if (std::any_of(words.begin(), words.end(), names_one_core) || has({"pp0", "core", "cores"}))
        return EnergyDomain::cores;
    if (has({"dram", "mem", "memory"}))
        return EnergyDomain::memory;
    if (has({"psys", "platform"}))
        return EnergyDomain::platform;
    if (has({"pp1", "gfx", "gpu", "uncore", "soc"}))
        return EnergyDomain::other;
    if (has({"pkg", "package", "cpu"}))
        return EnergyDomain::package;
    return EnergyDomain::other;
}

ChannelChoice choose_channels(const std::vector<Channel>& channels, std::set<std::string>& counted)
{
    ChannelChoice choice;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // wrap_joules stays 0: the interface's counters do not wrap in
        // practice (see average_watts).
        EnergyCounter counter;
        counter.domain = channel_domain(channels[i].name);
        counter.source = "Energy Meter Interface";
        counter.name = channels[i].name;
        if (counter.domain != EnergyDomain::package && counter.domain != EnergyDomain::platform) {
            // The unit is tested first so that a channel in another unit does not use up its name
            // in counted. A package or platform channel that fails either test goes into neither
            // list.
            choice.sub_domains.push_back(std::move(counter));
        } else if (channels[i].unit == unit_picowatt_hours && counted.insert(channels[i].name).second) {
            // read and counters grow together, so entry k of one belongs to entry k of the other;
            // chosen_joules returns its values in that order.
            choice.read.push_back(i);
            choice.counters.push_back(std::move(counter));
        }
    }
    return choice;
}

std::optional<std::vector<double>> chosen_joules(const ChannelChoice& choice, std::span<const std::uint8_t> buffer,
                                                 std::size_t channel_count)
{
    const std::optional<std::vector<Measurement>> measured = parse_measurement(buffer, channel_count);
    if (!measured)
        return std::nullopt;
    std::vector<double> joules;
    for (const std::size_t i : choice.read) {
        // Happens when channel_count is smaller than the metadata's count; a missing channel fails
        // the reading instead of lowering the sum.
        if (i >= measured->size())
            return std::nullopt;
        joules.push_back(joules_of((*measured)[i].picowatt_hours));
    }
    return joules;
}

double joules_of(std::uint64_t picowatt_hours) { return static_cast<double>(picowatt_hours) * 3.6e-9; }

std::optional<double> average_watts(const Measurement& earlier, const Measurement& later)
{
    if (later.time_100ns <= earlier.time_100ns || later.picowatt_hours < earlier.picowatt_hours)
        return std::nullopt;
    // 1,000,000,000 pWh over 5,000,000 time units is 3.6 J in 0.5 s, so 7.2 W. Subtracting as
    // integers keeps the small difference of two large counters exact, and the test above keeps it
    // from wrapping.
    const double seconds = static_cast<double>(later.time_100ns - earlier.time_100ns) * 1e-7;
    return joules_of(later.picowatt_hours - earlier.picowatt_hours) / seconds;
}

} // namespace tessaron::emi
