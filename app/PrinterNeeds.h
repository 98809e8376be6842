#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace quillset {

class TDPrinter;

// A page shows what Get Information read from one printer, and its buttons write it back or test
// that printer's readers. The printer on the line when a button is pressed may be another one: a
// cable moved, another port chosen. Before anything is sent, the printer must be what the page is
// for: of the setup page's models, with the reader of the test page, offering the settings of the
// group. The needs come from the control pressed and every group and page that holds it.
//
// The first need the connected printer does not meet, in words for the status line ("Nothing
// sent: RT-21 Printer has no smart card reader"), or none when it meets them all.
std::optional<QString> UnmetNeed(const QWidget* control, const TDPrinter& printer);

} // namespace quillset
