#include "cli/JsonOutput.h"

#include "cli/Commands.h"
#include "driver/Outcome.h"
#include "profile/Json.h"

namespace quillset::cli {

JsonOut JsonAnswer(std::string_view command) {
    JsonOut answer = JsonOut::Object();
    answer.Set("schema_version", JsonOut::Integer(JsonSchemaVersion))
        .Set("command", JsonOut::String(command));
    return answer;
}

// The messages are this program's own ASCII with the printer's bytes in them (the name it
// identified with), so read as the printer's text they are always valid UTF-8.
int FinishJson(JsonOut& answer, const Outcome& outcome, std::ostream& out, std::ostream& err) {
    const bool complete = outcome.Result() == Verdict::Complete;
    answer.Set("error", complete ? JsonOut::Null() : PrinterString(outcome.Message()));
    WriteJson(answer, out);
    return Finish(outcome, err);
}

int JsonFailure(std::string_view command, const std::string& reason, int status, std::ostream& out,
                std::ostream& err) {
    JsonOut answer = JsonAnswer(command);
    answer.Set("error", PrinterString(reason));
    WriteJson(answer, out);
    err << "quillset-cli: " << reason << "\n";
    return status;
}

void WriteJson(const JsonOut& answer, std::ostream& out) {
    out << answer.Text() << "\n";
}

JsonOut PrinterString(std::string_view bytes) {
    return JsonOut::String(Latin1ToUtf8(bytes));
}

JsonOut OptionalPrinterString(const std::optional<std::string>& bytes) {
    return bytes ? PrinterString(*bytes) : JsonOut::Null();
}

JsonOut OptionalInteger(const std::optional<int>& value) {
    return value ? JsonOut::Integer(*value) : JsonOut::Null();
}

} // namespace quillset::cli
