#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The texts the driver sends to the modem and looks for in its replies. Commands are given
// without the "AT" prefix and the line end that the command engine adds.
namespace quillset::modem::commands {

// Reply markers.
constexpr std::array<std::string_view, 2> ErrorReports = {"+CME ERROR", "+CMS ERROR"};
constexpr std::size_t ErrorReportPrefixLength = std::string_view("+CME ERROR").size();
constexpr std::string_view Error = "ERROR";
constexpr std::string_view Ok = "OK";
constexpr std::string_view Connect = "CONNECT";
constexpr std::string_view RestartIndication = "+WIND";
constexpr std::string_view RegistrationIndication = "+CREG";
// The error the modem reports when the remote end closed the socket.
constexpr int SocketClosedError = 843;

// The numbers the modem reports in "+CME ERROR: n" that an operator meets in a test, in words.
// Those about the test server name it when the caller knows it.
struct ReportedError {
    int code;
    std::string_view words;
    bool aboutServer = false;
};
constexpr auto ReportedErrors = std::to_array<ReportedError>({
    {3, "the modem does not allow the command now"},
    {11, "the SIM card asks for its PIN"},
    {12, "the SIM card asks for its PUK"},
    {16, "the SIM card refused the PIN"},
    {830, "the GPRS bearer is not up"},
    {840, "the socket is open already"},
    {842, "the server refused the connection", true},
    {SocketClosedError, "the server closed the connection", true},
    {847, "the access point refused the user name or password"},
    {880, "the FTP server refused the login", true},
    {881, "the FTP server has no such file"},
});

// Commands whose name begins like one of these end at their first information line.
constexpr std::array<std::string_view, 3> FirstLineCommands = {"+CPIN", "D", "+CGDATA"};

// SIM.
constexpr std::string_view PinQuery = "+CPIN?";
constexpr std::string_view PinAnswer = "+CPIN=";
constexpr std::string_view SimReady = "READY";
constexpr std::array<std::string_view, 2> PinRequests = {"SIM PIN", "SIM PIN2"};
constexpr std::array<std::string_view, 2> PukRequests = {"SIM PUK", "SIM PUK2"};

// Initialisation: written raw, before the modem talks in frames.
constexpr std::array<std::string_view, 3> MultiplexingSwitch = {"ATE0\r\n", "AT+WMUX=0\r\n", "AT+WMUX=1\r\n"};
constexpr std::string_view Probe = "";
constexpr std::string_view NumericErrors = "+CMEE=1";

// Network registration. The stripped reply to the query is "<mode>,<status>"; status 1 is
// registered on the home network.
constexpr std::string_view RegistrationReports = "+CREG=1";
constexpr std::string_view AutomaticOperator = "+COPS=0";
constexpr std::string_view RegistrationQuery = "+CREG?";
constexpr std::size_t RegistrationStatusIndex = 2;
constexpr char Registered = '1';

// GPRS bearer.
constexpr std::array<std::string_view, 3> BearerPreparation = {"+WIPCFG=3", "+WIPCFG=1", "+WIPBR=1,6"};
constexpr std::string_view SetAccessPointName = "+WIPBR=2,6,11,";
constexpr std::string_view SetUserName = "+WIPBR=2,6,0,";
constexpr std::string_view SetPassword = "+WIPBR=2,6,1,";
constexpr std::string_view StartBearer = "+WIPBR=4,6,0";
constexpr std::array<std::string_view, 3> BearerShutdown = {"+WIPBR=0,5", "+WIPBR=0,6", "+WIPCFG=0"};

// Sockets. Every socket command names socket 1.
constexpr int Socket = 1;
constexpr std::string_view CreateTcpClient = "+WIPCREATE=2,";
constexpr std::string_view TcpDataMode = "+WIPDATA=2,";
constexpr std::string_view CloseTcpSocket = "+WIPCLOSE=2,";
constexpr std::string_view CreateFtpSession = "+WIPCREATE=4,";
constexpr std::string_view CloseFtpSession = "+WIPCLOSE=4,";
constexpr std::string_view FetchFile = "+WIPFILE=4,";
// The modem opens the data channel with "\r\nCONNECT\r\n" before the first socket byte.
constexpr std::size_t DataChannelGreetingBytes = 11;

} // namespace quillset::modem::commands
