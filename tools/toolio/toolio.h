// Shared by the suite's data compilers: reading a source whole, putting a
// compiled file or keyed-file set in place only once it is whole and synced
// (so that a failed or killed run leaves the old one as it was), and reading
// quoted texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a source of at most 1 MiB. 0, or -1 with the reason ("cannot open
// NAME") in why.
int tool_read_file(const char *name, std::vector<char> &text, std::string &why);
// Writes the bytes into a new file of a unique name beside NAME, syncs, then
// renames it onto NAME in one step. 0, or -1 with the reason in why (the old
// file is then untouched).
int tool_write_file(const char *name, const std::vector<uint8_t> &bytes, std::string &why);

// A keyed-file set built beside the set it replaces: under the same base
// name (which decides the set's kind) in a new directory next to it,
// ".BASE.build-PID-N". The new set is created and filled at path(), closed,
// then put in place by commit() (keyfile/replace.h). Whatever is left of it
// goes with the object, or on the program's way out (a fatal error, a
// signal taken at commit() or at a tool's px_poll_signal); what a killed
// build left beside the set (its process gone) goes at the next begin().
// From begin() on, the object holds the old set's lock (keyfile/setlock.h):
// a set that a running program has open is refused, and no program opens
// the old one while it is being replaced.
class ToolSetBuild {
 public:
  ToolSetBuild() = default;
  ToolSetBuild(const ToolSetBuild &) = delete;
  ToolSetBuild &operator=(const ToolSetBuild &) = delete;
  ~ToolSetBuild();
  // target: the set's path without extension. 0, or -1 with why.
  int begin(const std::string &target, std::string &why);
  const char *path() const { return built_.c_str(); }
  // 0, or -1 with why.
  int commit(std::string &why);

 private:
  std::string target_, dir_, built_;
  int held_ = -1;   // file handle keeping the old set's lock
};

// Whether the command line asks for the usage (--help or -h anywhere):
// then the usage text goes to standard output and the tool ends with 0.
bool tool_help(int argc, char **argv, const char *usage);

// Reads a quoted text of a source line: `i` stands just behind the opening
// quote; a backslash takes the next character as it is. The text goes to
// out and i behind the closing quote; false when the line ends first.
bool tool_unquote(const std::string &line, size_t &i, std::string &out);
