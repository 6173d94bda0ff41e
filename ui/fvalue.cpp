// The form engine's values: a field's element in the form data shown as
// text by its type letter, and typed text stored back (see ui/fedit.h).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/status.h"
#include "ui/date.h"
#include "ui/fengine.h"
#include "ui/key.h"
#include "ui/msg.h"

using namespace fe;

namespace {

// Low byte first, with the sign taken from bit 15: FF FF gives -1.
int16_t get16(const unsigned char *p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// Reads low byte first and sign-extends from the stored size. A size other than 1, 2 or 4 gives 0.
long get_binary(const unsigned char *v, int size) {
  switch (size) {
    case 1: return static_cast<int8_t>(v[0]);
    case 2: return get16(v);
    case 4: return static_cast<int32_t>(static_cast<uint32_t>(v[0]) | (static_cast<uint32_t>(v[1]) << 8) |
                                        (static_cast<uint32_t>(v[2]) << 16) | (static_cast<uint32_t>(v[3]) << 24));
    default: return 0;
  }
}

// Builds the bits from v[7] down to v[0], so the stored order is low byte first whatever the
// machine's own order. The memcpy turns bits into a double without an aliasing cast.
double get_double(const unsigned char *v) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; i--) bits = (bits << 8) | v[i];
  double d;
  static_assert(sizeof d == sizeof bits);
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void put_double(unsigned char *v, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; i++) v[i] = static_cast<unsigned char>(bits >> (8 * i));
}

}  // namespace

namespace fe {

// For an unsupported size lo and hi stay unset, so callers test the result before using them.
bool binary_range(int size, long &lo, long &hi) {
  switch (size) {
    case 1: lo = -128; hi = 127; return true;
    case 2: lo = -32768; hi = 32767; return true;
    case 4: lo = INT32_MIN; hi = INT32_MAX; return true;
    default: return false;
  }
}

// The copy supplies the terminator strtol needs. Only overflow of long fails: blank text gives 0,
// and "12ab" gives 12.
bool parse_long(const char *text, int len, long &out) {
  std::string s(text, static_cast<size_t>(len));
  errno = 0;
  out = std::strtol(s.c_str(), nullptr, 10);
  return errno != ERANGE;
}

}  // namespace fe

// ---- values -------------------------------------------------------------------
int form_format_value(char *out, int width, const unsigned char *value, char type, int size, int dec,
                      const char *dpict) {
  if (!out || width <= 0) return ST_OK;
  char t = up(type);
  // B and C are accepted in either case, D, F and P only as capitals: 'b' formats a number, 'd'
  // leaves out untouched.
  bool known = t == 'B' || t == 'C' || type == 'D' || type == 'F' || type == 'P';
  if (!known) return ST_OK;  // T and other letters: nothing is written
  // The field is blank-filled and gets no terminator, so out holds exactly width characters and is
  // not a C string.
  std::memset(out, ' ', static_cast<size_t>(width));
  if (!value) return ST_OK;
  std::string s;
  switch (t) {
    case 'B': {
      char b[24];
      std::snprintf(b, sizeof b, "%ld", get_binary(value, size));
      s = b;
      break;
    }
    case 'C':
      for (int k = 0; k < width && k < size && value[k] != 0; k++) out[k] = static_cast<char>(value[k]);
      return ST_OK;
    case 'D': {
      std::string_view pic = dpict ? pict_of(dpict) : std::string_view();
      char b[FORM_PICT_LEN + 1];
      date_format(b, static_cast<DATE16>(get16(value)), pic);
      s = b;
      break;
    }
    case 'F':
    case 'P': {
      double v = get_double(value);
      // Room for the widest double in fixed point: 309 digits, a sign and
      // the point, then the decimals and the padding to the width.
      std::vector<char> b;
      int w = width;
      try {
        b.resize(static_cast<size_t>(w) + static_cast<size_t>(dec) + 320);
      } catch (const std::bad_alloc &) {
        // When memory runs out, a field of up to 30 characters stays blank. A wider one reports
        // the error, waits for a key and is formatted again at width 30.
        if (width <= 30) return ST_OK;
        msg_system_error("SDF", 7, 50);
        key_wait();
        w = 30;
        b.resize(static_cast<size_t>(w) + static_cast<size_t>(dec) + 320);
      }
      // Left-justified and padded: width 8 with 2 decimals turns 3.14159 into "3.14" and four
      // blanks.
      int n = std::snprintf(b.data(), b.size(), "%-*.*f", w, dec, v);
      if (n < 0) return ST_OK;
      if (n > w) b[static_cast<size_t>(w)] = '\0';
      s.assign(b.data());
      break;
    }
    default:
      return ST_OK;
  }
  for (int k = 0; k < width && k < static_cast<int>(s.size()); k++) out[k] = s[static_cast<size_t>(k)];
  return ST_OK;
}

// ST_FAIL comes only from a B value out of range. The other paths return ST_OK, including those
// that store nothing.
int form_convert_value(unsigned char *value, const char *text, int len, char type, int size, int dec,
                       const char *dpict) {
  (void)dec;
  if (!value || len < 0) return ST_OK;
  std::string t;
  if (text) {
    int k = 0;
    while (k < len && text[k] != '\0') k++;
    t.assign(text, static_cast<size_t>(k));
  }
  // Blanks fill the text up to len, so a null text acts as an all-blank field: B stores 0 and C
  // stores blanks.
  t.resize(static_cast<size_t>(len), ' ');
  switch (up(type)) {
    case 'B': {
      long lo, hi, v;
      if (!binary_range(size, lo, hi)) return ST_OK;
      // The limits follow the element's size: 200 overflows one byte (127 at most) and fails
      // before value is touched.
      if (!parse_long(t.data(), len, v) || v < lo || v > hi) return ST_FAIL;
      // Stored low byte first, as get_binary reads it: 300 in two bytes becomes 2C 01.
      for (int k = 0; k < size; k++) value[k] = static_cast<unsigned char>(static_cast<unsigned long>(v) >> (8 * k));
      return ST_OK;
    }
    case 'C':
    case 'T': {
      if (up(type) == 'T' && type != 'T') return ST_OK;
      // Only the shorter of the two lengths is copied; element bytes beyond len keep their
      // contents.
      int n = size < len ? size : len;
      for (int k = 0; k < n; k++) value[k] = static_cast<unsigned char>(t[static_cast<size_t>(k)]);
      return ST_OK;
    }
    case 'D': {
      if (type != 'D') return ST_OK;
      DATE16 d = 0;
      date_parse(d, t, dpict ? pict_of(dpict) : std::string_view());
      // The same low-first order that get16 expects when the date is formatted.
      value[0] = static_cast<unsigned char>(d & 0xFF);
      value[1] = static_cast<unsigned char>(d >> 8);
      return ST_OK;
    }
    case 'F':
    case 'P':
      if (type != 'F' && type != 'P') return ST_OK;
      put_double(value, std::strtod(t.c_str(), nullptr));
      return ST_OK;
    default:
      return ST_OK;
  }
}
