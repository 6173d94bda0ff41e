// The message compiler: reads the readable message source (number and
// quoted text per line), checks the layouts the programs rely on, and makes
// the image of the message file "qdd190.msg".
//
// qdd190.msg, little-endian, read by the programs only at the records:
//   bytes 0-15            head (not read by the programs): "QDD190MS",
//                         record count (16-bit), record size 96 (16-bit),
//                         text width 80 (16-bit), 2 zero bytes
//   16 + 96*n .. +79      text of message n, 80 characters, blank-padded
//   16 + 96*n + 80 .. +95 14 blanks, CR, LF (not read)
// The file holds the records 0 up to the highest number of the source (at
// least 67); numbers the source leaves out are all blanks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : int {
  MSGC_MAXNUM = 255,
  MSGC_TEXT = 80,
  MSGC_RECSIZE = 96,
  MSGC_HEAD = 16,
  MSGC_MINCOUNT = 68,  // the programs refer to messages 0..67
};

struct MSGSRC {
  std::array<std::string, MSGC_MAXNUM + 1> text;
  std::array<bool, MSGC_MAXNUM + 1> present{};
  std::array<int, MSGC_MAXNUM + 1> line{};  // source line of each message
  int highest = -1;
};

// Parses the source text. Errors are appended as "line N: ..." texts;
// returns 1 when there were none.
int msgc_parse(const char *src, size_t n, MSGSRC &out,
               std::vector<std::string> &errors);
// Checks every message the programs use against its layout rule; appends
// one error per broken rule; returns 1 when all hold.
int msgc_check(const MSGSRC &m, std::vector<std::string> &errors);
// The bytes of the message file.
std::vector<uint8_t> msgc_image(const MSGSRC &m);
