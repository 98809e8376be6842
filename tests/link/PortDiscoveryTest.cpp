#include "link/Enumerate.h"
#include "link/PortAccess.h"
#include "link/SerialDevice.h"

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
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
    EXPECT_FALSE(PortNameLess("ttyS10", "ttyS9"));
    EXPECT_TRUE(PortNameLess("rfcomm0", "ttyUSB0"));
    EXPECT_TRUE(PortNameLess("ttyacm0", "ttyUSB0"));
    EXPECT_FALSE(PortNameLess("ttyUSB0", "TTYUSB0"));
    EXPECT_FALSE(PortNameLess("TTYUSB0", "ttyUSB0"));
}

// A made-up sysfs tree: real serial devices have a device link, and serial-core slots without
// a UART report type 0.
class SysfsTree : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quillset-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "class" / "tty");
        fs::create_directories(root / "dev");
        fs::create_directories(root / "devices" / "usb");
    }
    void TearDown() override { fs::remove_all(root); }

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
    std::ofstream(root / "dev" / "rfcomm0");
    std::ofstream(root / "dev" / "ttyUSB0");
    EXPECT_EQ(List(), (Names{"ttyS0", "ttyS10", "rfcomm0", "ttyACM0", "ttyUSB0"}));
}

TEST_F(SysfsTree, NoSerialPortGivesAnEmptyList) {
    AddTty("tty0", false);
    EXPECT_TRUE(List().empty());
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
    ASSERT_EQ(chown(port.c_str(), static_cast<uid_t>(-1), gid), 0);
    const group* named = getgrgid(gid);
    ASSERT_NE(named, nullptr);
    const std::string name = named->gr_name;
    const std::string text = PermissionDeniedText(port.string());
    if (name == "root")
        EXPECT_EQ(text, PortErrorText(PortError::PermissionDenied));
    else
        EXPECT_NE(text.find("belongs to the group " + name + "; add your user to it (sudo usermod -aG " +
                            name + " $USER)"),
                  std::string::npos)
            << text;
    std::filesystem::remove(port);
    EXPECT_EQ(PermissionDeniedText(port.string()), PortErrorText(PortError::PermissionDenied));
}

TEST(PortPaths, BareNamesAreRelativeToDevAndAbsolutePathsStay) {
    EXPECT_EQ(PortPath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(PortPath("pts/3"), "/dev/pts/3");
    EXPECT_EQ(PortPath("/tmp/printer"), "/tmp/printer");
}
