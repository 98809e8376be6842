/*
 * Keeps the driver's single shared state and records failures in it.
 */
#include "modem/ModemState.h"

#include "modem/AtEngine.h"

#include <utility>

namespace quillset::modem {

ModemState& State() {
    static ModemState state;
    return state;
}

void ResetModemState() {
    State() = ModemState{};
}

bool Fails(int code) {
    State().lastError = code;
    // Drops the command named by an earlier timeout; FailsUnanswered must therefore set its own
    // after this call.
    State().unanswered.reset();
    return false;
}

bool FailsUnanswered(std::string command) {
    Fails(ModemError::Timeout);
    State().unanswered = std::move(command);
    return false;
}

void MarkModemLost() {
    ModemState& state = State();
    state.notReady = true;
    state.registered = false;
    state.socketOpen = false;
    state.ftpOpen = false;
}

} // namespace quillset::modem
