/*
 * Builds a tree of JSON values and turns it into indented text. Scalars are converted to their
 * JSON spelling as soon as they are made, while objects and arrays hold their children by value.
 * Text starts a recursive walk in which each value appends itself to one shared string.
 */
#include "profile/JsonWriter.h"

#include "profile/Json.h"

#include <algorithm>

namespace quillset {

JsonOut JsonOut::Null() {
    return JsonOut();
}

JsonOut JsonOut::Boolean(bool value) {
    JsonOut out;
    out.scalar_ = value ? "true" : "false";
    return out;
}

JsonOut JsonOut::Integer(long long value) {
    JsonOut out;
    out.scalar_ = std::to_string(value);
    return out;
}

// The last digit goes behind the point, so 5 gives 0.5 and 70 gives 7.0.
JsonOut JsonOut::Tenths(unsigned tenths) {
    JsonOut out;
    out.scalar_ = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return out;
}

JsonOut JsonOut::String(std::string_view utf8) {
    JsonOut out;
    out.scalar_ = JsonString(utf8);
    return out;
}

JsonOut JsonOut::Object() {
    JsonOut out;
    out.kind_ = Kind::Object;
    return out;
}

JsonOut JsonOut::Array() {
    JsonOut out;
    out.kind_ = Kind::Array;
    return out;
}

// Returns the object itself so that calls can be chained. The search by name keeps names unique
// and a replaced member in its place.
JsonOut& JsonOut::Set(std::string_view name, JsonOut value) {
    const auto same = std::find_if(members_.begin(), members_.end(),
                                   [name](const auto& member) { return member.first == name; });
    if (same != members_.end())
        same->second = std::move(value);
    else
        members_.emplace_back(std::string(name), std::move(value));
    return *this;
}

JsonOut& JsonOut::Append(JsonOut value) {
    items_.push_back(std::move(value));
    return *this;
}

std::string JsonOut::Text() const {
    std::string text;
    Write(text, 0);
    return text;
}

// The opening bracket follows directly on what the parent wrote; only children and the closing
// bracket are indented. Without children no line break is written, giving {} or [].
void JsonOut::Write(std::string& text, int depth) const {
    if (kind_ == Kind::Scalar) {
        text += scalar_;
        return;
    }
    const bool object = kind_ == Kind::Object;
    const std::size_t count = object ? members_.size() : items_.size();
    text += object ? '{' : '[';
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "\n" : ",\n") + inner;
        if (object) {
            text += JsonString(members_[i].first) + ": ";
            members_[i].second.Write(text, depth + 1);
        } else {
            items_[i].Write(text, depth + 1);
        }
    }
    if (count > 0)
        text += "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ');
    text += object ? '}' : ']';
}

} // namespace quillset
