// The message compiler: reads the readable message source (number and
// quoted text per line), checks the layouts the programs rely on, and makes
// the image of the message file "qdd190.msg" through its writer in
// ui/msgfile.h, where its layout is described.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/msgfile.h"

enum : int {
  MSGC_MAXNUM = 255,
  MSGC_TEXT = MSGF_TEXT,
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
