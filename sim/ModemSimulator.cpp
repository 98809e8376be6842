#include "sim/ModemSimulator.h"

#include "link/Clock.h"
#include "sim/ModemDevice.h"
#include "sim/PtyThread.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <poll.h>
#include <utility>

namespace quillset::sim {

namespace {

constexpr std::size_t ReadChunkBytes = 4096;
// While this much waits for the host, the socket is not read: the modem keeps pace with the host.
constexpr std::size_t OutboxHighWater = 64 * 1024;
// A master that reports a hang-up while the slave is held open is not expected; if it happens,
// the thread looks again after this pause instead of spinning on the event.
constexpr Millis HangUpBackOffMs = 50;
// How long a caller waits for the thread to put its bytes into the pty, or to close it.
constexpr auto RequestGrace = std::chrono::milliseconds(2000);

} // namespace

struct ModemSimulator::Impl {
    explicit Impl(ModemConfig modemConfig) : config(std::move(modemConfig)) {}

    // Shared with the owner's threads: only under the mutex.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    ModemConfig config;
    ModemRecord record;
    std::optional<ModemDevice> device;
    std::string path;
    bool hangUpAsked = false;
    std::uint64_t ticketsAsked = 0; // requests whose bytes the device holds
    std::uint64_t ticketsSent = 0;  // requests whose bytes have gone into the pty

    // The thread's own while it runs; the owner's before Start and after Stop.
    PtyThread pty{mutex};
    PtyLine& line = pty.line;
    modemwire::Bytes outbox;
    std::uint64_t outboxTicket = 0;
    Millis masterQuietUntil = 0;

    void Prepare();
    void Run();
    void TakeOutput();
    void CloseLine();
    void WaitForEvents();
    void ReadLine();
    void WriteLine();
    bool PollMaster() const { return line.IsOpen() && NowMs() >= masterQuietUntil; }
    // Called with the mutex held: waits until the thread has written what the device holds now.
    void AwaitSent(std::unique_lock<std::mutex>& lock);
};

// Called with the mutex held, before the thread starts.
void ModemSimulator::Impl::Prepare() {
    device.emplace(config, record);
    path = line.Path();
    hangUpAsked = false;
    outbox.clear();
    masterQuietUntil = 0;
}

void ModemSimulator::Impl::Run() {
    for (;;) {
        {
            const std::lock_guard lock(mutex);
            if (pty.Stopping())
                return;
            if (hangUpAsked) {
                CloseLine();
                hangUpAsked = false;
                changed.notify_all();
            }
            TakeOutput();
        }
        WaitForEvents();
        WriteLine();
    }
}

// Called with the mutex held.
void ModemSimulator::Impl::TakeOutput() {
    const modemwire::Bytes bytes = device->TakeOutput();
    // Bytes for a line that has gone are lost with it.
    if (line.IsOpen())
        outbox.insert(outbox.end(), bytes.begin(), bytes.end());
    outboxTicket = ticketsAsked;
    // A request that gave the device nothing to send is done at once.
    if (outbox.empty() && ticketsSent < outboxTicket) {
        ticketsSent = outboxTicket;
        changed.notify_all();
    }
}

void ModemSimulator::Impl::WaitForEvents() {
    int relayHandle = -1;
    short relayEvents = 0;
    const bool roomForOutput = outbox.size() < OutboxHighWater;
    {
        const std::lock_guard lock(mutex);
        relayHandle = device->RelayHandle();
        relayEvents = device->RelayEvents(roomForOutput);
    }
    const short masterEvents = static_cast<short>(POLLIN | (outbox.empty() ? 0 : POLLOUT));
    std::array<pollfd, 3> fds{{{pty.wake.ReadEnd(), POLLIN, 0},
                               {PollMaster() ? line.Master() : -1, masterEvents, 0},
                               {relayEvents != 0 ? relayHandle : -1, relayEvents, 0}}};
    const int timeoutMs = line.IsOpen() && !PollMaster() ? static_cast<int>(HangUpBackOffMs) : -1;
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return;
    if (fds[0].revents != 0)
        pty.wake.Drain();
    if ((fds[1].revents & POLLIN) != 0)
        ReadLine();
    else if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        masterQuietUntil = NowMs() + HangUpBackOffMs;
    if (fds[2].revents != 0) {
        const std::lock_guard lock(mutex);
        device->OnRelayEvents(fds[2].revents, roomForOutput);
        TakeOutput();
        changed.notify_all();
    }
}

void ModemSimulator::Impl::ReadLine() {
    std::array<std::uint8_t, ReadChunkBytes> chunk{};
    const long got = line.Read(chunk.data(), chunk.size());
    if (got < 0) {
        masterQuietUntil = NowMs() + HangUpBackOffMs;
        return;
    }
    const std::lock_guard lock(mutex);
    device->Receive(modemwire::ByteView(chunk.data(), static_cast<std::size_t>(got)));
    if (device->HungUp())
        CloseLine();
    TakeOutput();
    changed.notify_all();
}

// Called with the mutex held. Whatever was on its way is lost with the line.
void ModemSimulator::Impl::CloseLine() {
    line.Close();
    outbox.clear();
}

void ModemSimulator::Impl::WriteLine() {
    if (line.IsOpen() && !outbox.empty()) {
        const long written = line.Write(outbox.data(), outbox.size());
        if (written < 0)
            outbox.clear();
        else
            outbox.erase(outbox.begin(), outbox.begin() + written);
    }
    if (!outbox.empty())
        return;
    const std::lock_guard lock(mutex);
    if (ticketsSent < outboxTicket) {
        ticketsSent = outboxTicket;
        changed.notify_all();
    }
}

void ModemSimulator::Impl::AwaitSent(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t ticket = ++ticketsAsked;
    pty.wake.Signal();
    changed.wait_for(lock, RequestGrace, [&] { return ticketsSent >= ticket || !pty.Running(); });
}

ModemSimulator::ModemSimulator(ModemConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

ModemSimulator::~ModemSimulator() {
    Stop();
}

bool ModemSimulator::Start() {
    Impl& impl = *impl_;
    return impl.pty.Start([&impl] { impl.Prepare(); }, [&impl] { impl.Run(); });
}

void ModemSimulator::Stop() {
    Impl& impl = *impl_;
    impl.pty.Stop([&impl] {
        impl.device.reset();
        impl.CloseLine();
        impl.changed.notify_all();
    });
}

std::string ModemSimulator::PortName() const {
    const std::string path = PortPath();
    constexpr std::string_view dev = "/dev/";
    return path.starts_with(dev) ? path.substr(dev.size()) : path;
}

std::string ModemSimulator::PortPath() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->path;
}

ModemConfig ModemSimulator::Config() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->config;
}

