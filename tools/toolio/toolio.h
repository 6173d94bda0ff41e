// Shared by the suite's data compilers: reading a source whole, putting a
// compiled file in place only once it is written and synced (so that a
// failed run leaves the old file as it was), and reading quoted texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a source of at most 1 MiB. 0, or -1 with the reason ("cannot open
// NAME") in why.
int tool_read_file(const char *name, std::vector<char> &text, std::string &why);
// Writes the bytes under NAME.new, syncs, then replaces NAME with it. 0, or
// -1 with the reason in why (the old file is then untouched).
int tool_write_file(const char *name, const std::vector<uint8_t> &bytes, std::string &why);

// Reads a quoted text of a source line: `i` stands just behind the opening
// quote; a backslash takes the next character as it is. The text goes to
// out and i behind the closing quote; false when the line ends first.
bool tool_unquote(const std::string &line, size_t &i, std::string &out);
