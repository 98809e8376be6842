// Every exchange that carries a secret (the WiFi password and the Bluetooth pairing key, read back
// and sent; the SIM's PIN and PUK, the GPRS and FTP passwords sent to the modem), on every kind
// of line (healthy; a reply cut into packets, so that a secret runs on into the next one; a reply
// trickling in a byte at a time; every reply twice, whole or with its header apart; the link
// protocol off), as every view shows it: the rows of the Traffic window's table, the text its Save
// writes, the lines of --trace and the modem's debug trace. No view shows a byte of the secret, in
// text or hexadecimal however spaced or broken across lines, nor anything that differs with it:
// each case runs with a long secret and a short one, and every view must read the same.
#include "app/TrafficWindow.h"
#include "cli/Commands.h"
#include "driver/InformationTables.h"
#include "driver/SettingsCommands.h"
#include "driver/TDPrinter.h"
#include "modem/AtEngine.h"
#include "modem/Gprs.h"
#include "modem/ModemBench.h"
#include "modem/ModemTrace.h"
#include "sim/PrinterSimulator.h"
#include "support/HostilePeer.h"
#include "support/NamedCase.h"
#include "support/SecretSearch.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>

using namespace quillset;
using quillset::sim::Model;
using quillset::test::Hostility;

namespace {

struct Secrets {
    std::string wifiPassword;
    std::string pairingKey;
    std::string pin;
    std::string puk;
    std::string gprsPassword;
    std::string ftpPassword;
};

// Every byte with a letter among its hex digits, so that no time or count can be taken for it.
const Secrets Long{
    "ZoNkJzLmOjKnZoNkJzLmOjKnZoNkJzL", "ZoNkJzLm", "97538642", "86429753", "ZoNkJzLmOjKn", "LmOjKnZoNk"};
const Secrets Short{"Jz", "Oz", "9753", "64208642", "Oj", "Nk"};

// Every view of the traffic, fed as the window, --trace and the modem's trace are.
class Views : public TrafficSink {
public:
    Views() : trace_(traceText_) {}

    void OnTraffic(const TrafficEvent& event) override {
        window_.Model().OnTraffic(event);
        trace_.OnTraffic(event);
    }
    void DebugLine(std::string_view line) { debug_ += std::string(line) + "\n"; }

    // Each view as its reader sees it; without the times, which differ from run to run, when
    // timeless.
    std::map<std::string, std::string> Texts(bool timeless) {
        window_.Model().AddPending();
        return {{"the Traffic window's table", Table(timeless)},
                {"the Traffic window's saved text", Timeless(window_.ShownText().toStdString(), timeless)},
                {"--trace", Timeless(traceText_.str(), timeless)},
                {"the modem's debug trace", Timeless(debug_, timeless)}};
    }

private:
    std::string Table(bool timeless) const {
        const TTrafficModel& model = const_cast<TTrafficWindow&>(window_).Model();
        std::string text;
        for (int row = 0; row < model.rowCount(); ++row) {
            std::string line;
            for (int column = timeless ? 1 : 0; column < model.columnCount(); ++column)
                line +=
                    model.data(model.index(row, column), Qt::DisplayRole).toString().toStdString() + " | ";
            text += line + "\n";
        }
        return timeless ? Timeless(text, true) : text;
    }

    // The lines without their times and without the empty polls a wait makes as long as it runs.
    static std::string Timeless(const std::string& text, bool timeless) {
        if (!timeless)
            return text;
        static const std::regex time("^ *[0-9]+ ms|[0-9]+ ms");
        std::istringstream lines(text);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.find("poll channel") == std::string::npos &&
                line.find("nothing waiting") == std::string::npos &&
                line.find("--failed reading--") == std::string::npos)
                kept += std::regex_replace(line, time, "N ms") + "\n";
        return kept;
    }

    TTrafficWindow window_;
    std::ostringstream traceText_;
    cli::TraceToStream trace_;
    std::string debug_;
};

struct Carried {
    const char* name;
    std::string Secrets::*secret;
};

struct Exchange {
    std::string name;
    std::vector<Carried> carries;
    // With the printer: what it holds, and the exchange on a connected printer.
    std::function<bool(TDPrinter&, const Secrets&)> onPrinter;
    // With the modem, multiplexed: what it holds, and the exchange.
    std::function<void(sim::ModemConfig&, const Secrets&)> modemHolds;
    std::function<bool(const Secrets&)> onModem;
};

