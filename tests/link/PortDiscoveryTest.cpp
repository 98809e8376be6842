/*
 * Checks port listing, order, error texts and port details against inputs made here: name lists,
 * folder trees shaped like sysfs and a scratch port file. One fixture builds its small tree afresh
 * for each test; the other builds a larger one once, for a parameterized suite that only reads it.
 * The expected details come from small builder functions that set just the fields a port should
 * have, so a field left at its default is part of the expectation too. Scratch names carry the
 * process id, which keeps runs side by side apart.
 */
#include "link/Enumerate.h"
#include "link/PortAccess.h"
#include "link/SerialDevice.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillset;
namespace fs = std::filesystem;

using Names = std::vector<std::string>;

struct ComCase {
    Names reported;
    Names listed;
};

class ComPortSelection : public testing::TestWithParam<ComCase> {};

TEST_P(ComPortSelection, KeepsComNamesInNumericOrder) {
    EXPECT_EQ(SelectComPorts(GetParam().reported), GetParam().listed);
}

// A name counts only as capital COM followed by digits and nothing else, so com10, COM1: and a
// bare COM drop out. The numbers decide the order, where text order would put COM10 before COM2,
// and a name reported twice stays twice.
INSTANTIATE_TEST_SUITE_P(DeviceNameLists, ComPortSelection,
                         testing::Values(ComCase{{"COM3", "COM10", "COM1", "LPT1", "COMPORT", "COM", "COM2"},
                                                 {"COM1", "COM2", "COM3", "COM10"}},
                                         ComCase{{"com10", "COM1:", "COMPORT1", "COM12", "AUX"}, {"COM12"}},
                                         ComCase{{"COM4", "COM4", "COM1"}, {"COM1", "COM4", "COM4"}},
                                         ComCase{{"COM11", "COM9", "COM100", "COM2"},
                                                 {"COM2", "COM9", "COM11", "COM100"}},
                                         ComCase{{}, {}}, ComCase{{"LPT1", "NUL"}, {}}));

TEST(PortNameOrder, ShorterFirstThenCaseInsensitive) {
    EXPECT_TRUE(PortNameLess("ttyS1", "ttyS10"));
    // Length is compared before the letters: ttyS10 has six characters and ttyS9 five, so ttyS9
    // comes first.
    EXPECT_FALSE(PortNameLess("ttyS10", "ttyS9"));
    EXPECT_TRUE(PortNameLess("rfcomm0", "ttyUSB0"));
    // Both have seven characters, and a comes before U only when case is ignored; by byte value
    // the capital would win.
    EXPECT_TRUE(PortNameLess("ttyacm0", "ttyUSB0"));
    EXPECT_FALSE(PortNameLess("ttyUSB0", "TTYUSB0"));
    // Names that differ only in case are equivalent, so neither is less than the other, as a sort
    // needs.
    EXPECT_FALSE(PortNameLess("TTYUSB0", "ttyUSB0"));
}

// A made-up sysfs tree: real serial devices have a device link, and serial-core slots without
// a UART report type 0.
class SysfsTree : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quillset-sysfs-" + std::to_string(::getpid()));
        // A run that died may have left a folder under the same process id, and creating a link
        // that already exists would throw.
        fs::remove_all(root);
        fs::create_directories(root / "class" / "tty");
        fs::create_directories(root / "dev");
        fs::create_directories(root / "devices" / "usb");
    }
    void TearDown() override { fs::remove_all(root); }

    // Without a uartType no type file is written, which must not keep a port off the list. All
    // entries may link to the same device folder, since these tests vary only whether the link is
    // there.
    void AddTty(const std::string& name, bool hasDevice, const char* uartType = nullptr) {
        const fs::path entry = root / "class" / "tty" / name;
        fs::create_directories(entry);
        if (hasDevice)
            fs::create_directory_symlink(root / "devices" / "usb", entry / "device");
        if (uartType)
            std::ofstream(entry / "type") << uartType << "\n";
    }
    Names List() const {
        return ListSerialPortsUnder((root / "class" / "tty").string(), (root / "dev").string());
    }

    fs::path root;
};

