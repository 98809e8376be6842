#pragma once

#include <concepts>
#include <ostream>
#include <string_view>

namespace quillset::test {

// A row of a table of test cases that carries its own name.
template <typename Case>
concept NamedCase = requires(const Case& row) {
    { row.name } -> std::convertible_to<std::string_view>;
};

// Prints a row by its name alone, so that a failure names the row rather than dumping its bytes.
// googletest finds it through a using-declaration in the namespace of the row's type:
//     using quillset::test::PrintTo;
template <NamedCase Case> void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

} // namespace quillset::test
