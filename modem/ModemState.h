#pragma once

#include "modem/Frames.h"

#include <optional>
#include <string>

namespace quillset::modem {

// What the driver knows of the one modem it talks to. The frame receiver, the command engine
// and the GPRS operations all write it; nothing outside modem/ sees it except through the
// queries of those layers.
struct ModemState {
    ReceiveBuffer receiveBuffer;
    bool socketOpen = false;
    bool ftpOpen = false;
    // Set when the modem restarted or a frame broke off: every command fails with -5 until the
    // modem is initialised again.
    bool notReady = false;
    bool registered = false;
    int lastError = 0;
    // The number of the last "+CME ERROR" or "+CMS ERROR" that arrived while nothing was asked:
    // a wait for the data channel ends on it, since the data will not come.
    int reportedError = 0;
    // The operator stopped the test: every wait ends and every command fails at once, the
    // clean-up's too, until the next test begins.
    bool stopAsked = false;
    // The command that got no answer when LastError says the time ran out: "+WIPBR", "+CREG?",
    // "" for the bare "AT".
    std::optional<std::string> unanswered;
};

ModemState& State();
void ResetModemState();

// A broken frame or a vanished port: the modem has to be initialised again, and nothing it had
// open or registered can be trusted.
void MarkModemLost();

// Keeps the code as LastError and gives false, for the many operations that end that way.
bool Fails(int code);
// LastError ModemError::Timeout, naming the command that got no answer, and false.
bool FailsUnanswered(std::string command);

} // namespace quillset::modem
