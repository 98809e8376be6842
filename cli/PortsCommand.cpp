// ports: the serial ports the window lists, with what the system knows of each.
#include "cli/PortsCommand.h"

#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "driver/PrinterText.h"

#include <cstdio>

namespace quillset::cli {

namespace {

using Kind = SerialPortDetails::Kind;

// Unknown has no name of its own and gives an empty string, which PortJson turns into a JSON null.
std::string_view KindName(Kind kind) {
    switch (kind) {
    case Kind::Usb:
        return "usb";
    case Kind::Bluetooth:
        return "bluetooth";
    case Kind::Infrared:
        return "infrared";
    case Kind::Other:
        return "other";
    case Kind::Unknown:
        break;
    }
    return "";
}

// Four lowercase hex digits with leading zeros, the usual way to write a USB id: 0x403 gives
// "0403". Five bytes are enough, since a 16-bit value needs at most four digits and the terminator
// takes the fifth.
std::string UsbId(std::uint16_t id) {
    char text[5];
    std::snprintf(text, sizeof(text), "%04x", static_cast<unsigned>(id));
    return text;
}

// "ttyUSB0: USB 0403:6001, FTDI, FT232R USB UART, serial A50285BI, driver ftdi_sio"
std::string PortLine(const SerialPortDetails& port) {
    // The parts are gathered first and joined at the end, so that no branch has to know whether
    // something stands before it.
    std::vector<std::string> parts;
    // A part the system did not report is left out together with its label, so a missing serial
    // number leaves no bare "serial " behind.
    const auto add = [&parts](const std::optional<std::string>& part, std::string_view label = {}) {
        if (part)
            parts.push_back(std::string(label) + *part);
    };
    switch (port.kind) {
    case Kind::Usb:
        // The ids are shown only as a pair; with one of them missing the part is just "USB".
        parts.push_back("USB" + (port.usbVendorId && port.usbProductId
                                     ? " " + UsbId(*port.usbVendorId) + ":" + UsbId(*port.usbProductId)
                                     : std::string()));
        break;
    case Kind::Bluetooth:
        // Address and channel are independent of each other: a port with a channel but no address
        // gives "Bluetooth channel 1".
        parts.push_back("Bluetooth" + (port.bluetoothAddress ? " " + *port.bluetoothAddress : std::string()) +
                        (port.bluetoothChannel ? " channel " + std::to_string(*port.bluetoothChannel) : ""));
        break;
    case Kind::Infrared:
        parts.push_back("infrared");
        break;
    // Nothing is added for these, so the line goes straight from the name to the description, or
    // is the bare name when nothing else is known.
    case Kind::Other:
    case Kind::Unknown:
        break;
    }
    add(port.description);
    add(port.manufacturer);
    add(port.product);
    add(port.serialNumber, "serial ");
    add(port.driver, "driver ");
    std::string line = PrintablePortName(port.name);
    // The first part follows a colon and the later ones a comma; with no parts the loop does not
    // run and no colon is left hanging.
    for (std::size_t i = 0; i < parts.size(); ++i)
        line += (i == 0 ? ": " : ", ") + parts[i];
    return line;
}

JsonOut OptionalString(const std::optional<std::string>& text) {
    return text ? JsonOut::String(*text) : JsonOut::Null();
}

// The id is a plain number here, not the hex text of the listing: 0x0403 is written as 1027.
JsonOut OptionalId(const std::optional<std::uint16_t>& id) {
    return id ? JsonOut::Integer(*id) : JsonOut::Null();
}

// Every key is set for every port, with null for what is not known, so a reader of the JSON need
// not test whether a key exists.
JsonOut PortJson(const SerialPortDetails& port) {
    const std::string_view kind = KindName(port.kind);
    JsonOut entry = JsonOut::Object();
    entry.Set("name", JsonOut::String(PrintablePortName(port.name)))
        .Set("kind", kind.empty() ? JsonOut::Null() : JsonOut::String(kind))
        .Set("description", OptionalString(port.description))
        .Set("driver", OptionalString(port.driver))
        .Set("usb_vendor_id", OptionalId(port.usbVendorId))
        .Set("usb_product_id", OptionalId(port.usbProductId))
        .Set("manufacturer", OptionalString(port.manufacturer))
        .Set("product", OptionalString(port.product))
        .Set("serial_number", OptionalString(port.serialNumber))
        .Set("bluetooth_address", OptionalString(port.bluetoothAddress))
        .Set("bluetooth_channel", OptionalInteger(port.bluetoothChannel));
    return entry;
}

} // namespace

void ShowPorts(const std::vector<SerialPortDetails>& ports, std::ostream& out) {
    // With an empty list this sentence is the whole output, as the loop below has nothing to do.
    if (ports.empty())
        out << "No serial ports found\n";
    for (const SerialPortDetails& port : ports)
        out << PortLine(port) << "\n";
}

void ShowPortsJson(const std::vector<SerialPortDetails>& ports, std::ostream& out) {
    // An empty port list leaves an empty array here, and the error stays null, so finding no ports
    // is not reported as an error.
    JsonOut list = JsonOut::Array();
    for (const SerialPortDetails& port : ports)
        list.Append(PortJson(port));
    JsonOut answer = JsonAnswer("ports");
    answer.Set("ports", std::move(list)).Set("error", JsonOut::Null());
    WriteJson(answer, out);
}

// An empty list is a fact, not a failure.
int PortsCommand(const Arguments&, std::ostream& out, std::ostream&) {
    ShowPorts(DescribeSerialPorts(), out);
    return ExitOk;
}

int PortsJsonCommand(const Arguments&, std::ostream& out, std::ostream&) {
    ShowPortsJson(DescribeSerialPorts(), out);
    return ExitOk;
}

} // namespace quillset::cli