void ModemSimulator::Update(const std::function<void(ModemConfig&)>& change) {
    const std::lock_guard lock(impl_->mutex);
    change(impl_->config);
}

ModemRecord ModemSimulator::Record() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->record;
}

void ModemSimulator::ClearRecord() {
    const std::lock_guard lock(impl_->mutex);
    impl_->record = {};
}

ModemStatus ModemSimulator::Status() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->device ? impl_->device->Status() : ModemStatus{};
}

void ModemSimulator::SendUnsolicited(std::string_view text) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->pty.Running())
        return;
    impl_->device->SendUnsolicited(text);
    impl_->AwaitSent(lock);
}

void ModemSimulator::SendRaw(const std::vector<std::uint8_t>& bytes) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->pty.Running())
        return;
    impl_->device->SendRaw(bytes);
    impl_->AwaitSent(lock);
}

void ModemSimulator::SetRegistration(int status) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->pty.Running())
        return;
    impl_->device->SetRegistration(status);
    impl_->AwaitSent(lock);
}

void ModemSimulator::HangUp() {
    Impl& impl = *impl_;
    std::unique_lock lock(impl.mutex);
    if (!impl.pty.Running())
        return;
    impl.hangUpAsked = true;
    impl.pty.wake.Signal();
    impl.changed.wait_for(lock, RequestGrace, [&] { return !impl.hangUpAsked || !impl.pty.Running(); });
}

bool ModemSimulator::WaitFor(const std::function<bool(const ModemRecord&)>& predicate,
                             std::uint32_t timeoutMs) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return predicate(impl_->record); });
}

} // namespace quillset::sim
