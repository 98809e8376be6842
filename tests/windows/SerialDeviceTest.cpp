// The Windows serial device, Tserial and port discovery against a COM port of the Wine prefix,
// which is a pseudo-terminal served by a Linux-built printer simulator.
#include "link/SerialDevice.h"

#include "WinePorts.h"
#include "link/Clock.h"
#include "link/Enumerate.h"
#include "link/Tserial.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <windows.h>

namespace quillset::test {

namespace {

HANDLE Win32Handle(const SerialDevice& device) {
    return reinterpret_cast<HANDLE>(device.Handle());
}

} // namespace

TEST(SerialDevice, OpenSetsEightBitsNoParityOneStopBitWithoutFlowControlAtTheSpeed) {
    SerialDevice device;
    ASSERT_TRUE(device.Open(LinkTestPort().port, 57600)) << PortErrorText(device.LastError());
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    ASSERT_TRUE(GetCommState(Win32Handle(device), &dcb));
    EXPECT_EQ(dcb.BaudRate, 57600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    // Not asserted: DTR disabled and DSR sensitivity off. Wine reads fDtrControl back from the
    // modem lines, which a pseudo-terminal does not have, and keeps no DSR sensitivity of its own,
    // so what comes back is the same whatever was set.
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.Handle(), -1);
}

TEST(SerialDevice, PortsReadTimeoutsAreThePrintersOrReturnAtOnceForTheModem) {
    struct Case {
        ReadTimeouts timeouts;
        DWORD interval, multiplier, constant;
    };
    for (const Case& given : {Case{PrinterReadTimeouts, 10, 1, 100}, Case{ReturnAtOnce, MAXDWORD, 0, 0}}) {
        SerialDevice device;
        ASSERT_TRUE(device.Open(LinkTestPort().port, 115200, given.timeouts))
            << PortErrorText(device.LastError());
        COMMTIMEOUTS timeouts{};
        ASSERT_TRUE(GetCommTimeouts(Win32Handle(device), &timeouts));
        EXPECT_EQ(timeouts.ReadIntervalTimeout, given.interval);
        EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, given.multiplier);
        EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, given.constant);
    }
}

// A slow line's port waits longer between bytes and for each byte, and a speed change takes the
// timeouts of the new speed with it.
TEST(SerialDevice, APrinterPortsTimeoutsFollowItsSpeed) {
    const auto expectTimeouts = [](const Tserial& port, std::uint32_t speed) {
        const ReadTimeouts wanted = PrinterReadTimeoutsAt(speed);
        COMMTIMEOUTS timeouts{};
        ASSERT_TRUE(GetCommTimeouts(reinterpret_cast<HANDLE>(port.Handle()), &timeouts));
        EXPECT_EQ(timeouts.ReadIntervalTimeout, wanted.intervalMs) << speed;
        EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, wanted.perByteMs) << speed;
        EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, wanted.constantMs) << speed;
    };
    Tserial port;
    ASSERT_TRUE(port.Open(LinkTestPort().port, 1200)) << PortErrorText(port.LastError());
    expectTimeouts(port, 1200);
    ASSERT_TRUE(port.ChangeSpeed(115200));
    expectTimeouts(port, 115200);
}

TEST(SerialDevice, APortThatDoesNotExistIsNotFound) {
    SerialDevice device;
    EXPECT_FALSE(device.Open("COM99", 115200));
    EXPECT_EQ(device.LastError(), PortError::NotFound);
    EXPECT_FALSE(device.Open("", 115200));
    EXPECT_EQ(device.LastError(), PortError::NotFound);
    EXPECT_FALSE(device.IsOpen());
}

