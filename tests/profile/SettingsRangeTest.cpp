// Every setting of every family written at both ends of its range, as settings set, restore and
// clone write them, and found so in what the simulated printer holds: each bit of a register,
// both bytes of a two-byte value, each field of a settings block.
#include "driver/Outcome.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "profile/SettingsWrites.h"
#include "sim/PrinterSimulator.h"
#include "support/NamedCase.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using quillset::SettingValue;
using quillset::sim::Model;
using quillset::sim::PrinterConfig;

// A text of that many characters, from the blank up to the tilde and round again, so that both
// ends of the characters a text takes are in it.
std::string PrintableText(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>(' ' + (i * 7) % ('~' - ' ' + 1));
    text.back() = '~';
    return text;
}

const std::string LongestSsid = PrintableText(31);
const std::string LongestName = PrintableText(31);
const std::string LongestKey = PrintableText(8);

// What the printer holds for a setting, as text: a register's value, a bit of one, a field of a
// settings block.
using Held = std::function<std::string(const PrinterConfig&)>;

Held RegisterBit(int number, int mask) {
    return [=](const PrinterConfig& c) { return (c.info.registers.at(number) & mask) != 0 ? "1" : "0"; };
}

Held Register(int number) {
    return [=](const PrinterConfig& c) { return std::to_string(c.info.registers.at(number)); };
}

// The high byte's register and the low byte's, both.
Held RegisterPair(int high, int low) {
    return [=](const PrinterConfig& c) {
        return std::to_string(c.info.registers.at(high)) + "," + std::to_string(c.info.registers.at(low));
    };
}

Held Switch(std::size_t number) {
    return [=](const PrinterConfig& c) { return c.info.switches.substr(number - 1, 1); };
}

Held General(int quillset::sim::KvdGeneralSettings::*field) {
    return [=](const PrinterConfig& c) { return std::to_string((*c.info.general).*field); };
}

using Block = std::optional<quillset::sim::SettingsFields> quillset::sim::InformationConfig::*;

Held Field(Block block, std::uint8_t id) {
    return [=](const PrinterConfig& c) {
        const auto& fields = *(c.info.*block);
        const auto found = fields.find(id);
        return found == fields.end() ? std::string("(none)") : found->second;
    };
}

// The security's two fields: on or off, then the type.
Held Security() {
    return [](const PrinterConfig& c) {
        return Field(&quillset::sim::InformationConfig::wifi, 8)(c) + "," +
               Field(&quillset::sim::InformationConfig::wifi, 9)(c);
    };
}

// A setting at the low and the high end of what it takes, and what the printer then holds.
struct RangeEnds {
    std::string setting;
    SettingValue low;
    SettingValue high;
    Held held;
    std::string heldLow;
    std::string heldHigh;
};

RangeEnds OnOff(std::string setting, Held held, bool inverted = false) {
    return {std::move(setting), false, true, std::move(held), inverted ? "1" : "0", inverted ? "0" : "1"};
}

constexpr Block Wifi = &quillset::sim::InformationConfig::wifi;
constexpr Block Lan = &quillset::sim::InformationConfig::lan;
constexpr Block Bluetooth = &quillset::sim::InformationConfig::bluetooth;

// Registers: 0 sound and the beeps that it counts as disabled, 3 and 4 the autoactive modes, 5
// the engine, 16 and 17 the USB ports, 30 to 33 the auto-off times, 99 the profile.
std::vector<RangeEnds> RT37Ends() {
    return {
        OnOff("sound", RegisterBit(0, 0x01)),
        OnOff("power-on-beep", RegisterBit(0, 0x02), true),
        OnOff("magstripe-beep", RegisterBit(0, 0x04), true),
        OnOff("barcode-beep", RegisterBit(0, 0x08), true),
        OnOff("bel-beep", RegisterBit(0, 0x10), true),
        OnOff("raw-autoactive", Register(3)),
        OnOff("protocol-autoactive", Register(4)),
        OnOff("usb-a", RegisterBit(16, 0x01)),
        OnOff("usb-a-slave", RegisterBit(16, 0x02)),
        OnOff("usb-a-raw", RegisterBit(16, 0x04)),
        OnOff("usb-a-wakeup", RegisterBit(16, 0x08)),
        OnOff("usb-a-vbus-off", RegisterBit(16, 0x80)),
        OnOff("usb-b", RegisterBit(17, 0x01)),
        OnOff("usb-b-slave", RegisterBit(17, 0x02)),
        OnOff("usb-b-raw", RegisterBit(17, 0x04)),
        OnOff("usb-b-wakeup", RegisterBit(17, 0x08)),
        {"barcode-engine", std::string("Symbol Engines"), std::string("GPS Module"), Register(5), "0", "32"},
        {"auto-off-seconds", 0, 65000, RegisterPair(30, 31), "0,0", "253,232"},
        {"usb-auto-off-seconds", 0, 65000, RegisterPair(32, 33), "0,0", "253,232"},
        {"profile", std::string("Default"), std::string("FlPassive 9"), Register(99), "0", "5"},
    };
}

