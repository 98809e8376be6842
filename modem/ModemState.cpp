#include "modem/ModemState.h"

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
