#include "sim/PrinterSimulator.h"

#include "sim/LineSpeed.h"
#include "sim/LinkFrames.h"
#include "sim/PtyThread.h"
#include "sim/WireClock.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <mutex>
#include <poll.h>
#include <utility>

namespace quillset::sim {

namespace {

using Clock = WireClock::Clock;
using Time = WireClock::Time;

constexpr std::size_t ReadChunkBytes = 4096;
// A master that reports a hang-up while the slave is held open is not expected; if it happens,
// the thread looks again after this pause instead of spinning on the event.
constexpr Millis HangUpBackOffMs = 50;
// How long a caller waits for the thread to act on a request, beyond the wire time it needs.
constexpr auto RequestGrace = std::chrono::milliseconds(2000);

Time TimeOfMs(Millis ms) {
    const Millis now = NowMs();
    return Clock::now() + std::chrono::milliseconds(ms > now ? ms - now : 0);
}

// NowMs runs on the same clock.
Millis MsOf(Time time) {
    return static_cast<Millis>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// The earliest of the moments the thread must wake up at.
class Wakeup {
public:
    void At(Time time) {
        if (!earliest_ || time < *earliest_)
            earliest_ = time;
    }
    // For ppoll: none without a moment to wake at. Finer than poll's milliseconds, so a paced
    // byte leaves when it is due rather than up to a millisecond later.
    std::optional<timespec> PollTimeout() const {
        if (!earliest_)
            return std::nullopt;
        const auto left = std::max<Clock::duration>(Clock::duration::zero(), *earliest_ - Clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
        return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
    }

private:
    std::optional<Time> earliest_;
};

std::chrono::milliseconds WireTime(std::size_t bytes, std::uint32_t bps) {
    return std::chrono::milliseconds(bps == 0 ? 0 : static_cast<long>(bytes * 10'000 / bps));
}

// A printer that sends slowly: every byte leaves alone, a fixed gap after the one before. The
// bytes keep to a schedule of absolute times, so a late wake-up delays that one byte, not the
// rest of the reply behind it.
class ByteGap {
public:
    void SetGap(std::uint32_t ms) { gap_ = std::chrono::milliseconds(ms); }
    bool On() const { return gap_.count() > 0; }
    // The first byte of a burst leaves at once, or a gap after the last byte of the one before.
    void StartSending(Time now) { next_ = std::max(next_, now); }
    std::size_t Due(std::size_t waiting, Time now) const { return waiting > 0 && now >= next_ ? 1 : 0; }
    void Sent(std::size_t n) { next_ += gap_ * static_cast<long>(n); }
    Time NextDue() const { return next_; }

private:
    std::chrono::milliseconds gap_{0};
    Time next_{};
};

} // namespace

struct PrinterSimulator::Impl {
    // Bytes on their way to the printer, or the host's opening of the line between them.
    struct Inbound {
        Bytes bytes;
        Time due;
        bool connects = false;
    };

    explicit Impl(PrinterConfig config) { record.config = std::move(config); }

    // Shared with the owner's threads: only under the mutex.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    SimRecord record;
    std::optional<Link> link;
    std::string path;
    bool hangUpAsked = false;
    Bytes unasked;
    std::uint64_t unaskedAsked = 0; // tickets handed to SendUnasked callers
    std::uint64_t unaskedSent = 0;  // tickets whose bytes have left
    std::size_t connections = 0;

    // The thread's own while it runs; the owner's before Start and after Stop.
    PtyThread pty{mutex};
    PtyLine& line = pty.line;
    HostOpens opens;
    std::deque<Inbound> inbox;
    Bytes outbox;
    std::uint64_t outboxTicket = 0;
    WireClock rxWire;
    WireClock txWire;
    ByteGap byteGap;
    Millis masterQuietUntil = 0;
    std::optional<Millis> idleDeadline; // the link's, as of the last delivery
    std::optional<Time> heldUntil;      // the slow frame's: nothing leaves before it
    std::size_t dataFrames = 0;         // received since the start
    // The line's speeds as of the last look, for what the printer sends.
    std::uint32_t printerSpeed = 0;
    std::uint32_t hostSpeed = 0;
    bool followHost = false;

    void Prepare();
    void TakeUpStoredSpeed();
    void Run();
    bool TakeRequests();
    void TakePacing();
    std::uint32_t PrinterSpeed(std::uint32_t host) const { return followHost ? host : printerSpeed; }
    void WaitForEvents();
    void TakeOpens();
    std::size_t ReadLine();
    void Deliver();
    void HoldForSlowFrame(std::size_t transcriptBefore);
    void WriteLine();
    // How many of the waiting bytes may go now; when none may, the time to look again.
    std::size_t OutputDue(Time now) const;
    Time NextOutputDue() const;
    void OutputSent(std::size_t n);
    void AppendOutput(const Bytes& bytes);
    void CloseLine();
    bool PollMaster() const { return line.IsOpen() && NowMs() >= masterQuietUntil; }
};

void PrinterSimulator::Impl::Run() {
    while (TakeRequests()) {
        WaitForEvents();
        Deliver();
        WriteLine();
    }
}

// Called with the mutex held, before the thread starts.
void PrinterSimulator::Impl::Prepare() {
    record.state.linkMode = StartsInLinkMode(record.config);
    record.state.asleep = FamilyOf(record.config.model) == 0;
    link.emplace(record);
    path = line.Path();
    opens.Watch(path);
    connections = 0;
    // A line nobody has set up yet runs at the printer's speed, so bytes the printer sends before
    // a host comes reach it as they were sent.
    line.SetSpeed(record.config.speed);
    hangUpAsked = false;
    inbox.clear();
    outbox.clear();
    masterQuietUntil = 0;
    idleDeadline.reset();
    heldUntil.reset();
    dataFrames = 0;
}

bool PrinterSimulator::Impl::TakeRequests() {
    const std::lock_guard lock(mutex);
    if (pty.Stopping())
        return false;
    if (hangUpAsked) {
        CloseLine();
        hangUpAsked = false;
        changed.notify_all();
    }
    TakePacing();
    AppendOutput(std::exchange(unasked, {}));
    outboxTicket = unaskedAsked;
    return true;
}

// Called with the mutex held.
void PrinterSimulator::Impl::TakePacing() {
    hostSpeed = line.HostSpeed();
    printerSpeed = record.config.speed;
    followHost = record.config.followHostSpeed;
    rxWire.SetRate(PrinterSpeed(hostSpeed));
    txWire.SetRate(PrinterSpeed(hostSpeed));
    byteGap.SetGap(record.config.faults.replyByteGapMs);
}

void PrinterSimulator::Impl::WaitForEvents() {
    Wakeup wakeup;
    const Time now = Clock::now();
    short events = POLLIN;
    if (!inbox.empty())
        wakeup.At(inbox.front().due);
    if (!outbox.empty()) {
        if (OutputDue(now) > 0)
            events |= POLLOUT;
        else
            wakeup.At(NextOutputDue());
    }
    if (idleDeadline)
        wakeup.At(TimeOfMs(*idleDeadline));
    if (line.IsOpen() && !PollMaster())
        wakeup.At(TimeOfMs(masterQuietUntil));

    pollfd fds[3] = {{pty.wake.ReadEnd(), POLLIN, 0},
                     {PollMaster() ? line.Master() : -1, events, 0},
                     {opens.Handle(), POLLIN, 0}};
    const std::optional<timespec> timeout = wakeup.PollTimeout();
    if (ppoll(fds, 3, timeout ? &*timeout : nullptr, nullptr) <= 0)
        return;
    if (fds[0].revents != 0)
        pty.wake.Drain();
    if ((fds[2].revents & POLLIN) != 0)
        TakeOpens();
    if ((fds[1].revents & POLLIN) != 0)
        ReadLine();
    else if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        masterQuietUntil = NowMs() + HangUpBackOffMs;
}

// What the new connection does to the printer waits in the inbox behind the last one's bytes.
void PrinterSimulator::Impl::TakeOpens() {
    for (HostOpens::Change change = opens.Next(); change != HostOpens::Change::None; change = opens.Next()) {
        // What the host wrote is read as the write is reported, so that it is in the inbox
        // before a later close and open: the bytes belong to the connection they were sent in.
        if (change == HostOpens::Change::Wrote) {
            while (ReadLine() > 0) {
            }
            continue;
        }
        if (change == HostOpens::Change::Closed)
            continue;
        const std::lock_guard lock(mutex);
        TakePacing();
        inbox.push_back({{}, rxWire.Arrival(0, Clock::now()), true});
    }
}

std::size_t PrinterSimulator::Impl::ReadLine() {
    Bytes sent(ReadChunkBytes);
    const long got = line.Read(sent.data(), sent.size());
    if (got < 0) {
        masterQuietUntil = NowMs() + HangUpBackOffMs;
        return 0;
    }
    // The host's speed now, not as of the last look: it may have opened the line afresh.
    const std::uint32_t host = line.HostSpeed();
    const std::uint32_t speed = PrinterSpeed(host);
    rxWire.SetRate(speed);
    const Bytes chunk = AtReceiverSpeed(ByteView(sent).first(static_cast<std::size_t>(got)), host, speed);
    // What the pty holds at once crossed the wire byte after byte, so it reaches the printer in
    // batches as they arrive: a long frame keeps the printer's line busy all along, instead of
    // turning up whole when its last byte is in, after a silence its idle timers would take for
    // an abandoned frame.
    const std::size_t size = chunk.size();
    const std::size_t batch = rxWire.BatchBytes();
    const Time now = Clock::now();
    for (std::size_t at = 0; at < size; at += batch) {
        const std::size_t count = std::min(batch, size - at);
        inbox.push_back(
            {Bytes(chunk.begin() + static_cast<long>(at), chunk.begin() + static_cast<long>(at + count)),
             rxWire.Arrival(count, now)});
    }
    return static_cast<std::size_t>(got);
}

void PrinterSimulator::Impl::Deliver() {
    const std::lock_guard lock(mutex);
    const std::size_t before = record.transcript.size();
    const std::size_t connectionsBefore = connections;
    // A change of pace made just before the bytes that ask for a reply applies to that reply.
    TakePacing();
    while (!inbox.empty() && inbox.front().due <= Clock::now()) {
        const Inbound& next = inbox.front();
        if (next.connects) {
            link->Connected(MsOf(next.due));
            ++connections;
        } else {
            link->Receive(next.bytes, MsOf(next.due));
        }
        inbox.pop_front();
        if (record.state.nextSpeed)
            TakeUpStoredSpeed();
    }
    link->CheckIdle(NowMs());
    idleDeadline = link->IdleDeadline();
    HoldForSlowFrame(before);
    AppendOutput(link->TakeOutput());
    if (link->HungUp() && line.IsOpen())
        CloseLine();
    if (record.transcript.size() != before || connections != connectionsBefore)
        changed.notify_all();
}

// Called with the mutex held. A printer that has stored a new speed answers the command that
// stored it (its acknowledgement) at the speed the command came at, and runs at the new one from
// then on: bytes at the old speed are garbage to it, whoever the host is. A demonstration printer
// too stops following the host then, as a printer on a cable would.
void PrinterSimulator::Impl::TakeUpStoredSpeed() {
    AppendOutput(link->TakeOutput());
    record.config.speed = *std::exchange(record.state.nextSpeed, std::nullopt);
    record.config.followHostSpeed = false;
    TakePacing();
}

void PrinterSimulator::Impl::WriteLine() {
    if (line.IsOpen() && !outbox.empty()) {
        const std::size_t due = OutputDue(Clock::now());
        const long written = due > 0 ? line.Write(outbox.data(), due) : 0;
        if (written < 0) {
            outbox.clear();
        } else {
            OutputSent(static_cast<std::size_t>(written));
            outbox.erase(outbox.begin(), outbox.begin() + written);
        }
    }
    if (outbox.empty()) {
        const std::lock_guard lock(mutex);
        if (unaskedSent < outboxTicket) {
            unaskedSent = outboxTicket;
            changed.notify_all();
        }
    }
}

// A byte gap, when set, rules the output instead of the wire speed.
std::size_t PrinterSimulator::Impl::OutputDue(Time now) const {
    if (heldUntil && now < *heldUntil)
        return 0;
    return byteGap.On() ? byteGap.Due(outbox.size(), now) : txWire.Due(outbox.size(), now);
}

Time PrinterSimulator::Impl::NextOutputDue() const {
    const Time due = byteGap.On() ? byteGap.NextDue() : txWire.NextDue(outbox.size());
    return heldUntil ? std::max(due, *heldUntil) : due;
}

void PrinterSimulator::Impl::OutputSent(std::size_t n) {
    if (byteGap.On())
        byteGap.Sent(n);
    else
        txWire.Sent(n);
}

// Called with the mutex held.
void PrinterSimulator::Impl::HoldForSlowFrame(std::size_t transcriptBefore) {
    const Faults& faults = record.config.faults;
    for (std::size_t i = transcriptBefore; i < record.transcript.size(); ++i)
        if (record.transcript[i].kind == FrameKind::Data && ++dataFrames == faults.slowFrame)
            heldUntil = Clock::now() + std::chrono::milliseconds(faults.slowFrameMs);
}

// What leaves the printer is what the host's port makes of it at the host's speed.
void PrinterSimulator::Impl::AppendOutput(const Bytes& bytes) {
    if (bytes.empty() || !line.IsOpen())
        return;
    const Bytes received = AtReceiverSpeed(bytes, PrinterSpeed(hostSpeed), hostSpeed);
    if (received.empty())
        return;
    if (outbox.empty()) {
        txWire.StartSending(Clock::now());
        byteGap.StartSending(Clock::now());
    }
    outbox.insert(outbox.end(), received.begin(), received.end());
}

// Called with the mutex held. Whatever was on its way is lost with the line.
void PrinterSimulator::Impl::CloseLine() {
    line.Close();
    inbox.clear();
    outbox.clear();
    unaskedSent = unaskedAsked;
}

PrinterSimulator::PrinterSimulator(PrinterConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

PrinterSimulator::~PrinterSimulator() {
    Stop();
}

bool PrinterSimulator::Start() {
    Impl& impl = *impl_;
    return impl.pty.Start([&impl] { impl.Prepare(); }, [&impl] { impl.Run(); });
}

void PrinterSimulator::Stop() {
    Impl& impl = *impl_;
    impl.pty.Stop([&impl] {
        impl.CloseLine();
        impl.opens.Close();
        impl.changed.notify_all();
    });
}

double PrinterSimulator::CpuSeconds() const {
    return impl_->pty.CpuSeconds();
}

std::string PrinterSimulator::PortName() const {
    const std::string path = PortPath();
    constexpr std::string_view dev = "/dev/";
    return path.starts_with(dev) ? path.substr(dev.size()) : path;
}

std::size_t PrinterSimulator::Connections() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

bool PrinterSimulator::WaitForConnections(std::size_t count, std::uint32_t timeoutMs) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->connections >= count; });
}

std::string PrinterSimulator::PortPath() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->path;
}

PrinterConfig PrinterSimulator::Config() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->record.config;
}

void PrinterSimulator::Update(const std::function<void(PrinterConfig&)>& change) {
    const std::lock_guard lock(impl_->mutex);
    change(impl_->record.config);
}

std::vector<Received> PrinterSimulator::Transcript() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->record.transcript;
}

