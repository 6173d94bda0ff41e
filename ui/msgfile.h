// The message file "qdd190.msg": its layout and its writer. The message
// routines (ui/msg.cpp) read it by these names; the message compiler
// (tools/msgc) hands its texts to msgfile_image.
//
// qdd190.msg, little-endian, read by the programs only at the records:
//   bytes 0-15            head (not read by the programs): "QDD190MS",
//                         record count (16-bit), record size 96 (16-bit),
//                         text width 80 (16-bit), 2 zero bytes
//   16 + 96*n .. +79      text of message n, 80 characters, blank-padded
//   16 + 96*n + 80 .. +95 14 blanks, CR, LF (not read)
// The file holds the records 0 up to the highest message number (at least
// 67); a number without a text is all blanks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int {
  MSGF_HEAD = 16,       // bytes before record 0
  MSGF_RECSIZE = 96,    // bytes of a record
  MSGF_TEXT = 80,       // text bytes at the front of a record
  MSGF_MINCOUNT = 68,   // the programs refer to messages 0..67
};

// Byte position of the text of message n.
inline int64_t msgfile_pos(int n) { return MSGF_HEAD + MSGF_RECSIZE * static_cast<int64_t>(n); }

// The bytes of the message file holding texts[n] as message n (a longer
// text is cut to 80 characters).
std::vector<uint8_t> msgfile_image(const std::vector<std::string> &texts);
