/*
 * Keeps a parsed schema and walks a value and its definition side by side, gathering a line for
 * each difference it meets. Mismatches picks the starting definition from $defs, and Check
 * recurses from there through references, array items and object members, lengthening a path that
 * starts at "$". A schema keyword that Check does not look up has no effect on the result.
 */
#include "support/JsonSchema.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace quillset::test {

namespace {

using Type = JsonValue::Type;

// A number that has an integer value answers to both "integer" and "number", one without it to
// "number" alone. An unknown type name fits nothing.
bool HasType(const JsonValue& value, std::string_view type) {
    switch (value.type) {
    case Type::Null:
        return type == "null";
    case Type::Boolean:
        return type == "boolean";
    case Type::Number:
        return type == "number" || (type == "integer" && value.integer.has_value());
    case Type::String:
        return type == "string";
    case Type::Array:
        return type == "array";
    case Type::Object:
        return type == "object";
    }
    return false;
}

// "integer" is tried before "number", so a number that is both gets the narrower name.
std::string TypeName(const JsonValue& value) {
    for (const char* type : {"null", "boolean", "integer", "number", "string", "array", "object"})
        if (HasType(value, type))
            return type;
    return "?";
}

// Numbers are compared by their text, not by their value. Arrays and objects never count as the
// same, so only a scalar can meet a const or an enum.
bool Same(const JsonValue& a, const JsonValue& b) {
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case Type::Null:
        return true;
    case Type::Boolean:
        return a.boolean == b.boolean;
    case Type::Number:
    case Type::String:
        return a.text == b.text;
    case Type::Array:
    case Type::Object:
        break;
    }
    return false;
}

bool TypeFits(const JsonValue& value, const JsonValue& type) {
    if (type.type == Type::String)
        return HasType(value, type.text);
    // One fitting name is enough: a list of "string" and "null" takes a null. An empty list takes
    // nothing.
    return std::any_of(type.items.begin(), type.items.end(),
                       [&](const JsonValue& one) { return HasType(value, one.text); });
}

} // namespace

std::optional<JsonSchema> JsonSchema::Read(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::optional<JsonValue> root = ParseJson(text.str(), error);
    if (!root)
        return std::nullopt;
    return JsonSchema(std::move(*root));
}

const JsonValue* JsonSchema::Definition(std::string_view name) const {
    const JsonValue* definitions = root_.Member("$defs");
    return definitions ? definitions->Member(name) : nullptr;
}

std::vector<std::string> JsonSchema::Mismatches(const JsonValue& value, std::string_view definition) const {
    std::vector<std::string> found;
    if (const JsonValue* schema = Definition(definition))
        Check(value, *schema, "$", found);
    else
        found.push_back("the schema has no definition " + std::string(definition));
    return found;
}

void JsonSchema::Check(const JsonValue& value, const JsonValue& schema, const std::string& path,
                       std::vector<std::string>& found) const {
    // A reference replaces the whole schema at this point: "#/$defs/battery" is cut to "battery"
    // and looked up, and keywords beside $ref are not read. The path stays as it is because the
    // value is still the same one.
    if (const JsonValue* ref = schema.Member("$ref")) {
        const std::string_view prefix = "#/$defs/";
        const JsonValue* target = ref->text.starts_with(prefix)
                                      ? Definition(std::string_view(ref->text).substr(prefix.size()))
                                      : nullptr;
        if (!target)
            found.push_back(path + ": the schema's " + ref->text + " leads nowhere");
        else
            Check(value, *target, path, found);
        return;
    }
    // A wrong type ends the check of this value, as the later checks would only add lines that
    // follow from this one.
    if (const JsonValue* type = schema.Member("type"); type && !TypeFits(value, *type)) {
        found.push_back(path + ": " + TypeName(value) + " where the schema wants another type");
        return;
    }
    if (const JsonValue* constant = schema.Member("const"); constant && !Same(value, *constant))
        found.push_back(path + ": not the constant " + constant->text);
    if (const JsonValue* choices = schema.Member("enum");
        choices && std::none_of(choices->items.begin(), choices->items.end(),
                                [&](const JsonValue& choice) { return Same(value, choice); }))
        found.push_back(path + ": " + value.text + " is none of the values the schema names");
    if (value.type == Type::Array)
        if (const JsonValue* items = schema.Member("items"))
            for (std::size_t i = 0; i < value.items.size(); ++i)
                Check(value.items[i], *items, path + "[" + std::to_string(i) + "]", found);
    if (value.type != Type::Object)
        return;
    const JsonValue* properties = schema.Member("properties");
    if (const JsonValue* required = schema.Member("required"))
        for (const JsonValue& name : required->items)
            if (!value.Member(name.text))
                found.push_back(path + ": no member " + name.text);
    // memberNames and memberValues run in parallel, so i picks a name and its value. A member
    // found in properties is checked one step down, "$" becoming "$.battery"; an unlisted one is
    // reported only when additionalProperties is there and false.
    for (std::size_t i = 0; i < value.memberNames.size(); ++i) {
        const std::string& name = value.memberNames[i];
        const JsonValue* member = properties ? properties->Member(name) : nullptr;
        if (member)
            Check(value.memberValues[i], *member, path + "." + name, found);
        else if (const JsonValue* more = schema.Member("additionalProperties"); more && !more->boolean)
            found.push_back(path + ": the member " + name + " is not in the schema");
    }
}

namespace {

// References are not followed: MemberNames visits every definition anyway, so the names behind one
// are still gathered, and a definition that refers to itself cannot cause a loop. The set drops
// repeats and sorts the names.
void CollectMembers(const JsonValue& schema, std::set<std::string>& names) {
    if (const JsonValue* properties = schema.Member("properties")) {
        names.insert(properties->memberNames.begin(), properties->memberNames.end());
        for (const JsonValue& member : properties->memberValues)
            CollectMembers(member, names);
    }
    if (const JsonValue* items = schema.Member("items"))
        CollectMembers(*items, names);
}

} // namespace

std::vector<std::string> JsonSchema::MemberNames() const {
    std::set<std::string> names;
    if (const JsonValue* definitions = root_.Member("$defs"))
        for (const JsonValue& definition : definitions->memberValues)
            CollectMembers(definition, names);
    return {names.begin(), names.end()};
}

} // namespace quillset::test
