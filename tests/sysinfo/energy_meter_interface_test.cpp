// The Energy Meter Interface's buffers, built here as Microsoft documents
// their layout, read on every platform.

#include "sysinfo/energy_accumulator.h"
#include "sysinfo/energy_meter_interface.h"
#include "sysinfo/pass_energy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tessaron::emi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first whatever the host's byte order, so the buffers come out the same on every
// platform.
void put16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& bytes, std::uint32_t value)
{
    put16(bytes, static_cast<std::uint16_t>(value));
    put16(bytes, static_cast<std::uint16_t>(value >> 16));
}

void put64(Bytes& bytes, std::uint64_t value)
{
    put32(bytes, static_cast<std::uint32_t>(value));
    put32(bytes, static_cast<std::uint32_t>(value >> 32));
}

// UTF-16 with its terminating zero.
Bytes utf16(const std::u16string& text)
{
    Bytes bytes;
    for (const char16_t unit : text)
        put16(bytes, unit);
    put16(bytes, 0);
    return bytes;
}

// HardwareOEM, HardwareModel (EMI_NAME_MAX units each) and HardwareRevision.
void put_hardware(Bytes& bytes)
{
    for (const std::u16string name : {u"Example OEM", u"Example Model"}) {
        Bytes field = utf16(name);
        // Padding to the full field width keeps whatever follows at a fixed offset, however short
        // the name is.
        field.resize(2 * name_max, 0);
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
    put16(bytes, 3);
}

// Version 1 describes a single channel: its unit comes ahead of the hardware fields and its name
// after them.
Bytes metadata_v1(const std::u16string& metered)
{
    Bytes bytes;
    put32(bytes, unit_picowatt_hours);
    put_hardware(bytes);
    const Bytes name = utf16(metered);
    // The size is in bytes and includes the terminating zero: 17 characters make (17 + 1) * 2 =
    // 36.
    put16(bytes, static_cast<std::uint16_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

// The channels back to back, no padding after a name.
Bytes metadata_v2(const std::vector<std::u16string>& channels)
{
    Bytes bytes;
    put_hardware(bytes);
    // The count comes before the channels because their records vary in length; a parser reaches
    // the next one only by adding up the name sizes.
    put16(bytes, static_cast<std::uint16_t>(channels.size()));
    for (const std::u16string& channel : channels) {
        put32(bytes, unit_picowatt_hours);
        const Bytes name = utf16(channel);
        put16(bytes, static_cast<std::uint16_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    return bytes;
}

// A measurement buffer: each channel's picowatt-hours, all at one time.
Bytes measurement(const std::vector<std::uint64_t>& picowatt_hours, std::uint64_t time_100ns)
{
    Bytes bytes;
    for (const std::uint64_t energy : picowatt_hours) {
        put64(bytes, energy);
        put64(bytes, time_100ns);
    }
    return bytes;
}

// What a two-package machine's processor power driver offers: per package
// its package, its cores (PP0), graphics (PP1) and memory, and a channel
// per core; "PP0" makes the channel after it start off a 4-byte boundary.
const std::vector<std::u16string> two_packages = {u"RAPL_Package0_PKG",   u"RAPL_Package0_PP0",
                                                  u"RAPL_Package0_PP1",   u"RAPL_Package0_DRAM",
                                                  u"RAPL_Package0_Core0", u"RAPL_Package0_Core1_PP0",
                                                  u"RAPL_Package1_PKG",   u"RAPL_Package1_PP0",
                                                  u"RAPL_PSYS",           u"Gr\u00e4fik"};

// Puts the domain in front of the name, so that one comparison checks classification, name and
// order together.
std::vector<std::string> names_of(const std::vector<EnergyCounter>& counters)
{
    std::vector<std::string> names;
    for (const EnergyCounter& counter : counters)
        names.push_back(std::string(domain_text(counter.domain)) + " " + counter.name);
    return names;
}

TEST(EnergyMeterInterface, MetadataOfBothVersions)
{
    const auto v1 = parse_metadata(version_1, metadata_v1(u"RAPL_Package0_PKG"));
    ASSERT_TRUE(v1 && v1->size() == 1);
    EXPECT_EQ(v1->front().name, "RAPL_Package0_PKG");
    EXPECT_EQ(v1->front().unit, unit_picowatt_hours);

    const auto v2 = parse_metadata(version_2, metadata_v2(two_packages));
    ASSERT_TRUE(v2);
    std::vector<std::string> names;
    for (const Channel& channel : *v2)
        names.push_back(channel.name);
    // The umlaut arrives as the two UTF-8 bytes c3 a4. The literal is split after them because f
    // is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(names, (std::vector<std::string>{"RAPL_Package0_PKG", "RAPL_Package0_PP0", "RAPL_Package0_PP1",
                                               "RAPL_Package0_DRAM", "RAPL_Package0_Core0", "RAPL_Package0_Core1_PP0",
                                               "RAPL_Package1_PKG", "RAPL_Package1_PP0", "RAPL_PSYS",
                                               "Gr\xc3\xa4"
                                               "fik"}));

    // Short of what they say, or of a version not known: nothing.
    Bytes cut = metadata_v2(two_packages);
    // Takes off the last name's two-byte terminator and one byte of its final letter, so its
    // stated size runs past the end of the buffer.
    cut.resize(cut.size() - 3);
    Bytes v1_cut = metadata_v1(u"RAPL_Package0_PKG");
    // Leaves 4 bytes of the name while its size field still says 36.
    v1_cut.resize(v1_name_offset + 4);
    EXPECT_EQ(parse_metadata(version_2, cut), std::nullopt);
    EXPECT_EQ(parse_metadata(version_1, v1_cut), std::nullopt);
    EXPECT_EQ(parse_metadata(3, metadata_v2(two_packages)), std::nullopt);
    // The buffer ends halfway through the two-byte channel count.
    EXPECT_EQ(parse_metadata(version_2, Bytes(v2_channel_count_offset + 1)), std::nullopt);
}

TEST(EnergyMeterInterface, ThePackagesAreReadAndTheirPartsOnlyListed)
{
    // Carries the packages already chosen from one call to the next, so the meters of one machine
    // have to share the same set.
    std::set<std::string> counted;
    const ChannelChoice choice = choose_channels(*parse_metadata(version_2, metadata_v2(two_packages)), counted);
    // Indices into the full channel list, not into a shortened one: 0 and 6 are the packages and 8
    // is the platform. The other seven channels end up in sub_domains, since adding a package's
    // parts to its total would count their energy twice.
    EXPECT_EQ(choice.read, (std::vector<std::size_t>{0, 6, 8}));
    EXPECT_EQ(names_of(choice.counters), (std::vector<std::string>{"package RAPL_Package0_PKG",
                                                                   "package RAPL_Package1_PKG", "platform RAPL_PSYS"}));
    EXPECT_EQ(names_of(choice.sub_domains),
              (std::vector<std::string>{"cores RAPL_Package0_PP0", "other RAPL_Package0_PP1",
                                        "memory RAPL_Package0_DRAM", "cores RAPL_Package0_Core0",
                                        "cores RAPL_Package0_Core1_PP0", "cores RAPL_Package1_PP0",
                                        "other Gr\xc3\xa4"
                                        "fik"}));
    // A second meter showing a package again adds nothing.
    const ChannelChoice again = choose_channels(*parse_metadata(version_1, metadata_v1(u"RAPL_Package1_PKG")), counted);
    EXPECT_TRUE(again.read.empty());
}

// Two measurements 2 s apart: 1 pWh is 3.6e-9 J; package 0 used 108 J and
// package 1 72 J, their cores (which are part of them) not added.
TEST(EnergyMeterInterface, TwoMeasurementsToJoulesAndAveragePower)
{
    // 2.5e9 pWh * 3.6e-9 J = 9 J, so the multiples below are easy to turn into joules.
    constexpr std::uint64_t nine_joules = 2'500'000'000; // picowatt-hours
    // Channel 0 starts at 5e16 pWh, or 1.8e8 J, as a long-running counter might. A double that
    // large still resolves about 3e-8 J, well within the tolerance of 1e-6 used below.
    const std::vector<std::uint64_t> before = {50'000'000'000'000'000, 1, 2, 3, 4, 5, 7'000'000'000, 8, 9, 10};
    std::vector<std::uint64_t> after = before;
    after[0] += 12 * nine_joules;
    after[1] += 10 * nine_joules;
    // A core's channel moves too, as do the PP0 cores above; were either added to the packages,
    // the 180 J expected below would come out higher.
    after[5] += 2 * nine_joules;
    after[6] += 8 * nine_joules;
    after[8] += 40 * nine_joules;
    // Times count units of 100 ns, so this is 1 s and the next is 3 s.
    const Bytes first = measurement(before, 10'000'000);
    const Bytes second = measurement(after, 30'000'000);

    const auto measured = parse_measurement(second, two_packages.size());
    ASSERT_TRUE(measured);
    EXPECT_EQ((*measured)[6].picowatt_hours, after[6]);
    EXPECT_EQ((*measured)[6].time_100ns, 30'000'000u);
    // 12 * 9 J = 108 J over 2 s gives 54 W.
    const auto watts = average_watts((*parse_measurement(first, two_packages.size()))[0], (*measured)[0]);
    ASSERT_TRUE(watts);
    EXPECT_NEAR(*watts, 54.0, 1e-6);
    // A measurement set against itself has no time between its ends, so there is nothing to divide
    // by.
    EXPECT_EQ(average_watts((*measured)[0], (*measured)[0]), std::nullopt);
    // One byte short of the 160 needed for ten channels, and the whole buffer is refused rather
    // than its first nine channels returned.
    EXPECT_EQ(parse_measurement(Bytes(first.begin(), first.end() - 1), two_packages.size()), std::nullopt);
    // 1e12 pWh is one watt-hour, which is 3600 J.
    EXPECT_DOUBLE_EQ(joules_of(1'000'000'000'000ull), 3600.0);

    // Through a meter and the accumulator, as the programs read it.
    std::set<std::string> counted;
    const ChannelChoice choice = choose_channels(*parse_metadata(version_2, metadata_v2(two_packages)), counted);
    std::vector<Bytes> buffers = {first, second};
    std::size_t next = 0;
    auto now = std::chrono::steady_clock::time_point{};
    // The meter's callback refers to choice, buffers and next by reference, so they are declared
    // first and outlive the accumulator. Each read takes the next whole buffer, and chosen_joules
    // needs the full channel count because the chosen indices refer to all ten.
    EnergyAccumulator accumulator(
        EnergyMeter(choice.counters, choice.sub_domains,
                    [&] { return chosen_joules(choice, buffers.at(next++), two_packages.size()); }),
        [&now] { return now; });
    const auto start = accumulator.read();
    // The accumulator goes by this clock, so it is moved by the same 2 s as the buffers' own
    // times.
    now += std::chrono::seconds(2);
    const auto end = accumulator.read();
    // std::get throws if the result is a reason instead of energy, which fails the test here.
    const auto energy = std::get<PassEnergy>(pass_energy(accumulator.meter(), start, end, 2.0, 120000.0 / 2.0));
    // 108 J + 72 J from the two packages; over 2 s that makes the 90 W below.
    EXPECT_NEAR(energy.joules, 180.0, 1e-6);
    EXPECT_NEAR(energy.average_watts, 90.0, 1e-6);
    EXPECT_NEAR(energy.points_per_watt, 120000.0 / 180.0, 1e-6);
    EXPECT_EQ(energy.source, "Energy Meter Interface");
    const auto platform =
        std::get<PassEnergy>(pass_energy(accumulator.meter(), start, end, 2.0, 1.0, EnergyDomain::platform));
    // The platform channel rose by 40 * 9 J = 360 J. It is asked for separately and is not part of
    // the package sum.
    EXPECT_NEAR(platform.joules, 360.0, 1e-6);
}

} // namespace
} // namespace tessaron::emi
