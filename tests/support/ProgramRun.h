#pragma once

#include <string>

namespace quillset::test {

// A program run through the shell as an operator or a script would run it.
struct ProgramRun {
    int status = -1;    // the exit status, -1 when it did not exit by itself
    std::string output; // standard output and standard error together
};

ProgramRun RunProgram(const std::string& command);

// The same with standard output and standard error apart, as a script that parses the output
// takes them.
struct ProgramStreams {
    int status = -1;
    std::string out;
    std::string err;
};

ProgramStreams RunProgramApart(const std::string& command);

} // namespace quillset::test