// What the operator is told for the errors an open meets on Windows: a port another program holds
// answers "access denied".
TEST(SerialDevice, OpenErrorsMapToAReasonTheOperatorCanActOn) {
    EXPECT_EQ(PortErrorFromWin32(ERROR_FILE_NOT_FOUND), PortError::NotFound);
    EXPECT_EQ(PortErrorFromWin32(ERROR_ACCESS_DENIED), PortError::InUse);
    EXPECT_EQ(PortErrorFromWin32(ERROR_SHARING_VIOLATION), PortError::InUse);
    EXPECT_EQ(PortErrorFromWin32(ERROR_INVALID_FUNCTION), PortError::NotASerialPort);
    EXPECT_EQ(PortErrorFromWin32(ERROR_DEVICE_NOT_CONNECTED), PortError::Gone);
    EXPECT_EQ(PortErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY), PortError::Other);
}

TEST(SerialDevice, ReopeningClosesTheOldHandleFirst) {
    Tserial port;
    ASSERT_TRUE(port.Open(LinkTestPort().port, 115200));
    // On Windows an exclusive open beside the old handle would fail.
    ASSERT_TRUE(port.Open(LinkTestPort().port, 115200)) << PortErrorText(port.LastError());
    EXPECT_EQ(port.PortSpeed(), 115200u);
}

// Not asserted: that a port held open is refused to a second open (Wine opens a pseudo-terminal
// a second time whatever the share mode, where Windows refuses a COM port), and an adapter
// unplugged under an open handle (the simulator runs in a process of its own that the test
// cannot unplug).

TEST(SerialDevice, ClosedPortWritesMinusOneAndReadsNothing) {
    Tserial port;
    const std::uint8_t byte = 0x1B;
    EXPECT_EQ(port.Write(&byte, 1, 10), -1);
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(port.Read(buffer, sizeof(buffer), 10), 0);
    EXPECT_EQ(port.ReadByte(10), -1);
}

// A printer that says nothing: one system read of n bytes ends after 100 ms + n ms, which the
// port's own timeouts give, not sooner and not much later.
class ReadTimeout : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReadTimeout, EndsAfterAHundredMillisecondsAndOnePerByte) {
    Tserial port;
    ASSERT_TRUE(port.Open(LinkTestPort().port, LinkTestPort().speed)) << PortErrorText(port.LastError());
    std::vector<std::uint8_t> buffer(GetParam());
    const Millis start = NowMs();
    EXPECT_EQ(port.Read(buffer.data(), buffer.size(), 0), 0);
    const Millis elapsed = NowMs() - start;
    const Millis expected = Tserial::ReadTotalConstantMs + Tserial::ReadTotalPerByteMs * GetParam();
    EXPECT_GE(elapsed + 2, expected);
    EXPECT_LE(elapsed, expected + 80);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReadTimeout, ::testing::Values(1, 4, 32, 400));

TEST(PortDiscovery, ListsTheMappedComPortsInNumericOrder) {
    const std::vector<std::string> listed = ListSerialPorts();
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), PortNameLess));
    std::vector<std::string> expected;
    for (const WinePort& port : WinePorts())
        expected.push_back(port.port);
    SortPortNames(expected);
    // Wine may define further COM ports of its own; the mapped ones must all be there, COM10
    // after COM9.
    std::vector<std::string> mapped;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(mapped), [&](const std::string& name) {
        return std::find(expected.begin(), expected.end(), name) != expected.end();
    });
    EXPECT_EQ(mapped, expected);
}

TEST(PortDiscovery, FriendlyNamesAreKeptByComPortName) {
    for (const auto& [port, name] : SerialPortFriendlyNames()) {
        EXPECT_TRUE(IsComPortName(port)) << port;
        EXPECT_FALSE(name.empty()) << port;
    }
}

TEST(Clock, NowMsFollowsTheSleepsAndNeverGoesBack) {
    const Millis start = NowMs();
    PlainSleepMs(50);
    const Millis slept = NowMs() - start;
    EXPECT_GE(slept, 49u);
    EXPECT_LT(slept, 250u);
    Millis last = NowMs();
    for (int i = 0; i < 1000; ++i) {
        const Millis now = NowMs();
        ASSERT_GE(now, last);
        last = now;
    }
}

} // namespace quillset::test