// The switches SW1 to SW10 as the last GS ) sent them, the general block's fields, and the
// network blocks' fields by identifier, as the printer reports them.
std::vector<RangeEnds> KvdEnds(const PrinterConfig& config) {
    std::vector<RangeEnds> ends;
    for (std::size_t number = 1; number <= 10; ++number)
        ends.push_back(OnOff("switch" + std::to_string(number), Switch(number)));
    using G = quillset::sim::KvdGeneralSettings;
    ends.push_back({"country", std::string("U.S.A."), std::string("Korea"), General(&G::country), "0", "13"});
    ends.push_back({"code-page", std::string("English (437)"), std::string("Hebrew (1255)"),
                    General(&G::codePage), "0", "19"});
    ends.push_back({"density", std::string("60%"), std::string("160%"), General(&G::density), "0", "6"});
    ends.push_back({"auto-off-minutes", 0, 60, General(&G::autoOffMinutes), "0", "60"});
    if (config.info.bluetooth) {
        ends.push_back(OnOff("bluetooth.save-pairing", Field(Bluetooth, 1)));
        ends.push_back({"bluetooth.name", std::string(), LongestName, Field(Bluetooth, 3), "", LongestName});
        ends.push_back(
            {"bluetooth.pairing-key", std::string("~"), LongestKey, Field(Bluetooth, 2), "~", LongestKey});
    }
    if (config.info.wifi) {
        ends.push_back({"wifi.dhcp", false, true, Field(Wifi, 3), "F", "D"});
        ends.push_back({"wifi.address", std::string("0.0.0.0"), std::string("255.255.255.255"),
                        Field(Wifi, 1), "00000000", "FFFFFFFF"});
        ends.push_back({"wifi.mask", std::string("0.0.0.0"), std::string("255.255.255.255"), Field(Wifi, 2),
                        "00000000", "FFFFFFFF"});
        ends.push_back({"wifi.port", 1, 65535, Field(Wifi, 4), "0001", "FFFF"});
        ends.push_back({"wifi.mode", std::string("BSS"), std::string("IBSS"), Field(Wifi, 5), "0", "1"});
        ends.push_back({"wifi.channel", 1, 12, Field(Wifi, 6), "1", "C"});
        ends.push_back({"wifi.ssid", std::string(), LongestSsid, Field(Wifi, 7), "", LongestSsid});
        ends.push_back({"wifi.security", std::string("No security"), std::string("WPA Mixed Mode"),
                        Security(), "0,0", "1,5"});
        ends.push_back({"wifi.key-index", 1, 4, Field(Wifi, 10), "1", "4"});
        ends.push_back({"wifi.password", std::string(), LongestSsid, Field(Wifi, 11), "", LongestSsid});
    }
    if (config.info.lan) {
        for (const auto& [name, id] : {std::pair{"lan.address", 1}, {"lan.mask", 2}, {"lan.gateway", 3}})
            ends.push_back({name, std::string("0.0.0.0"), std::string("255.255.255.255"),
                            Field(Lan, static_cast<std::uint8_t>(id)), "00000000", "FFFFFFFF"});
        ends.push_back({"lan.port", 1, 65535, Field(Lan, 4), "0001", "FFFF"});
    }
    return ends;
}

enum class End { Low, High };

struct RangeCase {
    const char* name;
    Model model;
    End end;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class SettingAtTheEndOfItsRange : public testing::TestWithParam<RangeCase> {
protected:
    void SetUp() override {
        previous_ = quillset::SetSleepHook([](std::uint32_t) {});
    }
    void TearDown() override { quillset::SetSleepHook(std::move(previous_)); }

    // Every setting at one end, written and read back on the printer's connection.
    quillset::SettingsWriteResult Write(quillset::sim::PrinterSimulator& simulator,
                                        const std::vector<RangeEnds>& ends, End end) {
        quillset::SettingValues wanted;
        for (const RangeEnds& setting : ends)
            wanted[setting.setting] = end == End::Low ? setting.low : setting.high;
        quillset::TDPrinter printer;
        EXPECT_TRUE(
            printer.Connect(static_cast<std::uint8_t>(quillset::sim::FamilyOf(simulator.Config().model)),
                            simulator.PortName(), simulator.Config().speed));
        quillset::Outcome outcome(printer, "settings set");
        quillset::SettingsWriteResult result = quillset::WriteSettings(printer, outcome, wanted, false);
        EXPECT_EQ(outcome.Result(), quillset::Verdict::Complete) << outcome.Message();
        printer.Disconnect();
        return result;
    }

private:
    quillset::SleepHook previous_;
};

} // namespace

