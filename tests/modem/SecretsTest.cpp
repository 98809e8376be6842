#include "ModemBench.h"
#include "modem/AtEngine.h"

using namespace quillset;
using namespace quillset::modem;
using namespace quillset::modem::test;

namespace {

// Distinct enough that their bytes appear nowhere else in the exchange.
constexpr std::string_view Pin = "4711";
constexpr std::string_view Puk = "86420975";
constexpr std::string_view BearerPassword = "Zq9Wv";
constexpr std::string_view FtpPassword = "Xk7Jp";

using SecretsTest = ModemBench;

} // namespace

TEST_F(SecretsTest, NeverReachTheTrace) {
    StartMultiplexed([](sim::ModemConfig& config) {
        config.sim = sim::SimCard::PukRequired;
        config.puk = Puk;
        config.password = BearerPassword;
        config.ftpPassword = FtpPassword;
    });
    const TraceCapture trace;
    ASSERT_EQ(CheckPin(Pin, Puk), 0);
    ASSERT_TRUE(RegisterNetwork(AnswerMs));
    ASSERT_TRUE(OpenBearer(AccessPointName, GprsUser, BearerPassword));
    // A short host keeps the password within the 50 bytes a trace line shows.
    ASSERT_TRUE(OpenFtp("h", TestServerPort, FtpUserName, FtpPassword));

    for (const std::string_view secret : {Pin, Puk, BearerPassword, FtpPassword})
        EXPECT_FALSE(trace.Shows(HexOf(secret))) << secret;
    EXPECT_TRUE(trace.Shows(HexOf("+CPIN=") + "**** 0D 0A "));
    EXPECT_TRUE(trace.Shows(HexOf("+WIPBR=2,6,1,\"") + "**** 22 0D 0A "));
    EXPECT_TRUE(trace.Shows(HexOf("\"Anonymous\",\"") + "**** 22 0D 0A "));
    // The checksum of a frame that carries a secret would give its sum away.
    EXPECT_EQ(std::count(trace.Lines().begin(), trace.Lines().end(), ">**** "), 3);
    // What the modem needs still reaches it.
    EXPECT_EQ(modem->Status().sim, sim::SimCard::Ready);
    EXPECT_TRUE(modem->Status().bearerUp);
    EXPECT_TRUE(modem->Status().ftpOpen);
}

// The SIM that asks for its PIN alone, as most do: the answer carries the PIN and nothing else.
TEST_F(SecretsTest, APinAskedForAloneNeverReachesTheTrace) {
    StartMultiplexed([](sim::ModemConfig& config) {
        config.sim = sim::SimCard::PinRequired;
        config.pin = Pin;
    });
    const TraceCapture trace;
    ASSERT_EQ(CheckPin(Pin, {}), 0);
    EXPECT_FALSE(trace.Shows(HexOf(Pin)));
    EXPECT_TRUE(trace.Shows(HexOf("+CPIN=") + "**** 0D 0A "));
    EXPECT_EQ(std::count(trace.Lines().begin(), trace.Lines().end(), ">**** "), 1);
    EXPECT_EQ(modem->Status().sim, sim::SimCard::Ready);
}
