// The quiet line inside the process.
#include "InProcessLine.h"

#include <algorithm>

namespace quillset::fuzz {

InProcessLine& TheInProcessLine() {
    static InProcessLine line;
    return line;
}

// Nothing on this line takes real time, so the clock need not either.
InProcessLine::InProcessLine() {
    StopRealTime();
}

FuzzLine& TheLine() {
    return TheInProcessLine();
}

void InProcessLine::Queue::Append(const std::uint8_t* data, std::size_t length) {
    bytes_.insert(bytes_.end(), data, data + length);
}

std::size_t InProcessLine::Queue::TakeFront(std::uint8_t* data, std::size_t length) {
    const std::size_t count = std::min(length, Size());
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(front_), count, data);
    front_ += count;
    if (Empty())
        Clear();
    return count;
}

void InProcessLine::Queue::MoveFront(Queue& to, std::size_t length) {
    const std::size_t count = std::min(length, Size());
    to.Append(bytes_.data() + front_, count);
    front_ += count;
    if (Empty())
        Clear();
}

void InProcessLine::Queue::MoveAll(Bytes& to) {
    to.insert(to.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(front_), bytes_.end());
    Clear();
}

// Keeps the storage, so that a line in use allocates no more once it has grown.
void InProcessLine::Queue::Clear() {
    bytes_.clear();
    front_ = 0;
}

void InProcessLine::Put(std::span<const std::uint8_t> bytes) {
    queued_.Append(bytes.data(), bytes.size());
    Flush();
}

void InProcessLine::Flush() {
    if (!hungUp_ && !queued_.Empty())
        queued_.MoveFront(toDriver_, Capacity - std::min(Capacity, toDriver_.Size()));
}

void InProcessLine::Take(Bytes& into) {
    fromDriver_.MoveAll(into);
}

// A line that was hung up is replaced by a new one, as unplugging and plugging in again would.
void InProcessLine::Clear() {
    queued_.Clear();
    toDriver_.Clear();
    fromDriver_.Clear();
    hangUpWhenDone_ = false;
    hungUp_ = false;
    hangUpAt_ = 0;
}

PortError InProcessLine::Attach(std::string_view name) {
    if (hungUp_ || PortPath(name) != PortPath(path_))
        return PortError::NotFound;
    if (attached_)
        return PortError::InUse;
    attached_ = true;
    return PortError::None;
}

bool InProcessLine::FarEndListens() {
    HangUpOnTime();
    return farEnd_ && farEnd_();
}

void InProcessLine::HangUpOnTime() {
    if (hangUpAt_ != 0 && NowMs() >= hangUpAt_)
        hungUp_ = true;
}

InProcessLine::Wait InProcessLine::WaitForBytes(Millis deadline) {
    const bool listening = FarEndListens();
    Flush();
    if (!toDriver_.Empty())
        return Wait::Ready;
    // A driver that waits for bytes on an empty line has read everything it was sent.
    if (!hungUp_ && hangUpWhenDone_ && !listening && queued_.Empty())
        hungUp_ = true;
    return hungUp_ ? Wait::Gone : PassTo(deadline);
}

InProcessLine::Wait InProcessLine::WaitForRoom(Millis deadline) {
    FarEndListens();
    Flush();
    if (hungUp_)
        return Wait::Gone;
    return fromDriver_.Size() < Capacity ? Wait::Ready : PassTo(deadline);
}

// A real wait ends a moment after its timeout; so a deadline that its caller compares with <= on
// the millisecond clock has passed as well, instead of being spun out.
InProcessLine::Wait InProcessLine::PassTo(Millis deadline) {
    const Millis left = MsLeft(deadline);
    if (left > 0)
        PassTime(left + 1);
    return Wait::TimedOut;
}

std::size_t InProcessLine::Read(std::uint8_t* data, std::size_t length) {
    return toDriver_.TakeFront(data, length);
}

std::size_t InProcessLine::Write(const std::uint8_t* data, std::size_t length) {
    const std::size_t count = std::min(length, Capacity - std::min(Capacity, fromDriver_.Size()));
    fromDriver_.Append(data, count);
    return count;
}

} // namespace quillset::fuzz
