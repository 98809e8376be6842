/*
 * Keeps one constant table of printer models and answers lookups by name or by model from it.
 * ForModel copies a row into a configuration, and the identification block and the starting mode
 * are then worked out from that configuration, so later changes to it count. The lookup by model
 * expects a row for each model it is given.
 */
#include "sim/SimRecord.h"

#include <algorithm>
#include <cctype>

namespace quillset::sim {

namespace {

// Feature byte bits as the identification block carries them.
constexpr std::uint8_t IrDA = 0x01;          // 27.0
constexpr std::uint8_t MagStripe = 0x02;     // 27.1
constexpr std::uint8_t ThreeTrack = 0x04;    // 27.2
constexpr std::uint8_t Bluetooth = 0x40;     // 27.6, read on the KVD family only
constexpr std::uint8_t Upgrade = 0x01;       // 28.0
constexpr std::uint8_t BlackMarks = 0x04;    // 28.2
constexpr std::uint8_t BarcodeReader = 0x08; // 28.3
constexpr std::uint8_t UsbA = 0x10;          // 28.4
constexpr std::uint8_t SoundSwitch = 0x04;   // 30.2, SW1
constexpr std::uint8_t UsbSwitch = 0x02;     // 31.1, SW9

struct ModelRow {
    Model model;
    std::string_view key;
    int family;
    std::string_view name;
    std::string_view firmware;
    // Values for block bytes 27, 28, 30 and 31, in that order. The ZR-4400 row works out to 0x42,
    // 0x05, 0x04 and 0.
    std::array<std::uint8_t, 4> features;
};

// The names are the ones the utility's case-sensitive model tests look for. Firmware versions
// are recent enough that every command gated on a version is allowed.
constexpr auto Models = std::to_array<ModelRow>({
    {Model::RT21, "rt21", 0, "Pocket Print RT21", "210", {MagStripe, Upgrade, 0, 0}},
    {Model::RT37,
     "rt37",
     1,
     "RT37 Mobile",
     "130",
     {IrDA | MagStripe | ThreeTrack, Upgrade | BarcodeReader, 0, 0}},
    {Model::MVT26, "mvt26", 2, "MVT-26", "150", {MagStripe, Upgrade, 0, 0}},
    {Model::KVD630, "kvd630", 3, "KVD-630", "215", {Bluetooth, Upgrade, SoundSwitch, 0}},
    {Model::KVD730,
     "kvd730",
     3,
     "KVD-730",
     "215",
     {MagStripe | ThreeTrack | Bluetooth, Upgrade | BarcodeReader, SoundSwitch, UsbSwitch}},
    {Model::RT48, "rt48", 3, "RT-48", "215", {Bluetooth, Upgrade, SoundSwitch, 0}},
    {Model::ZR4400,
     "zr4400",
     3,
     "ZR-4400",
     "215",
     {MagStripe | Bluetooth, Upgrade | BlackMarks, SoundSwitch, 0}},
    {Model::SQT90, "sqt90", 3, "SQT-90", "215", {0, Upgrade | UsbA, SoundSwitch, UsbSwitch}},
});

// Dereferences the search result directly, so a new Model value needs its row before it is used
// anywhere.
const ModelRow& RowOf(Model model) {
    return *std::find_if(Models.begin(), Models.end(),
                         [model](const ModelRow& row) { return row.model == model; });
}

// Name and firmware fill bytes 0 to 24, which leaves the feature bytes from 27 on untouched.
constexpr std::size_t NameBytes = 22;
constexpr std::size_t FirmwareBytes = 3;
constexpr std::size_t BlockBytes = 32;

} // namespace

// "RT-48" becomes "rt48" and matches its key. An empty name or one with a space matches no row and
// gives nullopt.
std::optional<Model> ModelFromName(std::string_view name) {
    std::string key;
    for (const char c : name)
        if (c != '-')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const ModelRow& row : Models)
        if (row.key == key)
            return row.model;
    return std::nullopt;
}

std::string_view ModelKey(Model model) {
    return RowOf(model).key;
}

// The models come in table order.
std::vector<Model> AllModels() {
    std::vector<Model> models;
    for (const ModelRow& row : Models)
        models.push_back(row.model);
    return models;
}

int FamilyOf(Model model) {
    return RowOf(model).family;
}

// Fields not set here keep the defaults of PrinterConfig.
PrinterConfig PrinterConfig::ForModel(Model model) {
    const ModelRow& row = RowOf(model);
    PrinterConfig config;
    config.model = model;
    config.name = row.name;
    config.firmware = row.firmware;
    config.featureBytes = row.features;
    return config;
}

Bytes IdentificationBlock(const PrinterConfig& config) {
    Bytes block(BlockBytes, 0);
    // Padding goes in before the text: "RT-48" takes 5 bytes and 17 spaces follow. A name over 22
    // bytes is cut, so it cannot run into the firmware digits.
    std::fill_n(block.begin(), NameBytes, static_cast<std::uint8_t>(' '));
    std::copy_n(config.name.begin(), std::min(config.name.size(), NameBytes), block.begin());
    std::fill_n(block.begin() + NameBytes, FirmwareBytes, static_cast<std::uint8_t>('0'));
    std::copy_n(config.firmware.begin(), std::min(config.firmware.size(), FirmwareBytes),
                block.begin() + NameBytes);
    // Bytes 25, 26 and 29 are not written and stay zero.
    block[27] = config.featureBytes[0];
    block[28] = config.featureBytes[1];
    block[30] = config.featureBytes[2];
    block[31] = config.featureBytes[3];
    return block;
}

// Each family heeds its own setting: answersProbe has no effect on family 1, nor startInLinkMode
// on family 3.
bool StartsInLinkMode(const PrinterConfig& config) {
    switch (FamilyOf(config.model)) {
    case 1:
        return config.startInLinkMode;
    case 3:
        return config.answersProbe;
    default:
        return false;
    }
}

} // namespace quillset::sim
