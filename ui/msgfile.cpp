// The writer of the message file (layout in ui/msgfile.h).
#include "ui/msgfile.h"

#include <cstring>

// The image starts out all blanks, so short texts, numbers without a text and the filler of each
// record need no writing; the head and the line ends are laid over them. Three texts still give 68
// records, 16 + 96*68 = 6544 bytes.
std::vector<uint8_t> msgfile_image(const std::vector<std::string> &texts) {
  int count = static_cast<int>(texts.size());
  if (count < MSGF_MINCOUNT) count = MSGF_MINCOUNT;
  std::vector<uint8_t> img(static_cast<size_t>(msgfile_pos(count)), ' ');
  std::memcpy(img.data(), "QDD190MS", 8);
  // Low byte first: a count of 300 is stored as 2C 01.
  auto put16 = [&](size_t at, unsigned v) {
    img[at] = static_cast<uint8_t>(v & 0xFF);
    img[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(8, static_cast<unsigned>(count));
  put16(10, MSGF_RECSIZE);
  put16(12, MSGF_TEXT);
  put16(14, 0);
  for (int n = 0; n < count; n++) {
    const auto at = static_cast<size_t>(msgfile_pos(n));
    if (n < static_cast<int>(texts.size())) {
      const std::string &t = texts[static_cast<size_t>(n)];
      const size_t n_text = t.size() < static_cast<size_t>(MSGF_TEXT) ? t.size() : static_cast<size_t>(MSGF_TEXT);
      std::memcpy(&img[at], t.data(), n_text);
    }
    img[at + MSGF_RECSIZE - 2] = '\r';
    img[at + MSGF_RECSIZE - 1] = '\n';
  }
  return img;
}
