#include "sim/ModemSimulator.h"

#include "link/Clock.h"
#include "sim/ModemDevice.h"
#include "sim/PtyLine.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <utility>

namespace quillset::sim {

namespace {

constexpr std::size_t ReadChunkBytes = 4096;
// While this much waits for the host, the socket is not read: the modem keeps pace with the host.
constexpr std::size_t OutboxHighWater = 64 * 1024;
// A master that reports a hang-up while the slave is held open is not expected; if it happens,
// the thread looks again after this pause instead of spinning on the event.
constexpr Millis HangUpBackOffMs = 50;
// How long a caller waits for the thread to put its bytes into the pty.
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
    bool running = false;
    bool stopping = false;
    std::uint64_t ticketsAsked = 0; // requests whose bytes the device holds
    std::uint64_t ticketsSent = 0;  // requests whose bytes have gone into the pty

    // The thread's own while it runs; the owner's before Start and after Stop.
    PtyLine line;
    WakePipe wake;
    std::thread thread;
    modemwire::Bytes outbox;
    std::uint64_t outboxTicket = 0;
    Millis masterQuietUntil = 0;

    void Run();
    void TakeOutput();
    void WaitForEvents();
    void ReadLine();
    void WriteLine();
    bool PollMaster() const { return line.IsOpen() && NowMs() >= masterQuietUntil; }
    // Called with the mutex held: waits until the thread has written what the device holds now.
    void AwaitSent(std::unique_lock<std::mutex>& lock);
};

void ModemSimulator::Impl::Run() {
    for (;;) {
        {
            const std::lock_guard lock(mutex);
            if (stopping)
                return;
            TakeOutput();
        }
        WaitForEvents();
        WriteLine();
    }
}

// Called with the mutex held.
void ModemSimulator::Impl::TakeOutput() {
    const modemwire::Bytes bytes = device->TakeOutput();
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
    std::array<pollfd, 3> fds{{{wake.ReadEnd(), POLLIN, 0},
                               {PollMaster() ? line.Master() : -1, masterEvents, 0},
                               {relayEvents != 0 ? relayHandle : -1, relayEvents, 0}}};
    const int timeoutMs = line.IsOpen() && !PollMaster() ? static_cast<int>(HangUpBackOffMs) : -1;
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return;
    if (fds[0].revents != 0)
        wake.Drain();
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
    TakeOutput();
    changed.notify_all();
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
    wake.Signal();
    changed.wait_for(lock, RequestGrace, [&] { return ticketsSent >= ticket || !running; });
}

ModemSimulator::ModemSimulator(ModemConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

ModemSimulator::~ModemSimulator() {
    Stop();
}

bool ModemSimulator::Start() {
    Impl& impl = *impl_;
    if (impl.thread.joinable())
        return true;
    if (!impl.wake.Open() || !impl.line.Open())
        return false;
    {
        const std::lock_guard lock(impl.mutex);
        impl.device.emplace(impl.config, impl.record);
        impl.path = impl.line.Path();
        impl.running = true;
        impl.stopping = false;
    }
    impl.outbox.clear();
    impl.masterQuietUntil = 0;
    impl.thread = std::thread([&impl] { impl.Run(); });
    return true;
}

void ModemSimulator::Stop() {
    Impl& impl = *impl_;
    if (!impl.thread.joinable())
        return;
    {
        const std::lock_guard lock(impl.mutex);
        impl.stopping = true;
    }
    impl.wake.Signal();
    impl.thread.join();
    const std::lock_guard lock(impl.mutex);
    impl.running = false;
    impl.device.reset();
    impl.line.Close();
    impl.outbox.clear();
    impl.changed.notify_all();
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
    if (!impl_->running)
        return;
    impl_->device->SendUnsolicited(text);
    impl_->AwaitSent(lock);
}

void ModemSimulator::SendRaw(const std::vector<std::uint8_t>& bytes) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->running)
        return;
    impl_->device->SendRaw(bytes);
    impl_->AwaitSent(lock);
}

void ModemSimulator::SetRegistration(int status) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->running)
        return;
    impl_->device->SetRegistration(status);
    impl_->AwaitSent(lock);
}

bool ModemSimulator::WaitFor(const std::function<bool(const ModemRecord&)>& predicate,
                             std::uint32_t timeoutMs) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return predicate(impl_->record); });
}

} // namespace quillset::sim
