// The name that stands for a standard stream on the command lines of all
// five programs: standard input as an input or source, standard output as
// an output, and how messages name those streams.
#pragma once

constexpr const char *STDIO_NAME = "-";
constexpr const char *STDIN_IN_MESSAGES = "standard input";
constexpr const char *STDOUT_IN_MESSAGES = "standard output";
