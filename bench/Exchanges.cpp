/*
 * Measures exchanges with a simulated printer and pairs the command line and window times with the
 * floor for the same exchanges. It drives them in three ways: quillset-cli as whole processes, a
 * real main window whose button is clicked, and a logo sent by the driver inside this process. The
 * first two keep one simulator process for all runs of a row; the upload has a simulator object of
 * its own and reads the stored logo back from it. The message interceptor and the wait hook are
 * shared by the whole process, so whoever replaces one puts the previous one back.
 */
#include "bench/Exchanges.h"

#include "app/Mainform.h"
#include "app/MessageBox.h"
#include "app/TrafficWindow.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "sim/PrinterSimulator.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

namespace quillset::bench {

namespace {

// Three minutes for one run of the command, as the slowest speeds take long.
constexpr int CommandTimeoutMs = 180000;
// Counted twice per frame in LogoUploadFloor: once for the frame's header and once for its
// acknowledgement.
constexpr std::size_t HeaderBytes = 4;
constexpr std::size_t LogoHeaderBytes = 4; // GS * x y
constexpr std::size_t FrameDataMax = 1024;

// A view need not end in a zero, so its length goes along.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The printer's name, as the Name line begins with it.
QString PrinterName(const ModelFloor& model) {
    // The part before " ver ", or the whole name when that is missing.
    return Text(model.name).section(QStringLiteral(" ver "), 0, 0);
}

// What the command showed of the printer, against what the table expects of it.
bool ShowsAsTheTableSays(const ModelFloor& model, Exchanges exchanges, const QByteArray& output) {
    // Split into lines because the checks below compare whole lines: a value with anything more on
    // its line does not count as shown.
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    // For identify the name without its version is enough; the other commands have to show the
    // full name.
    if (exchanges == Exchanges::Identify)
        return lines.contains(QStringLiteral("Printer: ") + PrinterName(model));
    if (!lines.contains(QStringLiteral("Name: ") + Text(model.name)))
        return false;
    const bool allShown = std::all_of(model.shown.begin(), model.shown.end(),
                                      [&](std::string_view line) { return lines.contains(Text(line)); });
    // Lines the model must not show are checked as well, so a reading that belongs to another
    // model fails the run.
    const bool noneAbsentShown =
        std::none_of(model.absent.begin(), model.absent.end(),
                     [&](std::string_view line) { return lines.contains(Text(line)); });
    return allShown && noneAbsentShown;
}

// Lets the shown window paint itself first, as it has long done when an operator clicks.
void Settle() {
    constexpr int SettleMs = 300;
    // A running event loop handles the paint events, which a plain sleep would leave waiting until
    // the click and so add to its time.
    QEventLoop loop;
    QTimer::singleShot(SettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Null when the window has no child of that type and name, so callers test the result.
template <class T> T* Control(QWidget& window, const char* name) {
    return window.findChild<T*>(QLatin1String(name));
}

bool SelectSpeed(QWidget& window, std::uint32_t bps) {
    QComboBox* speed = Control<QComboBox>(window, "Speed");
    // The text has to match an entry such as "9600 Bps". A missing box and a missing entry both
    // end as -1, and the caller gives up before the click.
    const int index = speed ? speed->findText(QStringLiteral("%1 Bps").arg(bps)) : -1;
    if (index < 0)
        return false;
    speed->setCurrentIndex(index);
    return true;
}

struct WindowRun {
    bool done = false;
    bool asTheTableSays = false;
    double wallMs = 0;
    double cpuMs = 0;
};

WindowRun ClickGetInformation(const ModelFloor& model, const QString& port, std::uint32_t bps) {
    WindowRun run;
    // A new window for every click, so that nothing read by an earlier one is still on show.
    TMainF window(TStartOptions{port, model.family});
    window.show();
    Settle();
    QAbstractButton* button = Control<QAbstractButton>(window, "GetSettings");
    if (!button || !SelectSpeed(window, bps))
        return run;
    const double cpuBefore = ProcessCpuSeconds();
    const Micros begin = NowUs();
    // click() runs the directly connected handlers before it returns, so the clock spans their
    // work. Speed, showing and first painting are settled beforehand and stay out of the time.
    button->click();
    run.wallMs = static_cast<double>(NowUs() - begin) / 1000.0;
    run.cpuMs = (ProcessCpuSeconds() - cpuBefore) * 1000.0;
    const QLabel* status = Control<QLabel>(window, "StatusPanel");
    const QWidget* shown = window.findChild<QWidget*>(QStringLiteral("PInfo"));
    const QLineEdit* name = Control<QLineEdit>(window, "Name");
    // Both signs are needed: the status line reports completion and the information panel is
    // visible.
    run.done = status && status->text().contains(QStringLiteral("Operation complete!")) && shown &&
               shown->isVisible();
    run.asTheTableSays = name && name->text() == Text(model.name);
    if (!run.done)
        std::fprintf(stderr, "  status: %s\n", status ? qPrintable(status->text()) : "?");
    return run;
}

// A pattern that would show a byte lost, doubled or moved.
std::vector<std::uint8_t> LogoBits(std::uint8_t widthBytes, std::uint8_t rows) {
    std::vector<std::uint8_t> bits(std::size_t{widthBytes} * rows);
    // 37 is odd, so at * 37 alone runs through all 256 byte values and then repeats; at / 251
    // shifts it. Byte 0 is 0 and byte 256 is 1, and byte 1024, where a second full frame of data
    // would begin, is 4. A frame sent twice or swapped thus differs from the right one.
    for (std::size_t at = 0; at < bits.size(); ++at)
        bits[at] = static_cast<std::uint8_t>(at * 37 + at / 251);
    return bits;
}

// A raw logo file: bytes per row, rows, the bitmap.
std::string WriteRawLogo(const QTemporaryDir& folder, std::uint8_t widthBytes, std::uint8_t rows) {
    const std::string path = folder.filePath(QStringLiteral("logo.bin")).toStdString();
    // Two size bytes, then the bitmap: 72 x 227 gives 2 + 16344 = 16346 bytes.
    std::vector<std::uint8_t> file{widthBytes, rows};
    const std::vector<std::uint8_t> bits = LogoBits(widthBytes, rows);
    file.insert(file.end(), bits.begin(), bits.end());
    // The stream is a temporary and closes at the end of the statement, so the file is written out
    // before the path is returned. The file lasts as long as the caller's folder.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
}

// The upload, with the traffic (if any) told to sink.
UploadResult UploadLogo(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps, TrafficSink* sink) {
    const QTemporaryDir folder;
    const std::string path = WriteRawLogo(folder, widthBytes, rows);
    sim::PrinterConfig config = sim::PrinterConfig::ForModel(sim::Model::KVD730);
    config.speed = bps;
    sim::PrinterSimulator simulator(config);
    TDPrinter printer;
    printer.SetTrafficSink(sink);
    UploadResult result;
    // If either fails, the result goes back with done still false and no times measured.
    if (!simulator.Start() || !printer.Connect(static_cast<std::uint8_t>(sim::FamilyOf(sim::Model::KVD730)),
                                               simulator.PortName(), bps))
        return result;
    // Read after Connect, so the connection is not part of the upload's time.
    const double cpuBefore = ProcessCpuSeconds();
    const double simulatorBefore = simulator.CpuSeconds();
    const Micros begin = NowUs();
    result.done = printer.LoadLogoFile(path);
    result.wallMs = static_cast<double>(NowUs() - begin) / 1000.0;
    result.cpuMs = (ProcessCpuSeconds() - cpuBefore) * 1000.0;
    // Taken over the same span as the process time, so the two can be set against each other.
    result.simulatorCpuMs = (simulator.CpuSeconds() - simulatorBefore) * 1000.0;
    printer.Disconnect();
    printer.SetTrafficSink(nullptr);
    const sim::PeripheralConfig::Logo stored = simulator.Config().peripherals.logo;
    // The driver's own success is not enough: the printer has to hold the same size and every byte
    // of the pattern, which is generated anew for the comparison.
    result.done = result.done && stored.widthBytes == widthBytes && stored.rows == rows &&
                  stored.bitmap == LogoBits(widthBytes, rows);
    return result;
}

} // namespace

CommandLineRow RunCommandLine(const ModelFloor& model, Exchanges exchanges, std::uint32_t bps, int runs) {
    CommandLineRow row;
    // Worked out before the simulator starts, so a row whose simulator fails still carries its
    // floor.
    row.floor = FloorOf(ExchangesOf(model, exchanges), bps);
    const SimulatorProcess simulator(model.model, bps);
    // An empty port means there is no simulator to talk to; the row goes back without runs.
    if (simulator.Port().isEmpty())
        return row;
    const QStringList arguments{QStringLiteral("--family"),
                                QString::number(model.family),
                                QStringLiteral("--port"),
                                simulator.Port(),
                                QStringLiteral("--speed"),
                                QString::number(bps),
                                QString::fromLatin1(ExchangesName(exchanges))};
    std::vector<ProcessRun> all;
    row.asTheTableSays = true;
    for (int attempt = 0; attempt < runs; ++attempt) {
        ProcessRun run = RunProcess(QStringLiteral(QUILLSET_CLI_PATH), arguments, CommandTimeoutMs, true);
        // Reads the output before the run is moved into the list on the next step; the order
        // matters.
        row.asTheTableSays = row.asTheTableSays && ShowsAsTheTableSays(model, exchanges, run.output);
        all.push_back(std::move(run));
    }
    row.runs = Summed(std::move(all));
    return row;
}

WindowRow RunGetInformation(const ModelFloor& model, std::uint32_t bps, int runs) {
    WindowRow row;
    row.floor = FloorOf(ExchangesOf(model, Exchanges::GetInformation), bps);
    const QTemporaryDir preferences;
    // Points user settings at an empty temporary folder, for QSettings objects created from here
    // on, so the operator's saved preferences neither shape the runs nor get changed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences.path());
    const MessageInterceptor previous = SetMessageInterceptor(
        [](const QString& text, MessageKind) { std::fprintf(stderr, "  message: %s\n", qPrintable(text)); });
    const SimulatorProcess simulator(model.model, bps);
    std::vector<double> walls;
    std::vector<double> cpus;
    row.done = !simulator.Port().isEmpty();
    row.asTheTableSays = row.done;
    // Stops at the first click that fails. Its times are still added to the lists, but done is
    // false and the row cannot meet its goal.
    for (int attempt = 0; row.done && attempt < runs; ++attempt) {
        const WindowRun run = ClickGetInformation(model, simulator.Port(), bps);
        row.done = run.done;
        row.asTheTableSays = row.asTheTableSays && run.asTheTableSays;
        walls.push_back(run.wallMs);
        cpus.push_back(run.cpuMs);
    }
    SetMessageInterceptor(previous);
    row.wallMs = SpreadOf(walls);
    row.cpuMs = SpreadOf(cpus);
    return row;
}

UploadResult RunLogoUpload(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps) {
    return UploadLogo(widthBytes, rows, bps, nullptr);
}

Floor LogoUploadFloor(std::size_t widthBytes, std::size_t rows, std::uint32_t bps) {
    const std::size_t bitmap = widthBytes * rows;
    // The header's own frame, then the bitmap's; each frame has its header and acknowledgement.
    const std::size_t frames = 1 + (bitmap + FrameDataMax - 1) / FrameDataMax;
    // For 72 x 227 that is 4 + 16344 + 17 x 8 = 16484 bytes.
    Floor floor{bps, 0, 0, LogoHeaderBytes + bitmap + frames * 2 * HeaderBytes};
    // Every frame is acknowledged before the next goes out: every byte crosses in turn.
    floor.ms = floor.WireMs();
    return floor;
}

TrafficViewResult RunLogoUploadInWindow(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps,
                                        bool viewOpen) {
    // The window's own wait hook: events are handled while the port waits, so the view's batches
    // are added and painted during the upload, not after it.
    const IdleHook previous = SetIdleHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    // Built in both cases but shown, and given the traffic, only when asked for.
    TTrafficWindow view;
    if (viewOpen) {
        view.show();
        Settle();
    }
    TrafficViewResult result;
    result.upload = UploadLogo(widthBytes, rows, bps, viewOpen ? &view.Model() : nullptr);
    // Takes in what still waits for its batch, so that the count covers the whole upload.
    view.Model().AddPending();
    result.rowsShown = view.Model().rowCount();
    // Put back so that later measurements do not run with this hook.
    SetIdleHook(previous);
    return result;
}

} // namespace quillset::bench
