#pragma once

#include "modem/AtEngine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillset::modem {

// Switches the modem into multiplexing mode and checks its SIM.
SimState::Code InitModem();

// Polls the registration until the modem reports status 1 (home network) or the time is up
// (LastError ModemError::Timeout). Status 5, roaming, does not count.
bool RegisterNetwork(std::uint32_t timeoutMs);

// Opens the GPRS bearer with these credentials; an empty text sends an empty argument. Texts
// with a double quote or a control character are refused before anything is sent (LastError
// ModemError::UnsafeText).
bool OpenBearer(std::string_view accessPointName, std::string_view userName, std::string_view password);
void CloseBearer();

// Opens a TCP client socket to host:port and puts it in data mode within the timeout.
bool OpenTcp(std::string_view host, std::uint16_t port, std::uint32_t timeoutMs);
void CloseTcp();
// Sends the bytes on the socket, in as many DATA frames as they need after escaping. The count,
// ModemError::NotOpen when the socket is not open, ModemError::Timeout when a frame could not be
// sent.
int SendTcp(std::span<const std::uint8_t> bytes);
// Takes up to buffer.size() received bytes, waiting for them until the timeout. The count, or
// ModemError::NotOpen when the socket is closed and nothing is left to read. An error the modem
// reports in the wait ends it at once, its number kept as LastError.
int ReadTcp(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs);

// Needs registration (LastError ModemError::NotRegistered otherwise).
bool OpenFtp(std::string_view host, std::uint16_t port, std::string_view userName, std::string_view password);
void CloseFtp();

// A downloaded file grows as needed up to this size; beyond it the download is cut.
constexpr std::size_t FtpFileMaxBytes = 1024 * 1024;

struct FtpDownload {
    std::vector<std::uint8_t> bytes;
    bool cut = false; // more arrived than FtpFileMaxBytes
};

// Downloads the file over the open FTP connection: everything the data channel delivers within
// timeoutMs after the transfer starts, whether or not the server ends it sooner. Nothing when the
// modem reports an error (a file the server does not have: 881), with its number as LastError.
std::optional<FtpDownload> FtpGetFile(std::string_view remotePath, std::uint32_t timeoutMs);

bool SocketOpen();
bool FtpOpen();

// Closes the modem port and forgets everything the driver knew of the modem.
void ResetModem();

} // namespace quillset::modem
