#pragma once

#include "SimulatedPrinter.h"

#include <algorithm>
#include <string>
#include <vector>

// Table cases name their test.
struct CaseName {
    template <typename Param> std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return info.param.name;
    }
};

// The simulated printer with what the reader, barcode and logo tests ask of it.
class DevicePrinter : public SimulatedPrinter {
protected:
    // Raw sends are not acknowledged, so the connect's last block may still be on the line when
    // it returns; it has to be in before the transcript is cleared.
    void StartConnected(quillset::sim::Model model, const quillset::test::ConfigChange& change = {}) {
        Start(model, change);
        ASSERT_TRUE(Connect());
        const Bytes lastOfConnect{0x1D, 0x68, static_cast<std::uint8_t>(printer.State.BarcodeHeight)};
        ASSERT_TRUE(WaitForStream([&](const Bytes& stream) {
            return stream.size() >= lastOfConnect.size() &&
                   std::equal(lastOfConnect.rbegin(), lastOfConnect.rend(), stream.rbegin());
        }));
        simulator->ClearTranscript();
    }

    std::vector<quillset::sim::Command> CommandsNamed(const std::string& name) const {
        return quillset::test::CommandsNamed(*simulator, name);
    }

    std::vector<quillset::sim::PaperLine> PaperOf(quillset::sim::PaperKind kind) const {
        std::vector<quillset::sim::PaperLine> found;
        for (const auto& line : simulator->Paper())
            if (line.kind == kind)
                found.push_back(line);
        return found;
    }

    // A refused operation sent nothing if a marker sent now is the first and only thing the
    // printer gets, on any channel.
    void ExpectNothingWasSent() {
        const Bytes marker{0x1B, 0x61, 0x00}; // ESC a 0
        ASSERT_TRUE(printer.Send(marker.data(), marker.size()));
        ASSERT_TRUE(WaitForStream([&](const Bytes& stream) { return stream.size() >= marker.size(); }));
        EXPECT_EQ(PrinterStream(), marker);
        for (const auto& entry : simulator->Transcript())
            EXPECT_TRUE(entry.kind == quillset::sim::FrameKind::Raw ||
                        (entry.kind == quillset::sim::FrameKind::Data && entry.channel == 1))
                << "a frame on channel " << int(entry.channel);
    }

    static std::string Text(const quillset::TDPrinter::TrackBuffer& track) { return track.data(); }
};
