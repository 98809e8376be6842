#pragma once

#include "SimulatedPrinter.h"

#include <functional>
#include <string>
#include <vector>

// The simulated printer with what the information, settings and tagged text tests ask of it.
class InformationPrinter : public SimulatedPrinter {
protected:
    // The next command that replies answers with these bytes instead of its own reply.
    void AnswerNextWith(const Bytes& reply) {
        simulator->Update([](quillset::sim::PrinterConfig& config) { config.faults.silentCommands = 1; });
        simulator->QueueReply(1, reply);
    }

    // The names of the commands the call made the printer decode. Round trips on both sides keep
    // out raw bytes of earlier calls and count those of this one that are still on their way.
    std::vector<std::string> CommandsOf(const std::function<void()>& call) {
        RoundTrip();
        simulator->ClearTranscript();
        call();
        RoundTrip();
        std::vector<std::string> names;
        for (const auto& command : simulator->Commands())
            names.push_back(command.name);
        EXPECT_FALSE(names.empty());
        if (!names.empty())
            names.pop_back();
        return names;
    }

    // Once the identification is back, the printer has decoded everything sent before it.
    void RoundTrip() {
        const std::array<std::uint8_t, 2> identify{0x1B, 0x5A};
        std::array<std::uint8_t, 32> block{};
        EXPECT_TRUE(printer.Send(identify));
        EXPECT_EQ(printer.Receive(block.data(), block.size()), 32);
    }

    // The bytes of the one command of that name the printer received last.
    Bytes LastCommand(const std::string& name) const {
        Bytes bytes;
        for (const auto& command : simulator->Commands())
            if (command.name == name)
                bytes = command.bytes;
        return bytes;
    }
};

using Names = std::vector<std::string>;

inline Bytes BytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes WithNul(std::string_view text) {
    Bytes bytes = BytesOf(text);
    bytes.push_back(0x00);
    return bytes;
}
