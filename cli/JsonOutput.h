#pragma once

#include "profile/JsonWriter.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quillset {
class Outcome;
}

namespace quillset::cli {

// The version of the --json answers' layout (docs/json.md): raised whenever a member changes its
// meaning or type, or goes away.
constexpr int JsonSchemaVersion = 1;

// An answer begun: schema_version and command.
JsonOut JsonAnswer(std::string_view command);

// The answer with its error member, the outcome's message or null, on out; the message on err
// too, and the exit status, as Finish gives them.
int FinishJson(JsonOut& answer, const Outcome& outcome, std::ostream& out, std::ostream& err);

// An answer that is only a failure: schema_version, command and error. The reason goes to err
// as well, as without --json.
int JsonFailure(std::string_view command, const std::string& reason, int status, std::ostream& out,
                std::ostream& err);

void WriteJson(const JsonOut& answer, std::ostream& out);

// Text as the printer keeps it, one byte a character.
JsonOut PrinterString(std::string_view bytes);
JsonOut OptionalPrinterString(const std::optional<std::string>& bytes);
JsonOut OptionalInteger(const std::optional<int>& value);

} // namespace quillset::cli
