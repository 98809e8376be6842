#pragma once

#include "profile/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillset::test {

// The part of JSON Schema that docs/json-schema.json is written in: $ref into $defs, type (one
// or a list), const, enum, properties with required and additionalProperties false, and items.
class JsonSchema {
public:
    // The schema file, or nothing after putting why into error.
    static std::optional<JsonSchema> Read(const std::string& path, std::string& error);

    // Every way the value differs from the definition of that name, one line each ("$.battery.volts:
    // a string where number is wanted"); empty when it fits.
    std::vector<std::string> Mismatches(const JsonValue& value, std::string_view definition) const;

    // Every member name any definition lists, for checking that the documentation names them all.
    std::vector<std::string> MemberNames() const;

private:
    explicit JsonSchema(JsonValue root) : root_(std::move(root)) {}
    const JsonValue* Definition(std::string_view name) const;
    void Check(const JsonValue& value, const JsonValue& schema, const std::string& path,
               std::vector<std::string>& found) const;

    JsonValue root_;
};

} // namespace quillset::test