std::vector<Command> PrinterSimulator::Commands() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->record.commands;
}

PrinterState PrinterSimulator::State() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->record.state;
}

std::vector<PaperLine> PrinterSimulator::Paper() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->record.paper;
}

void PrinterSimulator::ClearTranscript() {
    const std::lock_guard lock(impl_->mutex);
    impl_->record.transcript.clear();
    impl_->record.commands.clear();
}

void PrinterSimulator::QueueReply(std::uint8_t channel, const std::vector<std::uint8_t>& bytes) {
    Impl& impl = *impl_;
    const std::lock_guard lock(impl.mutex);
    if (!impl.pty.Running() || bytes.empty())
        return;
    impl.link->Reply(channel, bytes);
    // In raw mode the reply waits in the link's output for the thread to write it.
    impl.pty.wake.Signal();
}

void PrinterSimulator::SendUnasked(const std::vector<std::uint8_t>& bytes) {
    Impl& impl = *impl_;
    std::unique_lock lock(impl.mutex);
    if (!impl.pty.Running() || bytes.empty())
        return;
    impl.unasked.insert(impl.unasked.end(), bytes.begin(), bytes.end());
    const std::uint64_t ticket = ++impl.unaskedAsked;
    const auto deadline =
        Clock::now() + RequestGrace + WireTime(impl.unasked.size(), impl.record.config.speed);
    impl.pty.wake.Signal();
    impl.changed.wait_until(lock, deadline,
                            [&] { return impl.unaskedSent >= ticket || !impl.pty.Running(); });
}

void PrinterSimulator::HangUp() {
    Impl& impl = *impl_;
    std::unique_lock lock(impl.mutex);
    if (!impl.pty.Running())
        return;
    impl.hangUpAsked = true;
    impl.pty.wake.Signal();
    impl.changed.wait_for(lock, RequestGrace, [&] { return !impl.hangUpAsked || !impl.pty.Running(); });
}

bool PrinterSimulator::WaitFor(const std::function<bool(const std::vector<Received>&)>& predicate,
                               std::uint32_t timeoutMs) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return predicate(impl_->record.transcript); });
}

std::vector<std::uint8_t> PayloadOf(const std::vector<Received>& transcript, FrameKind kind,
                                    std::uint8_t channel) {
    std::vector<std::uint8_t> bytes;
    for (const Received& received : transcript)
        if (received.kind == kind && received.channel == channel)
            bytes.insert(bytes.end(), received.bytes.begin(), received.bytes.end());
    return bytes;
}

} // namespace quillset::sim
