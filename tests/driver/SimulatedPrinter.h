#pragma once

#include "driver/TDPrinter.h"
#include "sim/PrinterSimulator.h"
#include "support/SimulatorStart.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A TDPrinter on the real serial port code, talking to the printer simulator through a
// pseudo-terminal.
class SimulatedPrinter : public testing::Test {
protected:
    void Start(quillset::sim::Model model, const quillset::test::ConfigChange& change = {}) {
        family = static_cast<std::uint8_t>(quillset::sim::FamilyOf(model));
        simulator = quillset::test::StartSimulator(model, change);
        ASSERT_TRUE(simulator) << "no pseudo-terminal for the printer simulator";
    }

    // At the printer's own speed, as an operator who knows the printer connects.
    bool Connect() { return Connect(simulator->Config().speed); }
    bool Connect(std::uint32_t speed) { return printer.Connect(family, simulator->PortName(), speed); }

    void StartConnected(quillset::sim::Model model, const quillset::test::ConfigChange& change = {}) {
        Start(model, change);
        ASSERT_TRUE(Connect());
        simulator->ClearTranscript();
    }

    std::vector<quillset::sim::Received> Frames(quillset::sim::FrameKind kind,
                                                std::uint8_t channel = 1) const {
        std::vector<quillset::sim::Received> frames;
        for (const auto& entry : simulator->Transcript())
            if (entry.kind == kind && entry.channel == channel)
                frames.push_back(entry);
        return frames;
    }

    // Everything the printer's own command stream received, framed or raw.
    static Bytes StreamOf(const std::vector<quillset::sim::Received>& transcript) {
        Bytes stream;
        for (const auto& entry : transcript)
            if (entry.kind == quillset::sim::FrameKind::Raw ||
                (entry.kind == quillset::sim::FrameKind::Data && entry.channel == 1))
                stream.insert(stream.end(), entry.bytes.begin(), entry.bytes.end());
        return stream;
    }
    Bytes PrinterStream() const { return StreamOf(simulator->Transcript()); }

    // Raw sends are not acknowledged, so their bytes may still be on the line when the call
    // returns; this waits until the printer has them.
    bool WaitForStream(const std::function<bool(const Bytes&)>& predicate,
                       std::uint32_t timeoutMs = 1000) const {
        return simulator->WaitFor([&](const auto& transcript) { return predicate(StreamOf(transcript)); },
                                  timeoutMs);
    }

    std::unique_ptr<quillset::sim::PrinterSimulator> simulator;
    quillset::TDPrinter printer;
    std::uint8_t family = 0;
};
