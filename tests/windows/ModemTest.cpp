// The modem driver over the Windows serial device, against the Linux-built modem simulator behind
// a COM port of the Wine prefix, opened by its number as "\\.\COMn".
#include "WinePorts.h"
#include "link/Clock.h"
#include "modem/AtEngine.h"
#include "modem/Gprs.h"
#include "modem/ModemPort.h"
#include "modem/ModemSettings.h"

#include <gtest/gtest.h>

namespace quillset::test {

using namespace quillset::modem;

constexpr std::uint32_t AnswerMs = 2000;

class Modem : public ::testing::Test {
protected:
    void SetUp() override {
        ResetModem();
        ASSERT_TRUE(OpenModemPort(ModemPortNumber(), ModemSpeed)) << PortErrorText(ModemPortError());
    }
    void TearDown() override { ResetModem(); }
};

TEST_F(Modem, AnswersTheAtExchangeOfItsInitialisationAndRegistration) {
    EXPECT_EQ(InitModem(), SimState::Ready) << ModemErrorText(LastError());
    EXPECT_TRUE(RunCommand("+CMEE=1", nullptr, AnswerMs)) << ModemErrorText(LastError());
    EXPECT_TRUE(RegisterNetwork(AnswerMs)) << ModemErrorText(LastError());
    EXPECT_TRUE(ModemRegistered());
}

// The port returns at once from every read, so the driver's own loop waits: a read that gets
// nothing ends at its deadline and the wire time of what it asked, not at once and not later.
TEST_F(Modem, AReadThatGetsNothingWaitsOutItsDeadline) {
    DrainModem(500);
    std::uint8_t byte = 0;
    const Millis start = NowMs();
    EXPECT_EQ(ReadModemPort({&byte, 1}, 150), 0);
    const Millis elapsed = NowMs() - start;
    EXPECT_GE(elapsed, 150u);
    EXPECT_LE(elapsed, 150u + 80u);
}

} // namespace quillset::test