struct Line {
    std::string name;
    Hostility hostility = Hostility::None;
    std::function<void(sim::PrinterConfig&)> change = nullptr;
};

const Carried WifiPasswordCarried{"the WiFi password", &Secrets::wifiPassword};
const Carried PairingKeyCarried{"the pairing key", &Secrets::pairingKey};

std::vector<Exchange> PrinterExchanges() {
    const auto readBlock = [](char digit) {
        return [digit](TDPrinter& printer, const Secrets&) {
            std::string block;
            return printer.ReadSettingsBlock(digit, block);
        };
    };
    return {
        {"WifiBlockRead", {WifiPasswordCarried}, readBlock(WifiBlock), nullptr, nullptr},
        {"BluetoothBlockRead", {PairingKeyCarried}, readBlock(BluetoothBlock), nullptr, nullptr},
        {"WifiSettingsSent",
         {WifiPasswordCarried},
         [](TDPrinter& printer, const Secrets& secrets) {
             WifiSettings wifi;
             wifi.ssid = "SHOP";
             wifi.security = 4;
             wifi.password = secrets.wifiPassword;
             return printer.SendBuilt(WifiSettingsCommand(wifi));
         },
         nullptr,
         nullptr},
        {"PairingKeySent",
         {PairingKeyCarried},
         [](TDPrinter& printer, const Secrets& secrets) {
             return printer.SendBuilt(PairingKeyCommand(secrets.pairingKey));
         },
         nullptr,
         nullptr},
    };
}

std::vector<Line> Lines() {
    return {
        {"Healthy"},
        {"ReplyInPackets", Hostility::None, [](sim::PrinterConfig& c) { c.faults.splitReplyPackets = 7; }},
        {"Trickling", Hostility::Trickle},
        {"RepliedTwice", Hostility::Twice},
        {"HeaderTwiceApart", Hostility::TwiceApart},
        {"LinkProtocolOff", Hostility::None, [](sim::PrinterConfig& c) { c.answersProbe = false; }},
    };
}

std::vector<Exchange> ModemExchanges() {
    namespace mt = modem::test;
    const Carried pin{"the PIN", &Secrets::pin};
    const Carried puk{"the PUK", &Secrets::puk};
    const Carried gprs{"the GPRS password", &Secrets::gprsPassword};
    const Carried ftp{"the FTP password", &Secrets::ftpPassword};
    const auto ftpOn = [](std::string host) {
        return [host](const Secrets& s) {
            return modem::RegisterNetwork(mt::AnswerMs) &&
                   modem::OpenBearer(mt::AccessPointName, mt::GprsUser, s.gprsPassword) &&
                   modem::OpenFtp(host, modem::TestServerPort, modem::FtpUserName, s.ftpPassword);
        };
    };
    const auto ftpHolds = [](sim::ModemConfig& config, const Secrets& s) {
        config.password = s.gprsPassword;
        config.ftpPassword = s.ftpPassword;
    };
    return {
        {"SimPin",
         {pin},
         nullptr,
         [](sim::ModemConfig& config, const Secrets& s) {
             config.sim = sim::SimCard::PinRequired;
             config.pin = s.pin;
         },
         [](const Secrets& s) { return modem::CheckPin(s.pin, {}) == modem::SimState::Ready; }},
        {"SimPukAndNewPin",
         {pin, puk},
         nullptr,
         [](sim::ModemConfig& config, const Secrets& s) {
             config.sim = sim::SimCard::PukRequired;
             config.puk = s.puk;
         },
         [](const Secrets& s) { return modem::CheckPin(s.pin, s.puk) == modem::SimState::Ready; }},
        {"GprsPassword",
         {gprs},
         nullptr,
         [](sim::ModemConfig& config, const Secrets& s) { config.password = s.gprsPassword; },
         [](const Secrets& s) {
             return modem::RegisterNetwork(mt::AnswerMs) &&
                    modem::OpenBearer(mt::AccessPointName, mt::GprsUser, s.gprsPassword);
         }},
        {"FtpPassword", {gprs, ftp}, nullptr, ftpHolds, ftpOn("h")},
        // The password beyond the 50 bytes a line shows: the count that tells the rest must not
        // tell its length.
        {"FtpPasswordPastTheShownBytes", {gprs, ftp}, nullptr, ftpHolds, ftpOn(std::string(40, 'h'))},
    };
}

