#pragma once

#include "FuzzLine.h"
#include "link/Clock.h"
#include "link/SerialDevice.h"

#include <cstddef>

namespace quillset::fuzz {

// The quiet line (FuzzLine.h) inside the process: the fuzz build's SerialDevice
// (SerialDevice_inprocess.cpp) reads and writes it instead of a port of the system, so a target
// costs no system call per byte, and no pseudo-terminal per connection. It keeps to what the
// pseudo-terminal does where the driver can see it: bytes come in the order they were put, each
// direction holds a bounded amount, a flush drops what the driver has not read, one opener holds
// the line at a time, and once the far end hangs up every read and write finds the device gone.
class InProcessLine final : public FuzzLine {
public:
    // About what a pseudo-terminal holds in each direction.
    static constexpr std::size_t Capacity = 4096;

    enum class Wait { Ready, TimedOut, Gone };

    InProcessLine();
    InProcessLine(const InProcessLine&) = delete;
    InProcessLine& operator=(const InProcessLine&) = delete;

    const std::string& Path() const override { return path_; }
    void SetFarEnd(FarEnd farEnd) override { farEnd_ = std::move(farEnd); }
    void Put(std::span<const std::uint8_t> bytes) override;
    void Take(Bytes& into) override;
    void HangUpWhenDone() override { hangUpWhenDone_ = true; }
    void Clear() override;
    // The far end hangs up once the clock has passed the time, as a printer switched off would,
    // whether or not it still listens.
    void HangUpAt(Millis time) { hangUpAt_ = time; }

    // The device's side. Open succeeds for the line's own name only, and while nobody holds it.
    PortError Attach(std::string_view name);
    void Detach() { attached_ = false; }
    // Gives the far end its turn; Ready when bytes wait for the driver, else Gone once the far end
    // has hung up, else the clock moves on past the deadline and the wait times out.
    Wait WaitForBytes(Millis deadline);
    // As WaitForBytes, for room to write.
    Wait WaitForRoom(Millis deadline);
    // What waits for the driver, up to length bytes; what the line takes of the driver's bytes.
    std::size_t Read(std::uint8_t* data, std::size_t length);
    std::size_t Write(const std::uint8_t* data, std::size_t length);
    void DropInput() { toDriver_.Clear(); }
    bool HungUp() const { return hungUp_; }

private:
    // Bytes in order, taken from the front without moving the rest.
    class Queue {
    public:
        std::size_t Size() const { return bytes_.size() - front_; }
        bool Empty() const { return Size() == 0; }
        void Append(const std::uint8_t* data, std::size_t length);
        // Moves up to length bytes from the front to data; returns the count.
        std::size_t TakeFront(std::uint8_t* data, std::size_t length);
        // Moves up to length bytes from the front to the end of the other queue.
        void MoveFront(Queue& to, std::size_t length);
        void MoveAll(Bytes& to);
        void Clear();

    private:
        Bytes bytes_;
        std::size_t front_ = 0;
    };

    bool FarEndListens();
    void HangUpOnTime();
    void Flush();
    Wait PassTo(Millis deadline);

    std::string path_ = "quillset-fuzz-line";
    FarEnd farEnd_;
    bool attached_ = false;
    bool hangUpWhenDone_ = false;
    bool hungUp_ = false;
    Millis hangUpAt_ = 0; // 0 for never
    Queue queued_;        // put but not yet on the line
    Queue toDriver_;      // on the line, for the driver
    Queue fromDriver_;    // from the driver, not yet taken
    PausesPassTime pauses_;
};

// The line that the fuzz build's SerialDevice opens.
InProcessLine& TheInProcessLine();

} // namespace quillset::fuzz
