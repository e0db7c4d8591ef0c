#pragma once

// The buffers of Windows's Energy Meter Interface, read by pure functions on
// every platform, so that tests can hand in buffers laid out as Microsoft
// documents them (the calls themselves are in windows/energy_meter.cpp):
//
// - IOCTL_EMI_GET_METADATA, version 1: one channel. MeasurementUnit (4 bytes),
//   HardwareOEM and HardwareModel (16 UTF-16 units each), HardwareRevision and
//   MeteredHardwareNameSize (2 bytes each), then the metered hardware's name.
// - Version 2: HardwareOEM, HardwareModel, HardwareRevision, ChannelCount,
//   then the channels back to back, each MeasurementUnit (4 bytes),
//   ChannelNameSize (2 bytes) and the name of that many bytes, with no
//   padding between them (the SDK's EMI_CHANNEL_V2_NEXT_CHANNEL).
// - IOCTL_EMI_GET_MEASUREMENT: for each channel, in the metadata's order,
//   AbsoluteEnergy in picowatt-hours and AbsoluteTime in 100 ns units (8 bytes each).
//
// Every integer is little-endian, as on every Windows machine.

#include "sysinfo/energy_meter.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tessaron::emi {

inline constexpr std::uint16_t version_1 = 1;
inline constexpr std::uint16_t version_2 = 2;
// The only unit the interface defines (EmiMeasurementUnitPicowattHours).
inline constexpr std::uint32_t unit_picowatt_hours = 0;

// The documented layout.
inline constexpr std::size_t name_max = 16; // EMI_NAME_MAX, in UTF-16 units
inline constexpr std::size_t v1_name_size_offset = 4 + 2 * 2 * name_max + 2;
inline constexpr std::size_t v1_name_offset = v1_name_size_offset + 2;
inline constexpr std::size_t v2_channel_count_offset = 2 * 2 * name_max + 2;
inline constexpr std::size_t v2_channels_offset = v2_channel_count_offset + 2;
inline constexpr std::size_t channel_name_offset = 4 + 2;
inline constexpr std::size_t measurement_size = 8 + 8;

struct Channel {
    std::string name; // UTF-8
    std::uint32_t unit = unit_picowatt_hours;
};

// The channels of a metadata buffer of the given version, in order; none for
// a version this reader does not know, or a buffer too short for what it
// says. Channels whose names do not fit end the list.
std::optional<std::vector<Channel>> parse_metadata(std::uint16_t version, std::span<const std::uint8_t> buffer);

struct Measurement {
    std::uint64_t picowatt_hours = 0;
    std::uint64_t time_100ns = 0;
};

// The measurements of channel_count channels; none when the buffer is too short.
std::optional<std::vector<Measurement>> parse_measurement(std::span<const std::uint8_t> buffer,
                                                          std::size_t channel_count);

// The domain of a channel from its name: "RAPL_Package0_PKG" is a package,
// "RAPL_Package0_PP0" its cores, "RAPL_Package0_DRAM" its memory, a channel
// of one core ("..._Core3_...") its cores, "..._PSYS" the platform.
EnergyDomain channel_domain(std::string_view name);

// The channels of one meter that are read: its packages, to be summed, and
// its platform channel, apart, each once however many meters show it (names
// already counted are in counted, which gains these); the others (cores,
// memory, graphics, single cores) are listed as parts. Counters in
// picowatt-hours only.
struct ChannelChoice {
    std::vector<std::size_t> read; // the channels' places in the metadata
    std::vector<EnergyCounter> counters;
    std::vector<EnergyCounter> sub_domains;
};
ChannelChoice choose_channels(const std::vector<Channel>& channels, std::set<std::string>& counted);

// The joules of the chosen channels in a measurement buffer of the meter's
// channel_count channels; none when it is too short.
std::optional<std::vector<double>> chosen_joules(const ChannelChoice& choice, std::span<const std::uint8_t> buffer,
                                                 std::size_t channel_count);

// Picowatt-hours in joules: 1 pWh = 3.6e-9 J.
double joules_of(std::uint64_t picowatt_hours);

// The mean power between two measurements of a channel; none when no time
// passed between them or the later one is not later. The interface's
// counters are 64 bits of picowatt-hours (2^64 pWh is 66 GJ, two years at a
// kilowatt): they do not wrap in practice, and a counter that went down is
// not read as a wrap.
std::optional<double> average_watts(const Measurement& earlier, const Measurement& later);

} // namespace tessaron::emi
