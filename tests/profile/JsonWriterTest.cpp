#include "profile/JsonWriter.h"

#include "profile/Json.h"
#include "support/NamedCase.h"

#include <gtest/gtest.h>

using quillset::JsonOut;
using quillset::JsonValue;

namespace {

struct WriterCase {
    std::string name;
    JsonOut value;
    std::string text;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class JsonWriter : public testing::TestWithParam<WriterCase> {};

// What is written is exactly the text expected, and the strict reader takes it back.
TEST_P(JsonWriter, WritesTextTheStrictReaderTakes) {
    const std::string text = GetParam().value.Text();
    EXPECT_EQ(text, GetParam().text);
    std::string error;
    EXPECT_TRUE(quillset::ParseJson(text, error)) << error << "\n" << text;
}

JsonOut Nested() {
    JsonOut inner = JsonOut::Object();
    inner.Set("on", JsonOut::Boolean(true)).Set("none", JsonOut::Null());
    JsonOut list = JsonOut::Array();
    // inner is complete before it is moved into the list, and is not touched again afterwards.
    list.Append(JsonOut::Integer(-3)).Append(std::move(inner)).Append(JsonOut::Array());
    JsonOut outer = JsonOut::Object();
    outer.Set("list", std::move(list)).Set("empty", JsonOut::Object());
    return outer;
}

// A name set again keeps its place: the error member laid out first and filled in at the end.
JsonOut Replaced() {
    JsonOut object = JsonOut::Object();
    object.Set("error", JsonOut::Null()).Set("volts", JsonOut::Tenths(74)).Set("error", JsonOut::String("x"));
    return object;
}

INSTANTIATE_TEST_SUITE_P(
    Values, JsonWriter,
    testing::Values(
        WriterCase{"Null", JsonOut::Null(), "null"},
        WriterCase{"Escapes", JsonOut::String("a\"b\\c\n\x01\xC3\xA4"),
                   "\"a\\\"b\\\\c\\u000a\\u0001\xC3\xA4\""},
        WriterCase{"Tenths", JsonOut::Tenths(5), "0.5"},
        WriterCase{"Maybe", JsonOut::Maybe(std::optional<int>(), JsonOut::Integer), "null"},
        WriterCase{"Nested", Nested(),
                   "{\n  \"list\": [\n    -3,\n    {\n      \"on\": true,\n      \"none\": null\n    },\n"
                   "    []\n  ],\n  \"empty\": {}\n}"},
        WriterCase{"Replaced", Replaced(), "{\n  \"error\": \"x\",\n  \"volts\": 7.4\n}"}),
    [](const testing::TestParamInfo<WriterCase>& row) { return row.param.name; });

} // namespace
