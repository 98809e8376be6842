// A printer that refuses the frames of a logo for a while, as one does while it prints or writes
// its flash memory, still gets the whole logo: the upload has the time of an upload, not the
// second of an ordinary command.
#include "DevicePrinter.h"
#include "support/NamedCase.h"

#include <utility>

using namespace quillset;
using sim::Model;
using sim::PrinterConfig;

namespace {

// Each refusal costs the frame, the reopening of the channel and a pause: some 2 s in all, well
// past a command's second and well within an upload's 10 s.
constexpr int RefusedFrames = 12;

struct BusyStoreCase {
    std::string name;
    Model model;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class BusyDuringTheLogo : public DevicePrinter, public testing::WithParamInterface<BusyStoreCase> {};

Bytes Bitmap(std::size_t size) {
    Bytes bitmap(size);
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        bitmap[i] = static_cast<std::uint8_t>(i * 29 + 3);
    return bitmap;
}

} // namespace

TEST_P(BusyDuringTheLogo, TheLogoIsStoredWhole) {
    StartConnected(GetParam().model);
    const Bytes bitmap = Bitmap(48 * 100);
    // The header and the first frame go through; the printer refuses the frames after them.
    TDPrinter::TransferWatch watch;
    bool refusing = false;
    watch.progress = [&](std::size_t, std::size_t) {
        if (!std::exchange(refusing, true))
            simulator->Update([](PrinterConfig& config) { config.faults.errorReplies = RefusedFrames; });
    };

    EXPECT_TRUE(printer.StoreLogo(48, 100, bitmap, watch)) << StepFailureText(printer.LastFailure());
    const auto stored = simulator->Config().peripherals.logo;
    EXPECT_EQ(stored.widthBytes, 48);
    EXPECT_EQ(stored.rows, 100);
    EXPECT_TRUE(stored.bitmap == bitmap) << "the printer holds exactly the bitmap sent";
    EXPECT_EQ(simulator->Config().faults.errorReplies, 0) << "every refusal was used up";
}

INSTANTIATE_TEST_SUITE_P(Families, BusyDuringTheLogo,
                         testing::Values(BusyStoreCase{"Rt37", Model::RT37},
                                         BusyStoreCase{"Kvd730", Model::KVD730}),
                         CaseName());