TEST_F(SysfsTree, ListsDeviceBackedTtysAndBoundRfcommPortsInOrder) {
    AddTty("tty1", false);
    AddTty("console", false);
    AddTty("ttyUSB0", true);
    AddTty("ttyS10", true, "4");
    AddTty("ttyS0", true, "4");
    AddTty("ttyS1", true, "0");
    AddTty("ttyACM0", true);
    // rfcomm0 has no entry under class/tty, so only its node in dev can bring it into the list.
    std::ofstream(root / "dev" / "rfcomm0");
    // ttyUSB0 now stands in both folders and must still be listed once.
    std::ofstream(root / "dev" / "ttyUSB0");
    // ttyS1 is gone for its type 0. The rest go by length: five characters, six, then the three
    // names of seven in alphabetical order.
    EXPECT_EQ(List(), (Names{"ttyS0", "ttyS10", "rfcomm0", "ttyACM0", "ttyUSB0"}));
}

TEST_F(SysfsTree, NoSerialPortGivesAnEmptyList) {
    AddTty("tty0", false);
    EXPECT_TRUE(List().empty());
    // Folders that do not exist count as empty ones, not as an error.
    EXPECT_TRUE(ListSerialPortsUnder((root / "missing").string(), (root / "missing").string()).empty());
}

TEST(PortErrors, ErrnoMapsToAReasonTheOperatorCanActOn) {
    EXPECT_EQ(PortErrorFromErrno(ENOENT), PortError::NotFound);
    EXPECT_EQ(PortErrorFromErrno(ENXIO), PortError::NotFound);
    EXPECT_EQ(PortErrorFromErrno(EACCES), PortError::PermissionDenied);
    EXPECT_EQ(PortErrorFromErrno(EBUSY), PortError::InUse);
    EXPECT_EQ(PortErrorFromErrno(ENOTTY), PortError::NotASerialPort);
    EXPECT_EQ(PortErrorFromErrno(EIO), PortError::Gone);
    EXPECT_NE(PortErrorText(PortError::PermissionDenied).find("dialout"), std::string::npos);
    EXPECT_NE(PortErrorText(PortError::InUse), PortErrorText(PortError::NotFound));
}

// The group is read off the device, not assumed: a port owned by another group than dialout
// names that group and the command for it.
TEST(PortErrors, PermissionDeniedNamesTheGroupThatOwnsThePort) {
    const std::filesystem::path port =
        std::filesystem::temp_directory_path() / ("quillset-port-access-" + std::to_string(getpid()));
    std::ofstream(port).put('\0');
    // Root may give the file any group; anyone else one of their own.
    const group* owner = getgrnam("dialout");
    const gid_t gid = geteuid() == 0 && owner ? owner->gr_gid : getegid();
    // A uid of -1 leaves the owner as it is. Changing only the group, to one the user belongs to,
    // needs no root rights.
    ASSERT_EQ(chown(port.c_str(), static_cast<uid_t>(-1), gid), 0);
    const group* named = getgrgid(gid);
    ASSERT_NE(named, nullptr);
    // The name is copied because getgrgid may return static storage, which a later group lookup
    // can overwrite.
    const std::string name = named->gr_name;
    const std::string text = PermissionDeniedText(port.string());
    // A port of the root group gets the general text, with no advice to join that group.
    if (name == "root")
        EXPECT_EQ(text, PortErrorText(PortError::PermissionDenied));
    else
        EXPECT_NE(text.find("belongs to the group " + name + "; add your user to it (sudo usermod -aG " +
                            name + " $USER)"),
                  std::string::npos)
            << text;
    std::filesystem::remove(port);
    // With the file gone there is no group to read, so the general text comes back.
    EXPECT_EQ(PermissionDeniedText(port.string()), PortErrorText(PortError::PermissionDenied));
}

TEST(PortPaths, BareNamesAreRelativeToDevAndAbsolutePathsStay) {
    EXPECT_EQ(PortPath("ttyUSB0"), "/dev/ttyUSB0");
    // Only a leading slash makes a path absolute; one further on still leaves the name relative to
    // /dev.
    EXPECT_EQ(PortPath("pts/3"), "/dev/pts/3");
    EXPECT_EQ(PortPath("/tmp/printer"), "/tmp/printer");
}

