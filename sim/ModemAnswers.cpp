// The AT commands the simulated modem knows, one handler each.
#include "link/WholeNumber.h"
#include "sim/ModemDevice.h"

#include <array>
#include <fstream>
#include <iterator>
#include <optional>

namespace quillset::sim {

namespace {

// Larger files are not served: a test folder holds small files.
constexpr std::uintmax_t MaxServedFileBytes = 16 * 1024 * 1024;

std::string_view Arg(const std::vector<std::string>& args, std::size_t index) {
    return index < args.size() ? std::string_view(args[index]) : std::string_view();
}

std::optional<std::uint16_t> PortNumber(std::string_view text) {
    const std::optional<std::uint16_t> value = WholeNumber<std::uint16_t>(text);
    if (!value || *value == 0)
        return std::nullopt;
    return value;
}

// "/Test1.txt" is folder/Test1.txt; a path that climbs out of the folder is not served.
std::optional<modemwire::Bytes> ReadServedFile(const std::filesystem::path& folder, std::string_view remote) {
    const std::filesystem::path relative = std::filesystem::path(remote).relative_path();
    if (folder.empty() || relative.empty())
        return std::nullopt;
    for (const std::filesystem::path& part : relative)
        if (part == "..")
            return std::nullopt;
    const std::filesystem::path file = folder / relative;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > MaxServedFileBytes)
        return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    return modemwire::Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

bool Accepts(const std::string& expected, std::string_view given) {
    return expected.empty() || expected == given;
}

std::string_view SimText(SimCard sim) {
    switch (sim) {
    case SimCard::Ready:
        return "READY";
    case SimCard::PinRequired:
        return "SIM PIN";
    case SimCard::PukRequired:
        return "SIM PUK";
    }
    return "READY";
}

} // namespace

ModemDevice::Handler ModemDevice::FindHandler(std::string_view name) {
    struct Entry {
        std::string_view name;
        Handler run;
    };
    static constexpr std::array<Entry, 14> Table = {{
        {"", &ModemDevice::Probe},
        {"E0", &ModemDevice::EchoOff},
        {"E1", &ModemDevice::EchoOn},
        {"+WMUX", &ModemDevice::Multiplexing},
        {"+CMEE", &ModemDevice::ErrorReporting},
        {"+CPIN", &ModemDevice::Pin},
        {"+CREG", &ModemDevice::Registration},
        {"+COPS", &ModemDevice::Operator},
        {"+WIPCFG", &ModemDevice::IpStack},
        {"+WIPBR", &ModemDevice::Bearer},
        {"+WIPCREATE", &ModemDevice::CreateSocket},
        {"+WIPDATA", &ModemDevice::DataMode},
        {"+WIPCLOSE", &ModemDevice::CloseSocket},
        {"+WIPFILE", &ModemDevice::FetchFile},
    }};
    for (const Entry& entry : Table)
        if (entry.name == name)
            return entry.run;
    return nullptr;
}

void ModemDevice::Probe(const AtCommand&) {
    Ok();
}

void ModemDevice::EchoOff(const AtCommand&) {
    echo_ = false;
    Ok();
}

void ModemDevice::EchoOn(const AtCommand&) {
    echo_ = true;
    Ok();
}

// The reply goes out in the mode the command came in; the switch follows it.
void ModemDevice::Multiplexing(const AtCommand& command) {
    const std::string_view mode = Arg(command.args, 0);
    if (mode != "0" && mode != "1") {
        Fail(ModemCme::NotAllowed);
        return;
    }
    Ok();
    multiplexed_ = mode == "1";
}

void ModemDevice::ErrorReporting(const AtCommand& command) {
    numericErrors_ = Arg(command.args, 0) != "0";
    Ok();
}

void ModemDevice::Pin(const AtCommand& command) {
    if (command.query)
        Reply({"+CPIN: " + std::string(SimText(sim_))});
    else
        AnswerPin(command);
}

void ModemDevice::AnswerPin(const AtCommand& command) {
    if (sim_ == SimCard::PinRequired && command.args.size() == 1) {
        if (command.args[0] == config_.pin) {
            sim_ = SimCard::Ready;
            Ok();
            return;
        }
        if (--pinAttemptsLeft_ <= 0)
            sim_ = SimCard::PukRequired;
        Fail(ModemCme::IncorrectPassword);
        return;
    }
    if (sim_ == SimCard::PukRequired && command.args.size() == 2) {
        if (command.args[0] != config_.puk) {
            Fail(ModemCme::IncorrectPassword);
            return;
        }
        config_.pin = command.args[1];
        pinAttemptsLeft_ = config_.pinAttempts;
        sim_ = SimCard::Ready;
        Ok();
        return;
    }
    Fail(ModemCme::NotAllowed);
}

bool ModemDevice::SimReady() {
    if (sim_ == SimCard::Ready)
        return true;
    Fail(sim_ == SimCard::PinRequired ? ModemCme::SimPinRequired : ModemCme::SimPukRequired);
    return false;
}

void ModemDevice::Registration(const AtCommand& command) {
    if (!command.query) {
        registrationReports_ = Arg(command.args, 0) == "1" ? 1 : 0;
        Ok();
        return;
    }
    if (SimReady())
        Reply(
            {"+CREG: " + std::to_string(registrationReports_) + "," + std::to_string(config_.registration)});
}

void ModemDevice::Operator(const AtCommand&) {
    if (SimReady())
        Ok();
}

void ModemDevice::IpStack(const AtCommand& command) {
    if (!SimReady())
        return;
    const std::string_view mode = Arg(command.args, 0);
    if (mode == "1") {
        ipStack_ = true;
    } else if (mode == "0") {
        ipStack_ = bearerOpen_ = bearerUp_ = ftpOpen_ = dataMode_ = heldSocket_ = false;
        relay_.Close();
    }
    Ok();
}

void ModemDevice::Bearer(const AtCommand& command) {
    if (!SimReady())
        return;
    const std::string_view operation = Arg(command.args, 0);
    if (operation == "0") {
        if (Arg(command.args, 1) == "6")
            bearerOpen_ = bearerUp_ = false;
        Ok();
    } else if (operation == "1" && ipStack_) {
        bearerOpen_ = true;
        Ok();
    } else if (operation == "2" && bearerOpen_) {
        SetBearerOption(Arg(command.args, 2), Arg(command.args, 3));
    } else if (operation == "4" && bearerOpen_) {
        StartBearer();
    } else {
        Fail(ModemCme::NotAllowed);
    }
}

// Option 11 is the access point name, 0 the user name, 1 the password.
void ModemDevice::SetBearerOption(std::string_view option, std::string_view value) {
    std::string* field = option == "11"  ? &accessPointName_
                         : option == "0" ? &userName_
                         : option == "1" ? &password_
                                         : nullptr;
    if (field == nullptr) {
        Fail(ModemCme::NotAllowed);
        return;
    }
    *field = std::string(value);
    Ok();
}

void ModemDevice::StartBearer() {
    if (!Accepts(config_.accessPointName, accessPointName_) || !Accepts(config_.userName, userName_) ||
        !Accepts(config_.password, password_)) {
        Fail(ModemCme::BearerAuthenticationFailed);
        return;
    }
    bearerUp_ = true;
    Ok();
}

void ModemDevice::CreateSocket(const AtCommand& command) {
    if (!SimReady())
        return;
    if (!bearerUp_) {
        Fail(ModemCme::BearerNotStarted);
        return;
    }
    const std::string_view kind = Arg(command.args, 0);
    if (kind == "2")
        CreateTcp(command);
    else if (kind == "4")
        CreateFtp(command);
    else
        Fail(ModemCme::NotAllowed);
}

// +WIPCREATE=2,1,"host",port: whatever the host, the connection goes to 127.0.0.1.
void ModemDevice::CreateTcp(const AtCommand& command) {
    const std::optional<std::uint16_t> port = PortNumber(Arg(command.args, 3));
    if (!port) {
        Fail(ModemCme::NotAllowed);
        return;
    }
    if (heldSocket_ || relay_.Open() || relay_.Connecting()) {
        Fail(ModemCme::SocketInUse);
        return;
    }
    Ok();
    OnRelayEvent(relay_.Connect(*port), {});
}

// +WIPCREATE=4,1,"host",port,"user","password"
void ModemDevice::CreateFtp(const AtCommand& command) {
    if (command.args.size() < 6 || !PortNumber(command.args[3])) {
        Fail(ModemCme::NotAllowed);
        return;
    }
    if (!Accepts(config_.ftpUserName, command.args[4]) || !Accepts(config_.ftpPassword, command.args[5])) {
        Fail(ModemCme::FtpLoginRefused);
        return;
    }
    ftpOpen_ = true;
    Ok();
}

// +WIPDATA=2,1,1 puts the socket's bytes on the data channel, greeted with CONNECT; 0 ends that.
void ModemDevice::DataMode(const AtCommand& command) {
    if (Arg(command.args, 2) != "1") {
        dataMode_ = false;
        Ok();
        return;
    }
    if (!relay_.Open()) {
        Fail(ModemCme::NotAllowed);
        return;
    }
    dataMode_ = true;
    SendDataGreeting();
}

void ModemDevice::CloseSocket(const AtCommand& command) {
    const std::string_view kind = Arg(command.args, 0);
    if (kind == "2" && (heldSocket_ || relay_.Open() || relay_.Connecting())) {
        relay_.Close();
        heldSocket_ = dataMode_ = false;
        Ok();
    } else if (kind == "4" && ftpOpen_) {
        ftpOpen_ = false;
        Ok();
    } else {
        Fail(ModemCme::NotAllowed);
    }
}

// +WIPFILE=4,1,1,"path": the file on the data channel, between CONNECT and a bare ETX.
void ModemDevice::FetchFile(const AtCommand& command) {
    if (!ftpOpen_) {
        Fail(ModemCme::NotAllowed);
        return;
    }
    const std::optional<modemwire::Bytes> file = ReadServedFile(config_.ftpFolder, Arg(command.args, 3));
    if (!file) {
        Fail(ModemCme::FtpFileNotFound);
        return;
    }
    SendDataGreeting();
    SendSocketData(*file);
    SendEndOfText();
}

} // namespace quillset::sim
