/*
 * Builds the configuration of a simulated printer from two constant tables, one with each model's
 * identity and feature bits, the other with its factory information. ForModel looks up the model's
 * row and passes it on to fill the readers and the settings, and ForDemo adjusts that result. The
 * identification block is made from the finished configuration and not from the tables, so a
 * change to the configuration shows in what the printer reports. A new model needs a row in both
 * tables, because the lookups use what they find without a check.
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
// The same value means different things in different bytes: 0x01 is IrDA in byte 27 and Upgrade in
// byte 28, and 0x04 has a meaning in bytes 27, 28 and 30. A constant in the wrong slot of features
// therefore switches on another feature.
constexpr std::uint8_t Upgrade = 0x01;       // 28.0
constexpr std::uint8_t BlackMarks = 0x04;    // 28.2
constexpr std::uint8_t BarcodeReader = 0x08; // 28.3
constexpr std::uint8_t UsbA = 0x10;          // 28.4
constexpr std::uint8_t SoundSwitch = 0x04;   // 30.2, SW1
constexpr std::uint8_t UsbSwitch = 0x02;     // 31.1, SW9

// key has to be lower case without hyphens, the form ModelFromName reduces its input to. The four
// features go to bytes 27, 28, 30 and 31 of the identification block, in that order.
struct ModelRow {
    Model model;
    std::string_view key;
    int family;
    std::string_view name;
    std::string_view firmware;
    std::array<std::uint8_t, 4> features;
    std::uint32_t factorySpeed;
};

// The names are the ones the utility's case-sensitive model tests look for. Firmware versions
// are recent enough that every command gated on a version is allowed.
constexpr auto Models = std::to_array<ModelRow>({
    {Model::RT21, "rt21", 0, "Pocket Print RT21", "210", {MagStripe, Upgrade, 0, 0}, 57600},
    {Model::RT37,
     "rt37",
     1,
     "RT37 Mobile",
     "130",
     {IrDA | MagStripe | ThreeTrack, Upgrade | BarcodeReader, 0, 0},
     115200},
    {Model::MVT26, "mvt26", 2, "MVT-26", "150", {MagStripe, Upgrade, 0, 0}, 115200},
    {Model::KVD630, "kvd630", 3, "KVD-630", "215", {Bluetooth, Upgrade, SoundSwitch, 0}, 115200},
    {Model::KVD730,
     "kvd730",
     3,
     "KVD-730",
     "215",
     {MagStripe | ThreeTrack | Bluetooth, Upgrade | BarcodeReader, SoundSwitch, UsbSwitch},
     115200},
    {Model::RT48, "rt48", 3, "RT-48", "215", {Bluetooth, Upgrade, SoundSwitch, 0}, 115200},
    {Model::ZR4400,
     "zr4400",
     3,
     "ZR-4400",
     "215",
     {MagStripe | Bluetooth, Upgrade | BlackMarks, SoundSwitch, 0},
     115200},
    {Model::SQT90, "sqt90", 3, "SQT-90", "215", {0, Upgrade | UsbA, SoundSwitch, UsbSwitch}, 115200},
});

// The model must have a row, as the search result is dereferenced directly. The reference points
// into a constant table and stays valid for the whole run.
const ModelRow& RowOf(Model model) {
    return *std::find_if(Models.begin(), Models.end(),
                         [model](const ModelRow& row) { return row.model == model; });
}

constexpr std::size_t FirmwareBytes = 3;
constexpr std::size_t BlockBytes = 32;

// What a demonstration finds in the readers: a card that is swiped whenever the reader waits, a
// barcode under the scanner, cards in both smart card slots and a Mifare card in the field.
PeripheralConfig DemoPeripherals(const ModelRow& row) {
    PeripheralConfig peripherals;
    if ((row.features[0] & MagStripe) != 0) {
        // One swipe holds all three track strings. MagStripe alone decides, so a model without
        // ThreeTrack, such as the RT-21, gets the third string too.
        peripherals.magnetic.swipes.items.push_back(
            {"%B4000001234567899^QUILLSET/DEMO^29121010000000000000?", ";4000001234567899=29121010000000000?",
             ";011234567890123445=724724100000000000030300XXXX040400099010=************************==1=000000"
             "0000000000?"});
        peripherals.magnetic.swipes.repeatLast = true;
    }
    if ((row.features[1] & BarcodeReader) != 0) {
        peripherals.scanner.installed = true;
        peripherals.scanner.parameters = {{1, 1}, {78, 2}, {136, 10}};
        peripherals.scanner.scans.items.push_back({11, "4006381333931"});
        peripherals.scanner.scans.repeatLast = true;
    }
    // The readers behind channels 2 and 16 are reached through the link protocol.
    if (row.family == 1 || row.family == 3) {
        // Families 1 and 3 are also the two for which StartsInLinkMode can return true.
        peripherals.smartCard.installed = true;
        peripherals.smartCard.atr = {{{0x3B, 0x6E, 0x00, 0x00, 0x80, 0x31, 0x80, 0x66, 0xB0, 0x84, 0x12, 0x01,
                                       0x6E, 0x01, 0x83, 0x00, 0x90, 0x00},
                                      {0x3B, 0x16, 0x96, 0x41, 0x73, 0x74, 0x72, 0x69, 0x64}}};
        peripherals.smartCard.protocol = {0, 1};
        peripherals.universalReader.installed = true;
        peripherals.universalReader.info = "Universal Reader 2.10;ISO14443A\r\n";
        peripherals.universalReader.cardInField = true;
        peripherals.universalReader.serial = 0x5A3C9E01;
        peripherals.universalReader.requestAnswer = {0x04, 0x00};
        peripherals.universalReader.selectAnswer = 0x08;
    }
    return peripherals;
}

// What a printer holds as it leaves the factory, by what the model is built with.
struct InformationRow {
    Model model;
    std::uint8_t voltage;
    std::string_view shortSerial;
    std::string_view serial;
    bool clock;
    bool lan;
    bool bluetooth;
    bool wifi;
};

// Rows are matched by model and not by position, so their order need not follow Models.
constexpr auto Informations = std::to_array<InformationRow>({
    {Model::RT21, 66, "21004201", "TRV210042RT01", false, false, false, false},
    {Model::RT37, 74, "37004202", "TRV370042RT02", true, false, false, false},
    {Model::MVT26, 70, "", "TRV260042MV03", false, false, false, false},
    {Model::KVD630, 78, "", "TRV630042KV04", true, false, true, false},
    {Model::KVD730, 78, "", "TRV730042KV05", true, false, true, true},
    {Model::RT48, 78, "", "TRV480042RT06", false, false, true, false},
    {Model::ZR4400, 78, "", "TRV440042ZR07", false, false, true, false},
    {Model::SQT90, 78, "", "TRV900042SQ08", true, true, false, false},
});

// Sections that the model is not built with keep the defaults of InformationConfig.
InformationConfig FactoryInformation(const ModelRow& row) {
    const InformationRow& built =
        *std::find_if(Informations.begin(), Informations.end(),
                      [&](const InformationRow& r) { return r.model == row.model; });
    InformationConfig info;
    info.voltage = built.voltage;
    info.shortSerial = built.shortSerial;
    info.serial = built.serial;
    if (built.clock)
        info.clock = SimClock{24, 6, 14, 5, 9, 30, 0};
    if (row.family == 1) {
        // Sound and every beep on, autoactive in protocol mode, an Intermec engine found and set
        // up, USB A active with wake-up, 30 s auto-off and 300 s on USB power, profile "Default".
        info.registers = {{0, 1},  {1, 0},  {2, 0},  {3, 0},   {4, 1},  {5, 1},   {6, 3},
                          {16, 9}, {17, 0}, {30, 0}, {31, 30}, {32, 1}, {33, 44}, {99, 0}};
        // Each of these registers also has a value in the list above.
        info.readOnlyRegisters = {1, 2, 6};
    }
    if (row.family == 3)
        info.general = KvdGeneralSettings{};
    if (built.lan)
        info.lan = SettingsFields{
            {1, "C0A8000A"}, {2, "FFFFFF00"}, {3, "C0A80001"}, {4, "2710"}, {5, "00:1B:2C:3D:4E:5F"}};
    // This flag is separate from the Bluetooth feature bit. The two agree in every row, and a new
    // model has to set both to stay consistent.
    if (built.bluetooth)
        info.bluetooth = SettingsFields{{1, "1"}, {2, "1234"}, {3, std::string(row.name)}};
    if (built.wifi)
        info.wifi =
            SettingsFields{{1, "C0A80014"}, {2, "FFFFFF00"}, {3, "D"}, {4, "2710"}, {5, "0"}, {6, "1"},
                           {7, "QUILLSET"}, {8, "0"},        {9, "0"}, {10, "1"},   {11, ""}};
    return info;
}

} // namespace

// Drops hyphens and case before comparing, so "KVD-730" and "kvd730" both match. Spaces stay, so
// the full name "RT37 Mobile" gives nullopt.
std::optional<Model> ModelFromName(std::string_view name) {
    std::string key;
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F can
    // be, hence the cast to unsigned char.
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

std::vector<Model> AllModels() {
    std::vector<Model> models;
    for (const ModelRow& row : Models)
        models.push_back(row.model);
    return models;
}

int FamilyOf(Model model) {
    return RowOf(model).family;
}

// The width is not in the model table: a new model gets 384 dots unless it is added to the test
// below.
int HeadWidthDots(Model model) {
    constexpr int WideHead = 576;
    constexpr int NarrowHead = 384;
    return model == Model::KVD730 || model == Model::SQT90 ? WideHead : NarrowHead;
}

PrinterConfig PrinterConfig::ForModel(Model model) {
    const ModelRow& row = RowOf(model);
    PrinterConfig config;
    config.model = model;
    config.name = row.name;
    config.firmware = row.firmware;
    config.featureBytes = row.features;
    config.peripherals = DemoPeripherals(row);
    config.info = FactoryInformation(row);
    config.speed = row.factorySpeed;
    return config;
}

// Differs from ForModel in one setting, followHostSpeed; the speed still starts at the factory
// value.
PrinterConfig PrinterConfig::ForDemo(Model model) {
    PrinterConfig config = ForModel(model);
    config.followHostSpeed = true;
    return config;
}

std::uint32_t FactorySpeed(Model model) {
    return RowOf(model).factorySpeed;
}

// Text fields are filled with padding first and then overwritten, so a short name ends in spaces
// and firmware "21" would read "210". Longer text is cut to its field.
Bytes IdentificationBlock(const PrinterConfig& config) {
    Bytes block(BlockBytes, 0);
    std::fill_n(block.begin(), IdentificationNameBytes, static_cast<std::uint8_t>(' '));
    std::copy_n(config.name.begin(), std::min(config.name.size(), IdentificationNameBytes), block.begin());
    std::fill_n(block.begin() + IdentificationNameBytes, FirmwareBytes, static_cast<std::uint8_t>('0'));
    std::copy_n(config.firmware.begin(), std::min(config.firmware.size(), FirmwareBytes),
                block.begin() + IdentificationNameBytes);
    // These offsets are fixed, so name and firmware together must end before byte 27. The KVD-730
    // gives 0x46, 0x09, 0x04 and 0x02 here, and byte 29 stays zero.
    block[27] = config.featureBytes[0];
    block[28] = config.featureBytes[1];
    block[30] = config.featureBytes[2];
    block[31] = config.featureBytes[3];
    return block;
}

// Families 0 and 2 start in raw mode whatever the two settings say.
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
