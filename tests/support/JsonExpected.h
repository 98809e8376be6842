#pragma once

#include "profile/Json.h"

#include <string>
#include <utility>
#include <vector>

namespace quillset::test {

// What a JSON value must be, to its last member, as a test knows it apart from the program (from
// the simulator's state, or a table of the test's own). JsonDifferences walks it beside the
// program's answer, so a member filled from its neighbour's reading shows as well as a member
// missing or one too many.
class JsonExpected {
public:
    static JsonExpected Null();
    static JsonExpected Boolean(bool value);
    static JsonExpected Integer(long long value);
    // A number as it must be written, such as "7.3".
    static JsonExpected Number(std::string written);
    static JsonExpected String(std::string text);
    // A string the test checks by other means (against the text output); only its type here.
    static JsonExpected AnyString();
    // A string holding this part: a reason whose wording is the program's own.
    static JsonExpected StringHolding(std::string part);
    static JsonExpected Array();
    static JsonExpected Object();

    // An object's member (in any order in the answer; a name set again is replaced), or the next
    // item of an array.
    JsonExpected& Set(std::string name, JsonExpected value);
    JsonExpected& Append(JsonExpected item);

private:
    enum class Kind { Null, Boolean, Integer, Number, String, AnyString, StringHolding, Array, Object };
    explicit JsonExpected(Kind kind) : kind_(kind) {}

    Kind kind_;
    bool boolean_ = false;
    long long integer_ = 0;
    std::string text_;
    std::vector<JsonExpected> items_;
    std::vector<std::pair<std::string, JsonExpected>> members_;

    friend class JsonComparison;
};

// Every place where the answer is not what was expected, each with the path of its member:
// "wifi_settings.port: 8080 where 10000 was expected", "battery.volts: missing",
// "support[3]: not expected". Empty when the two agree in every member.
std::vector<std::string> JsonDifferences(const JsonValue& answer, const JsonExpected& expected);

} // namespace quillset::test
