#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quillset::test {

// What is behind a serial line that has no printer on it.
enum class Noise {
    Silent,  // nothing at all
    Garbage, // a device that answers whatever it hears with bytes no printer sends
    Flood,   // one that never stops sending, as fast as the line carries (a scanner held down, a GPS)
    Trickle, // one that sends a byte every 10 ms, never letting the line go quiet for long
};

// "Silent", "Garbage", ...: for the names of test cases.
std::string NoiseName(Noise noise);

// A pseudo-terminal whose far end makes that noise, on a thread of its own, until destroyed. Its
// slave side stays open here too, so that a port opened and closed on it does not hang it up.
// The bytes it sends are none a printer's name is made of, so nothing can be taken for one.
class NoisyLine {
public:
    explicit NoisyLine(Noise noise);
    ~NoisyLine();
    NoisyLine(const NoisyLine&) = delete;
    NoisyLine& operator=(const NoisyLine&) = delete;

    bool Ok() const;
    // As a port is named: "pts/N".
    std::string PortName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quillset::test