struct SecretCase {
    std::string name;
    Exchange exchange;
    Line line;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class SecretTraces : public modem::test::ModemBench, public testing::WithParamInterface<SecretCase> {
protected:
    // The exchange once, with these secrets; every view, as shown and timeless.
    struct Seen {
        bool done = false;
        std::map<std::string, std::string> shown;
        std::map<std::string, std::string> timeless;
    };

    Seen OnPrinter(const SecretCase& c, const Secrets& secrets) {
        sim::PrinterConfig config = sim::PrinterConfig::ForModel(Model::KVD730);
        (*config.info.wifi)[WifiSecurityType] = "4"; // WPA2 PSK
        (*config.info.wifi)[quillset::WifiPassword] = secrets.wifiPassword;
        (*config.info.bluetooth)[BluetoothKey] = secrets.pairingKey;
        if (c.line.change)
            c.line.change(config);
        sim::PrinterSimulator simulator(config);
        EXPECT_TRUE(simulator.Start());
        test::HostilePeer peer(simulator.PortPath());
        EXPECT_TRUE(peer.Start());
        TDPrinter printer;
        Seen seen;
        if (!printer.Connect(3, peer.PortName(), config.speed)) {
            ADD_FAILURE() << "no connection over the line before it turned bad";
            return seen;
        }
        test::Behaviour behaviour;
        behaviour.hostility = c.line.hostility;
        behaviour.trickleGapMs = 2;
        peer.Behave(behaviour);
        Views views;
        printer.SetTrafficSink(&views);
        seen.done = c.exchange.onPrinter(printer, secrets);
        printer.Disconnect();
        printer.SetTrafficSink(nullptr);
        seen.shown = views.Texts(false);
        seen.timeless = views.Texts(true);
        return seen;
    }

    Seen OnModem(const SecretCase& c, const Secrets& secrets) {
        modem::ResetModem();
        StartMultiplexed([&](sim::ModemConfig& config) { c.exchange.modemHolds(config, secrets); });
        Views views;
        modem::SetModemTrace(true);
        const modem::TraceSink previous =
            modem::SetModemTraceSink([&views](std::string_view line) { views.DebugLine(line); });
        modem::SetModemTrafficSink(&views);
        modem::BeginModemTraffic();
        Seen seen;
        seen.done = c.exchange.onModem(secrets);
        modem::SetModemTrafficSink(nullptr);
        modem::SetModemTraceSink(previous);
        modem::SetModemTrace(false);
        seen.shown = views.Texts(false);
        seen.timeless = views.Texts(true);
        return seen;
    }

    Seen Run(const SecretCase& c, const Secrets& secrets) {
        return c.exchange.onPrinter ? OnPrinter(c, secrets) : OnModem(c, secrets);
    }
};

TEST_P(SecretTraces, NoViewShowsTheSecretNorAnythingThatDiffersWithIt) {
    const SecretCase& c = GetParam();
    const Seen seenLong = Run(c, Long);
    const Seen seenShort = Run(c, Short);
    if (c.line.hostility == Hostility::None) {
        // On an honest line the secret did travel, or the views had nothing to hide.
        EXPECT_TRUE(seenLong.done && seenShort.done) << "the exchange failed on an honest line";
    }
    for (const auto& [view, text] : seenLong.shown) {
        for (const Carried& carried : c.exchange.carries)
            for (const auto& [secrets, shown] :
                 {std::pair{&Long, &seenLong}, std::pair{&Short, &seenShort}}) {
                const std::string& viewText = shown->shown.at(view);
                EXPECT_EQ(test::SecretShown(viewText, secrets->*carried.secret), "")
                    << view << " shows " << carried.name << "\n"
                    << viewText;
            }
        EXPECT_EQ(seenLong.timeless.at(view), seenShort.timeless.at(view))
            << view << " differs with the secret, so it tells something of it (its length?)";
        EXPECT_EQ(text.empty(), view == "the modem's debug trace" && c.exchange.onPrinter != nullptr)
            << view << " shows nothing, so nothing was checked";
    }
}

std::vector<SecretCase> Cases() {
    std::vector<SecretCase> cases;
    for (const Exchange& exchange : PrinterExchanges())
        for (const Line& line : Lines())
            cases.push_back({exchange.name + "On" + line.name, exchange, line});
    for (const Exchange& exchange : ModemExchanges())
        cases.push_back({exchange.name + "ToTheModem", exchange, Line{"Healthy"}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, SecretTraces, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<SecretCase>& row) { return row.param.name; });

} // namespace

// The Traffic window is a widget: the views need the application object.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
