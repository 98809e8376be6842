/*
 * Describes the JSON a test expects as a tree and compares a parsed answer with it. The factory
 * functions make the nodes, Set and Append join them, and JsonDifferences walks both trees
 * together from the root. The walk goes on after a difference, so one run reports them all, each
 * with its path. Object members are matched by name whatever their order, array items by position.
 */
#include "support/JsonExpected.h"

#include <algorithm>

namespace quillset::test {

JsonExpected JsonExpected::Null() {
    return JsonExpected(Kind::Null);
}

JsonExpected JsonExpected::Boolean(bool value) {
    JsonExpected expected(Kind::Boolean);
    expected.boolean_ = value;
    return expected;
}

JsonExpected JsonExpected::Integer(long long value) {
    JsonExpected expected(Kind::Integer);
    expected.integer_ = value;
    return expected;
}

// Compared with the number's text in the answer, not its value: an expected 1.5 does not agree
// with 1.50.
JsonExpected JsonExpected::Number(std::string written) {
    JsonExpected expected(Kind::Number);
    expected.text_ = std::move(written);
    return expected;
}

JsonExpected JsonExpected::String(std::string text) {
    JsonExpected expected(Kind::String);
    expected.text_ = std::move(text);
    return expected;
}

JsonExpected JsonExpected::AnyString() {
    return JsonExpected(Kind::AnyString);
}

// The part may stand anywhere in the text and must match in case; an empty part agrees with any
// string.
JsonExpected JsonExpected::StringHolding(std::string part) {
    JsonExpected expected(Kind::StringHolding);
    expected.text_ = std::move(part);
    return expected;
}

// Without an Append this expects an empty array, and each item the answer holds is reported.
JsonExpected JsonExpected::Array() {
    return JsonExpected(Kind::Array);
}

JsonExpected JsonExpected::Object() {
    return JsonExpected(Kind::Object);
}

// A name set twice keeps its first place and takes the later value, so names stay unique within an
// object. Returning the object itself lets calls be chained; this lets a test change one member of
// a prepared expectation.
JsonExpected& JsonExpected::Set(std::string name, JsonExpected value) {
    for (auto& member : members_)
        if (member.first == name) {
            member.second = std::move(value);
            return *this;
        }
    members_.emplace_back(std::move(name), std::move(value));
    return *this;
}

JsonExpected& JsonExpected::Append(JsonExpected item) {
    items_.push_back(std::move(item));
    return *this;
}

namespace {

// Arrays and objects are told in brief, so that a difference stays short however large the value
// is.
std::string Shown(const JsonValue& value) {
    switch (value.type) {
    case JsonValue::Type::Null:
        return "null";
    case JsonValue::Type::Boolean:
        return value.boolean ? "true" : "false";
    case JsonValue::Type::Number:
        return value.text;
    case JsonValue::Type::String:
        return "\"" + value.text + "\"";
    case JsonValue::Type::Array:
        return "an array of " + std::to_string(value.items.size());
    case JsonValue::Type::Object:
        return "an object";
    }
    return {};
}

} // namespace

// The walk itself: one difference a line, under the path of the member.
class JsonComparison {
public:
    std::vector<std::string> differences;

    // Each case tests the type before the value, so a field is compared just where the answer has
    // the kind it belongs to. Arrays and objects call back into this method for their children,
    // with the path grown by one step.
    void Compare(const JsonValue& answer, const JsonExpected& expected, const std::string& path) {
        using Kind = JsonExpected::Kind;
        using Type = JsonValue::Type;
        switch (expected.kind_) {
        case Kind::Null:
            Expect(answer.type == Type::Null, path, answer, "null");
            return;
        case Kind::Boolean:
            Expect(answer.type == Type::Boolean && answer.boolean == expected.boolean_, path, answer,
                   expected.boolean_ ? "true" : "false");
            return;
        case Kind::Integer:
            Expect(answer.type == Type::Number && answer.integer == expected.integer_, path, answer,
                   std::to_string(expected.integer_));
            return;
        case Kind::Number:
            Expect(answer.type == Type::Number && answer.text == expected.text_, path, answer,
                   expected.text_);
            return;
        case Kind::String:
            Expect(answer.type == Type::String && answer.text == expected.text_, path, answer,
                   "\"" + expected.text_ + "\"");
            return;
        case Kind::AnyString:
            Expect(answer.type == Type::String, path, answer, "a string");
            return;
        case Kind::StringHolding:
            Expect(answer.type == Type::String && answer.text.find(expected.text_) != std::string::npos, path,
                   answer, "a text holding \"" + expected.text_ + "\"");
            return;
        case Kind::Array:
            CompareArray(answer, expected, path);
            return;
        case Kind::Object:
            CompareObject(answer, expected, path);
            return;
        }
    }

private:
    // A member count of 3 where 4 was wanted reads "count: 3 where 4 was expected". At the root
    // the path is empty and the line starts with the colon.
    void Expect(bool agrees, const std::string& path, const JsonValue& answer, const std::string& wanted) {
        if (!agrees)
            differences.push_back(path + ": " + Shown(answer) + " where " + wanted + " was expected");
    }

    void CompareArray(const JsonValue& answer, const JsonExpected& expected, const std::string& path) {
        if (answer.type != JsonValue::Type::Array) {
            // A value of the wrong type gives one line, and its expected items are not listed as
            // missing one by one.
            Expect(false, path, answer, "an array");
            return;
        }
        // Items are paired up to the shorter length, and at most one of the two later loops has
        // work. With three expected and five answered, 0 to 2 are compared, and 3 and 4 are
        // reported as not expected.
        const std::size_t common = std::min(answer.items.size(), expected.items_.size());
        for (std::size_t i = 0; i < common; ++i)
            Compare(answer.items[i], expected.items_[i], path + "[" + std::to_string(i) + "]");
        for (std::size_t i = common; i < expected.items_.size(); ++i)
            differences.push_back(path + "[" + std::to_string(i) + "]: missing");
        for (std::size_t i = common; i < answer.items.size(); ++i)
            differences.push_back(path + "[" + std::to_string(i) + "]: not expected, " +
                                  Shown(answer.items[i]));
    }

    void CompareObject(const JsonValue& answer, const JsonExpected& expected, const std::string& path) {
        if (answer.type != JsonValue::Type::Object) {
            Expect(false, path, answer, "an object");
            return;
        }
        // Members of the root are named without a leading dot; below it, a member id of items[2]
        // becomes items[2].id.
        const std::string prefix = path.empty() ? "" : path + ".";
        for (const auto& [name, value] : expected.members_) {
            if (const JsonValue* member = answer.Member(name))
                Compare(*member, value, prefix + name);
            else
                differences.push_back(prefix + name + ": missing");
        }
        // The loop above finds what is missing; this one goes the other way, so a member the test
        // did not name counts as a difference too.
        for (const std::string& name : answer.memberNames) {
            const bool known = std::any_of(expected.members_.begin(), expected.members_.end(),
                                           [&](const auto& member) { return member.first == name; });
            if (!known)
                differences.push_back(prefix + name + ": not expected");
        }
    }
};

// An empty result means that the answer agrees in full. The lines come in the order of the walk:
// expected members first, in the order they were set, then the unexpected ones of the same object.
std::vector<std::string> JsonDifferences(const JsonValue& answer, const JsonExpected& expected) {
    JsonComparison comparison;
    comparison.Compare(answer, expected, "");
    return comparison.differences;
}

} // namespace quillset::test