namespace {

using Kind = SerialPortDetails::Kind;

// A made-up sysfs with the shapes the kernel gives: a USB-serial adapter and a USB modem-class
// port under their USB devices, a built-in port on the platform bus, bound rfcomm ports with
// their attributes, and ports whose files are garbage or not files at all.
class SysfsDetails : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("quillset-sysfs-details-" + std::to_string(::getpid()));
        fs::remove_all(root);
        const fs::path usb = root / "devices" / "pci0000:00" / "usb1";
        // The USB device above all the adapters has ids of its own, and no expected result holds
        // them: a port whose own device has unusable ids must not take these instead.
        Attributes(usb, {{"idVendor", "1d6b\n"}, {"idProduct", "0002\n"}});
        Tty("ttyUSB0", usb / "1-1" / "1-1:1.0" / "ttyUSB0", "ftdi_sio");
        Attributes(usb / "1-1", {{"idVendor", "0403\n"},
                                 {"idProduct", "6001\n"},
                                 {"manufacturer", "FTDI\n"},
                                 {"product", "FT232R USB UART\n"},
                                 {"serial", "A50285BI\n"}});
        // This device link ends at the interface folder, one level higher than that of ttyUSB0, so
        // the USB device has to be found from either depth.
        Tty("ttyACM0", usb / "1-2" / "1-2:1.0", "cdc_acm");
        Attributes(usb / "1-2",
                   {{"idVendor", "2341\n"}, {"idProduct", "0043\n"}, {"product", "Ger\xC3\xA4t\n"}});
        Tty("ttyS0", root / "devices" / "platform" / "serial8250", "serial8250");
        Attributes(root / "class" / "tty" / "rfcomm0",
                   {{"address", "aa:bb:cc:dd:ee:0f\n"}, {"channel", "3\n"}});
        // Five address bytes instead of six, and a channel above RFCOMM's highest, 30: both are
        // left out, yet the port stays a Bluetooth one.
        Attributes(root / "class" / "tty" / "rfcomm2",
                   {{"address", "aa:bb:cc:dd:ee\n"}, {"channel", "31\n"}});
        // Garbage: ids of the wrong length or not hexadecimal, texts a terminal would act on or
        // that are not UTF-8, a folder where a file belongs, a FIFO that would block a read, and a
        // driver that is a file rather than a link.
        const fs::path bad = usb / "1-3";
        Attributes(bad, {{"idVendor", "zzzz\n"},
                         {"idProduct", "60011\n"},
                         {"manufacturer", "Evil\x1B[2J\n"},
                         {"product", "\xFF\xFE\n"}});
        fs::create_directories(bad / "serial");
        fs::create_directories(bad / "1-3:1.0");
        std::ofstream(bad / "1-3:1.0" / "driver") << "not a link\n";
        // No driver is passed, as the link would collide with the driver file just written.
        Tty("ttyUSB1", bad / "1-3:1.0", nullptr);
        const fs::path fifo = usb / "1-4";
        fs::create_directories(fifo / "1-4:1.0");
        // Opening a FIFO to read waits for a writer, so a reader that did not check the file's
        // type would hang here.
        ASSERT_EQ(::mkfifo((fifo / "idVendor").c_str(), 0600), 0);
        Attributes(fifo, {{"idProduct", "\n"}});
        Tty("ttyUSB2", fifo / "1-4:1.0", "pl2303");
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    // The texts bring their own final newline, as sysfs files do; the expected values have none,
    // so the reader has to strip it.
    static void Attributes(const fs::path& folder,
                           std::initializer_list<std::pair<const char*, const char*>> files) {
        fs::create_directories(folder);
        for (const auto& [name, text] : files)
            std::ofstream(folder / name, std::ios::binary) << text;
    }
    // The driver's name stands in no file: it is the last part of the path that the device's
    // driver link points to. A null driver leaves the link out.
    static void Tty(const std::string& name, const fs::path& device, const char* driver) {
        const fs::path entry = root / "class" / "tty" / name;
        fs::create_directories(entry);
        fs::create_directories(device);
        fs::create_directory_symlink(device, entry / "device");
        if (driver) {
            fs::create_directories(root / "bus" / "drivers" / driver);
            fs::create_directory_symlink(root / "bus" / "drivers" / driver, device / "driver");
        }
    }

    // Static because SetUpTestSuite runs before any test object exists.
    static fs::path root;
};

fs::path SysfsDetails::root;

SerialPortDetails Details(std::string name, Kind kind) {
    SerialPortDetails details;
    details.name = std::move(name);
    details.kind = kind;
    return details;
}

// The ids are numbers here but hexadecimal text in the tree: "0403" has to be read as 0x0403, not
// as decimal 403.
SerialPortDetails Usb(std::string name, std::string driver, std::uint16_t vendor, std::uint16_t product) {
    SerialPortDetails details = Details(std::move(name), Kind::Usb);
    details.driver = std::move(driver);
    details.usbVendorId = vendor;
    details.usbProductId = product;
    return details;
}