// The other end first, so that every setting changes and is sent; then this end, read back and
// found in the printer's own memory.
TEST_P(SettingAtTheEndOfItsRange, IsSentReadBackAndHeldByThePrinter) {
    const RangeCase& row = GetParam();
    PrinterConfig config = PrinterConfig::ForModel(row.model);
    config.speed = 115200;
    quillset::sim::PrinterSimulator simulator(config);
    ASSERT_TRUE(simulator.Start());
    const std::vector<RangeEnds> ends =
        quillset::sim::FamilyOf(row.model) == 1 ? RT37Ends() : KvdEnds(config);

    const End other = row.end == End::Low ? End::High : End::Low;
    const quillset::SettingsWriteResult first = Write(simulator, ends, other);
    EXPECT_FALSE(first.refusal) << *first.refusal;
    const quillset::SettingsWriteResult result = Write(simulator, ends, row.end);
    ASSERT_FALSE(result.refusal) << *result.refusal;
    EXPECT_EQ(result.changed.size(), ends.size()) << "every setting differs from the other end";
    for (const quillset::SettingNotTaken& notTaken : result.notTaken)
        ADD_FAILURE() << notTaken.name << " wanted " << notTaken.wanted << ", read back "
                      << notTaken.readBack;
    EXPECT_EQ(result.verified, ends.size());
    const PrinterConfig held = simulator.Config();
    for (const RangeEnds& setting : ends)
        EXPECT_EQ(setting.held(held), row.end == End::Low ? setting.heldLow : setting.heldHigh)
            << setting.setting << " as the printer holds it";
}

INSTANTIATE_TEST_SUITE_P(Families, SettingAtTheEndOfItsRange,
                         testing::Values(RangeCase{"Rt37Low", Model::RT37, End::Low},
                                         RangeCase{"Rt37High", Model::RT37, End::High},
                                         RangeCase{"Kvd730Low", Model::KVD730, End::Low},
                                         RangeCase{"Kvd730High", Model::KVD730, End::High},
                                         RangeCase{"Sqt90Low", Model::SQT90, End::Low},
                                         RangeCase{"Sqt90High", Model::SQT90, End::High}),
                         [](const testing::TestParamInfo<RangeCase>& row) {
                             return std::string(row.param.name);
                         });

namespace {

// One step past an end: a number one further, a text one character longer or shorter (which no
// choice or address is either); nothing past a switch or an empty text.
std::optional<SettingValue> Beyond(const SettingValue& end, bool low) {
    if (const int* number = std::get_if<int>(&end))
        return *number + (low ? -1 : 1);
    if (const std::string* text = std::get_if<std::string>(&end)) {
        if (low && text->empty())
            return std::nullopt;
        return low ? text->substr(1) : *text + "~";
    }
    return std::nullopt;
}

} // namespace

// The ends written above are the very limits: a step past either is refused before anything is
// sent, so a write never reaches the printer with a value it would not take.
TEST(SettingRanges, AStepPastEitherEndIsRefused) {
    std::vector<RangeEnds> ends = RT37Ends();
    const std::vector<RangeEnds> kvd = KvdEnds(PrinterConfig::ForModel(Model::SQT90));
    const std::vector<RangeEnds> wifi = KvdEnds(PrinterConfig::ForModel(Model::KVD730));
    ends.insert(ends.end(), kvd.begin(), kvd.end());
    ends.insert(ends.end(), wifi.begin(), wifi.end());
    for (const RangeEnds& setting : ends) {
        const quillset::SettingDefinition* definition = quillset::FindSetting(setting.setting);
        ASSERT_TRUE(definition) << setting.setting;
        std::string error;
        EXPECT_TRUE(quillset::ValueAllowed(*definition, setting.low, error))
            << setting.setting << ": " << error;
        EXPECT_TRUE(quillset::ValueAllowed(*definition, setting.high, error))
            << setting.setting << ": " << error;
        for (const bool low : {true, false}) {
            const std::optional<SettingValue> beyond = Beyond(low ? setting.low : setting.high, low);
            if (!beyond)
                continue;
            EXPECT_FALSE(quillset::ValueAllowed(*definition, *beyond, error))
                << setting.setting << " takes a step past its " << (low ? "low" : "high") << " end";
        }
    }
    std::string error;
    for (const char* address : {"256.0.0.0", "0.0.0.256", "1.2.3", "1.2.3.4.5"})
        EXPECT_FALSE(
            quillset::ValueAllowed(*quillset::FindSetting("wifi.address"), std::string(address), error))
            << address;
}
