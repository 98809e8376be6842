/*
 * Runs exchanges against simulated printers and gives their measured times together with the
 * schedule expected for them. The runs inside this process pass their work to Measure, which
 * records clocks and floor around it; the command-line run is a separate process timed by BestOf.
 * Functions that install an interceptor or idle hook keep the one before and put it back at the
 * end. In the in-process runs the simulator starts before the window or driver connects, since its
 * port name is needed for that.
 */
#include "bench/Exchanges.h"

#include "app/Mainform.h"
#include "app/MessageBox.h"
#include "app/TrafficWindow.h"
#include "cli/Commands.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace quillset::bench {

namespace {

std::unique_ptr<sim::PrinterSimulator> StartSimulator(sim::Model model, std::uint32_t bps) {
    sim::PrinterConfig config = sim::PrinterConfig::ForModel(model);
    config.speed = bps;
    auto simulator = std::make_unique<sim::PrinterSimulator>(config);
    if (!simulator->Start())
        return nullptr;
    return simulator;
}

// Wall and CPU time of the work, with the floor recorded while it runs.
ExchangeResult Measure(const sim::PrinterSimulator& simulator, std::uint32_t bps,
                       const std::function<bool()>& work) {
    ExchangeResult result;
    // Made before the first clock is read, so setting up the hooks is not timed. It stays alive
    // until Measure returns, and its destructor then puts the earlier hooks back.
    FloorRecorder recorder(bps);
    const double cpuBefore = ProcessCpuSeconds();
    const double threadBefore = ThreadCpuSeconds();
    const double simulatorBefore = simulator.CpuSeconds();
    // The wall clock is read last before the work and first after it, which keeps the CPU readings
    // out of wallMs.
    const Micros begin = NowUs();
    result.done = work();
    result.wallMs = static_cast<double>(NowUs() - begin) / 1000.0;
    result.cpuMs = (ProcessCpuSeconds() - cpuBefore) * 1000.0;
    result.threadCpuMs = (ThreadCpuSeconds() - threadBefore) * 1000.0;
    result.simulatorCpuMs = (simulator.CpuSeconds() - simulatorBefore) * 1000.0;
    result.floor = recorder.Figures();
    return result;
}

// Lets the shown window paint itself first, as it has long done when an operator clicks.
void Settle() {
    constexpr int SettleMs = 300;
    QEventLoop loop;
    QTimer::singleShot(SettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Finds a control by object name and type; null when no child matches both.
template <class T> T* Control(QWidget& window, const char* name) {
    return window.findChild<T*>(QLatin1String(name));
}

bool SelectSpeed(QWidget& window, std::uint32_t bps) {
    QComboBox* speed = Control<QComboBox>(window, "Speed");
    // The whole entry must match: 9600 looks for "9600 Bps". A missing control and a missing entry
    // both end as -1, and the selection is left alone.
    const int index = speed ? speed->findText(QStringLiteral("%1 Bps").arg(bps)) : -1;
    if (index < 0)
        return false;
    speed->setCurrentIndex(index);
    return true;
}

// A pattern that would show a byte lost, doubled or moved.
std::vector<std::uint8_t> LogoBits(std::uint8_t widthBytes, std::uint8_t rows) {
    std::vector<std::uint8_t> bits(std::size_t{widthBytes} * rows);
    // The factor 37 alone would repeat every 256 bytes; the at / 251 term breaks that. Byte 0 is
    // 0, but byte 256 is 9472 + 1, which is 1 after the cut to eight bits.
    for (std::size_t at = 0; at < bits.size(); ++at)
        bits[at] = static_cast<std::uint8_t>(at * 37 + at / 251);
    return bits;
}

// A raw logo file: bytes per row, rows, the bitmap.
std::string WriteRawLogo(const QTemporaryDir& folder, std::uint8_t widthBytes, std::uint8_t rows) {
    const std::string path = folder.filePath(QStringLiteral("logo.bin")).toStdString();
    // Each size takes one byte, so 48 by 100 gives a file of 2 + 4800 bytes.
    std::vector<std::uint8_t> file{widthBytes, rows};
    const std::vector<std::uint8_t> bits = LogoBits(widthBytes, rows);
    file.insert(file.end(), bits.begin(), bits.end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
}

} // namespace

namespace {

QString ModelKeyText(sim::Model model) {
    const std::string_view key = sim::ModelKey(model);
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

sim::PrinterConfig AtSpeed(sim::PrinterConfig config, std::uint32_t bps) {
    config.speed = bps;
    return config;
}

} // namespace

ExchangeResult RunGetInformation(sim::Model model, std::uint32_t bps) {
    const QTemporaryDir preferences;
    // Must come before the window is made: setPath does not affect QSettings objects that already
    // exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences.path());
    const MessageInterceptor previous = SetMessageInterceptor(
        [](const QString& text, MessageKind) { std::fprintf(stderr, "  message: %s\n", qPrintable(text)); });
    ExchangeResult result;
    const std::unique_ptr<sim::PrinterSimulator> simulator = StartSimulator(model, bps);
    if (simulator) {
        TMainF window(TStartOptions{QString::fromStdString(simulator->PortName()), sim::FamilyOf(model)});
        window.show();
        Settle();
        QAbstractButton* button = Control<QAbstractButton>(window, "GetSettings");
        // Without the button or the speed the result stays not done, though its schedule is still
        // filled in below.
        if (button && SelectSpeed(window, bps))
            result = Measure(*simulator, bps, [&] {
                // click() runs directly connected handlers before it returns, so the status and
                // the panel are read after them.
                button->click();
                const QLabel* status = Control<QLabel>(window, "StatusPanel");
                std::fprintf(stderr, "  status: %s\n", status ? qPrintable(status->text()) : "?");
                return window.findChild<QWidget*>(QStringLiteral("PInfo"))->isVisible();
            });
    }
    // Put back only after the window's block has ended, so messages from its destruction are
    // caught too.
    SetMessageInterceptor(previous);
    result.schedule =
        InformationSchedule(AtSpeed(sim::PrinterConfig::ForModel(model), bps), InformationRun::Window, bps);
    return result;
}

ExchangeResult RunInfoWithoutWindow(sim::Model model, std::uint32_t bps) {
    const std::unique_ptr<sim::PrinterSimulator> simulator = StartSimulator(model, bps);
    TDPrinter printer;
    if (!simulator)
        return {};
    // Connecting and disconnecting are part of the measured time here, while UploadLogo keeps both
    // outside it.
    ExchangeResult result = Measure(*simulator, bps, [&] {
        if (!printer.Connect(static_cast<std::uint8_t>(sim::FamilyOf(model)), simulator->PortName(), bps))
            return false;
        std::ostringstream out;
        std::ostringstream err;
        const int status = cli::InfoCommand(printer, {}, out, err);
        printer.Disconnect();
        return status == 0;
    });
    result.schedule = InformationSchedule(simulator->Config(), InformationRun::CommandLine, bps);
    return result;
}

namespace {

// The upload, with the traffic (if any) told to sink.
ExchangeResult UploadLogo(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps, TrafficSink* sink) {
    const QTemporaryDir folder;
    const std::string path = WriteRawLogo(folder, widthBytes, rows);
    const std::unique_ptr<sim::PrinterSimulator> simulator = StartSimulator(sim::Model::KVD730, bps);
    TDPrinter printer;
    // Set before Connect and cleared after Disconnect, so the sink is in place for the whole
    // connection.
    printer.SetTrafficSink(sink);
    if (!simulator || !printer.Connect(static_cast<std::uint8_t>(sim::FamilyOf(sim::Model::KVD730)),
                                       simulator->PortName(), bps))
        return {};
    ExchangeResult result = Measure(*simulator, bps, [&] { return printer.LoadLogoFile(path); });
    printer.Disconnect();
    printer.SetTrafficSink(nullptr);
    const sim::PeripheralConfig::Logo stored = simulator->Config().peripherals.logo;
    const std::vector<std::uint8_t> sent = LogoBits(widthBytes, rows);
    // Success needs more than the driver's word: the sizes and bitmap stored in the simulator must
    // equal what was sent. LogoBits depends only on its arguments, so a second call gives the same
    // bytes.
    result.done =
        result.done && stored.widthBytes == widthBytes && stored.rows == rows && stored.bitmap == sent;
    result.schedule = LogoSchedule(widthBytes, rows, bps);
    return result;
}

} // namespace

ExchangeResult RunLogoUpload(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps) {
    return UploadLogo(widthBytes, rows, bps, nullptr);
}

TrafficViewResult RunLogoUploadInWindow(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps,
                                        bool viewOpen) {
    // The window's own wait hook: events are handled while the port waits, so the view's batches
    // are added and painted during the upload, not after it.
    const IdleHook previous = SetIdleHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    TTrafficWindow view;
    if (viewOpen) {
        view.show();
        Settle();
    }
    TrafficViewResult result;
    // A closed view gets no sink at all, so the upload does not add rows to it.
    result.upload = UploadLogo(widthBytes, rows, bps, viewOpen ? &view.Model() : nullptr);
    // Rows still waiting for a batch are added first, so the count includes them.
    view.Model().AddPending();
    result.rowsShown = view.Model().rowCount();
    SetIdleHook(previous);
    return result;
}

InfoProcessResult RunInfoProcess(sim::Model model, std::uint32_t bps, int runs) {
    constexpr int TimeoutMs = 60000;
    InfoProcessResult result;
    result.run = BestOf(runs, QStringLiteral(QUILLSET_CLI_PATH),
                        {QStringLiteral("--simulate"), ModelKeyText(model), QStringLiteral("--speed"),
                         QString::number(bps), QStringLiteral("info")},
                        TimeoutMs);
    // Built from ForDemo, unlike the other information runs, which start from ForModel, and with
    // the speed passed to the program.
    result.schedule = InformationSchedule(AtSpeed(sim::PrinterConfig::ForDemo(model), bps),
                                          InformationRun::CommandLine, bps);
    return result;
}

} // namespace quillset::bench
