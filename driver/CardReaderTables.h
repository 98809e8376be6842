#pragma once

#include "driver/EscPos.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillset {

// --- Magnetic stripe reader ------------------------------------------------------------------

constexpr std::uint8_t MagCardReadCode = '?'; // ESC ? n
constexpr std::uint8_t MagCardBaseRequest = 0x08;
// Newer firmware and the RT-37 answer in the extended form.
constexpr std::uint8_t MagCardExtendedRequest = 0x80;
constexpr std::uint16_t MagCardExtendedFirmware = 207;
// The RT-21 reads cards from this firmware on.
constexpr std::uint16_t MagCardRT21Firmware = 200;

constexpr std::array<std::uint8_t, 3> TrackRequestBits{0x01, 0x02, 0x04};
constexpr std::array<std::uint8_t, 3> TrackMarkers{0xF1, 0xF2, 0xF3};

// A lone NUL means that no card has been read yet; a card read is at least this long.
constexpr std::uint8_t MagNoCardYet = 0x00;
constexpr std::size_t MagReplyMinBytes = 5;
constexpr std::size_t MagReplyCapacity = 900;
constexpr std::uint16_t MagUnlimitedSeconds = 65535;
// The whole read may last the per-request wait and this much more.
constexpr std::uint32_t MagOverallGraceMs = 1000;
// How often a waiting read looks at its cancel check.
constexpr std::uint32_t MagCancelSliceMs = 100;
// Ends the reader's waiting state; it answers with one byte.
constexpr std::array<std::uint8_t, 1> MagReleaseCommand{0x00};

// --- Smart card reader -----------------------------------------------------------------------

constexpr std::uint8_t SmartCardPowerCode = 0x02;
constexpr std::uint8_t SmartCardSlotCode = 0x06;
constexpr std::uint8_t SmartCardResetCode = 0x10;
constexpr std::uint8_t SmartCardSlotCount = 2; // 0 main, 1 SAM
constexpr std::uint8_t SmartCardFailedBit = 0x01;
constexpr std::size_t SmartCardMaxData = 1024;
// Protocol number and answer to reset.
constexpr std::size_t SmartCardResetReplySize = 40;
constexpr std::uint32_t SmartCardDeadlineMs = 3000;
constexpr std::uint32_t SmartCardRetryPauseMs = 100;

// Requests of both readers open with command, parameter and a big-endian data length; their
// replies with a header of the same size.
constexpr std::size_t ReaderHeaderSize = 4;

// --- Universal reader ------------------------------------------------------------------------

constexpr std::array<std::uint8_t, 4> UrInfoRequest{0x01, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 6> UrLedRequest(std::uint8_t value) {
    return {0x02, 0x00, 0x00, 0x02, 0x0B, value};
}

constexpr std::uint8_t MifareCode = 0x39;
constexpr std::array<std::uint8_t, 6> MifarePowerOnRequest{MifareCode, 0x00, 0x00, 0x02, 0x00, 0x01};
constexpr std::array<std::uint8_t, 5> MifareConfigRequest{MifareCode, 0x00, 0x00, 0x01, 0x01};
constexpr std::array<std::uint8_t, 5> MifareRequestRequest{MifareCode, 0x00, 0x00, 0x01, 0x02};
constexpr std::array<std::uint8_t, 5> MifareAnticollisionRequest{MifareCode, 0x00, 0x00, 0x01, 0x03};
constexpr std::array<std::uint8_t, 9> MifareSelectRequest(std::uint32_t serial) {
    return {MifareCode,
            0x00,
            0x00,
            0x05,
            0x04,
            static_cast<std::uint8_t>(serial >> 24),
            static_cast<std::uint8_t>(serial >> 16),
            static_cast<std::uint8_t>(serial >> 8),
            static_cast<std::uint8_t>(serial)};
}

// Status, RQ1, RQ2; status and the serial number; status and one more byte.
constexpr std::size_t MifareRequestReplySize = 3;
constexpr std::size_t MifareAnticollisionReplySize = 5;
constexpr std::size_t MifareSelectReplySize = 2;

} // namespace quillset