struct DetailsCase {
    std::string port;
    SerialPortDetails expected;
};

// GoogleTest finds this by argument lookup and names the port in a failure, instead of dumping the
// struct's bytes.
void PrintTo(const DetailsCase& c, std::ostream* out) {
    *out << c.port;
}

// SysfsDetails is a testing::Test already, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SysfsPortDetails : public SysfsDetails, public testing::WithParamInterface<DetailsCase> {};

TEST_P(SysfsPortDetails, ReadsWhatTheKernelTellsAndLeavesOutWhatMakesNoSense) {
    EXPECT_EQ(SerialPortDetailsUnder(root.string(), GetParam().port), GetParam().expected);
}

DetailsCase Adapter() {
    SerialPortDetails details = Usb("ttyUSB0", "ftdi_sio", 0x0403, 0x6001);
    details.manufacturer = "FTDI";
    details.product = "FT232R USB UART";
    details.serialNumber = "A50285BI";
    return {"ttyUSB0", details};
}

// The product's UTF-8 letter must come through unchanged, and the manufacturer and serial number,
// which have no files, stay at their defaults.
DetailsCase ModemClass() {
    SerialPortDetails details = Usb("ttyACM0", "cdc_acm", 0x2341, 0x0043);
    details.product = "Ger\xC3\xA4t";
    return {"ttyACM0", details};
}

DetailsCase Builtin() {
    SerialPortDetails details = Details("ttyS0", Kind::Other);
    details.driver = "serial8250";
    return {"ttyS0", details};
}

// The address is written in small letters in the tree and expected in capitals.
DetailsCase Bound() {
    SerialPortDetails details = Details("rfcomm0", Kind::Bluetooth);
    details.bluetoothAddress = "AA:BB:CC:DD:EE:0F";
    details.bluetoothChannel = 3;
    return {"rfcomm0", details};
}

// Neither id can be used, one being a FIFO and the other blank, but the kind and the driver are
// still told.
DetailsCase Fifo() {
    SerialPortDetails details = Details("ttyUSB2", Kind::Usb);
    details.driver = "pl2303";
    return {"ttyUSB2", details};
}

// rfcomm1 and ircomm0 have no entry in the tree, so their kind comes from the name alone, while
// ttyS7 stays unknown. The names with dots would lead out of class/tty and must yield nothing but
// themselves.
INSTANTIATE_TEST_SUITE_P(Ports, SysfsPortDetails,
                         testing::Values(Adapter(), ModemClass(), Builtin(), Bound(), Fifo(),
                                         DetailsCase{"rfcomm1", Details("rfcomm1", Kind::Bluetooth)},
                                         DetailsCase{"rfcomm2", Details("rfcomm2", Kind::Bluetooth)},
                                         DetailsCase{"ircomm0", Details("ircomm0", Kind::Infrared)},
                                         DetailsCase{"ttyUSB1", Details("ttyUSB1", Kind::Usb)},
                                         DetailsCase{"ttyS7", Details("ttyS7", Kind::Unknown)},
                                         DetailsCase{"../ttyUSB0", Details("../ttyUSB0", Kind::Unknown)},
                                         DetailsCase{"..", Details("..", Kind::Unknown)}),
                         [](const testing::TestParamInfo<DetailsCase>& row) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. The index keeps them apart whatever the replacement
                             // makes equal: ".." in row 11 becomes "___11".
                             std::string name;
                             for (const char c : row.param.port)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name + "_" + std::to_string(row.index);
                         });

// The details follow the port list, name for name, whatever the list holds.
TEST(PortDetails, DescribeEveryListedPortInTheListsOrder) {
    const PortListHook previous = SetPortListHook([] { return Names{"ttyS99", "rfcomm99"}; });
    const std::vector<SerialPortDetails> described = DescribeSerialPorts();
    // The earlier hook goes back before the ASSERT, which leaves the test at once when it fails
    // and would otherwise keep the made-up list in place for later tests.
    SetPortListHook(previous);
    ASSERT_EQ(described.size(), 2u);
    EXPECT_EQ(described[0].name, "ttyS99");
    EXPECT_EQ(described[1].name, "rfcomm99");
    EXPECT_EQ(described[1].kind, Kind::Bluetooth);
}

} // namespace
