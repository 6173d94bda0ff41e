// The shared block: its image, and the copy in from and back to the parent.
#include "ui/shared.h"

#include <cstdlib>
#include <cstring>

#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"

SHAREDBLK shared_blk{};
// This, sb_relfield_addr and sb_load_mode keep their starting values unless shared_block_in
// succeeds with argc exactly 6.
uint32_t sb_reltype_addr = 0;
uint32_t sb_relfield_addr = 0;
char sb_load_mode = 'A';

namespace {

// Means something only once g_have_parent is true, which shared_block_in sets after a complete
// read.
PSBADDR g_parent{-1, 0};
bool g_have_parent = false;

// Low byte first, built byte by byte so that odd offsets such as 103 and the host's byte order do
// not matter; FF FF gives -1.
int16_t get16(const uint8_t *p, int off) {
  return static_cast<int16_t>(p[off] | (p[off + 1] << 8));
}

void put16(uint8_t *p, int off, int v) {
  p[off] = static_cast<uint8_t>(v & 0xFF);
  p[off + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// N counts elements but is used as a number of bytes, so T has to be a one-byte type.
template <size_t N, class T> void get_bytes(const uint8_t *p, int off, T (&field)[N]) {
  std::memcpy(field, p + off, N);
}

template <size_t N, class T> void put_bytes(uint8_t *p, int off, const T (&field)[N]) {
  std::memcpy(p + off, field, N);
}

void get_prt(const uint8_t *p, int off, PRTCFG &c) {
  c.type = get16(p, off);
  c.port = get16(p, off + 2);
  c.baud = get16(p, off + 4);
  c.landscape = get16(p, off + 6);
  c.unused = get16(p, off + 8);
}

void put_prt(uint8_t *p, int off, const PRTCFG &c) {
  put16(p, off, c.type);
  put16(p, off + 2, c.port);
  put16(p, off + 4, c.baud);
  put16(p, off + 6, c.landscape);
  put16(p, off + 8, c.unused);
}

// Stops at the first character that is not a digit, so "12x" gives 12; null gives 0.
uint32_t parse_u32(const char *s) {
  uint64_t v = 0;
  for (; s && *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + static_cast<uint64_t>(*s - '0');
    // Checked at each digit, so the 64-bit sum cannot overflow: 4294967296 is refused as 0.
    if (v > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace

// Fields sit at fixed byte positions in the image, odd ones included, so they are copied one by
// one rather than as a whole struct. The last ends at byte 306. sb_encode repeats the same
// offsets, so a change here has to be made there too.
void sb_decode(const uint8_t *p, SHAREDBLK &b) {
  get_bytes(p, 0, b.res0);
  b.alone_mark = get16(p, 2);
  get_bytes(p, 4, b.res4);
  get_bytes(p, 8, b.sysdir);
  get_bytes(p, 48, b.res48);
  get_bytes(p, 72, b.title);
  get_bytes(p, 90, b.res90);
  b.display = static_cast<uint16_t>(get16(p, 103));
  b.display_fixed = get16(p, 105);
  get_bytes(p, 107, b.res107);
  get_prt(p, 117, b.prt[0]);
  get_prt(p, 127, b.prt[1]);
  get_bytes(p, 137, b.res137);
  b.prt_kind = get16(p, 139);
  b.prt_select = get16(p, 141);
  get_bytes(p, 143, b.res143);
  b.spooler = get16(p, 147);
  get_bytes(p, 149, b.user);
  get_bytes(p, 165, b.res165);
  get_bytes(p, 171, b.project);
  b.user_class = get16(p, 203);
  get_bytes(p, 205, b.res205);
  b.scr_colour = get16(p, 207);
  b.hl_bg = get16(p, 209);
  b.fg = get16(p, 211);
  b.colour213 = get16(p, 213);
  b.colour215 = get16(p, 215);
  b.norm_bg = get16(p, 217);
  b.mono = static_cast<int8_t>(p[219]);
  b.mode = get16(p, 220);
  get_bytes(p, 222, b.batch_req);
  get_bytes(p, 254, b.batch_parm);
  b.exit_status = get16(p, 286);
  get_bytes(p, 288, b.res288);
  b.sys_types = p[303];
  b.insert_mode = p[304];
  b.command = get16(p, 305);
}

// The res fields are written back as they came in, so their bytes survive the round trip to the
// parent.
void sb_encode(const SHAREDBLK &b, uint8_t *p) {
  put_bytes(p, 0, b.res0);
  put16(p, 2, b.alone_mark);
  put_bytes(p, 4, b.res4);
  put_bytes(p, 8, b.sysdir);
  put_bytes(p, 48, b.res48);
  put_bytes(p, 72, b.title);
  put_bytes(p, 90, b.res90);
  put16(p, 103, b.display);
  put16(p, 105, b.display_fixed);
  put_bytes(p, 107, b.res107);
  put_prt(p, 117, b.prt[0]);
  put_prt(p, 127, b.prt[1]);
  put_bytes(p, 137, b.res137);
  put16(p, 139, b.prt_kind);
  put16(p, 141, b.prt_select);
  put_bytes(p, 143, b.res143);
  put16(p, 147, b.spooler);
  put_bytes(p, 149, b.user);
  put_bytes(p, 165, b.res165);
  put_bytes(p, 171, b.project);
  put16(p, 203, b.user_class);
  put_bytes(p, 205, b.res205);
  put16(p, 207, b.scr_colour);
  put16(p, 209, b.hl_bg);
  put16(p, 211, b.fg);
  put16(p, 213, b.colour213);
  put16(p, 215, b.colour215);
  put16(p, 217, b.norm_bg);
  p[219] = static_cast<uint8_t>(b.mono);
  put16(p, 220, b.mode);
  put_bytes(p, 222, b.batch_req);
  put_bytes(p, 254, b.batch_parm);
  put16(p, 286, b.exit_status);
  put_bytes(p, 288, b.res288);
  p[303] = b.sys_types;
  p[304] = b.insert_mode;
  put16(p, 305, b.command);
}

int shared_block_in(int argc, char **argv) {
  if (argc < 3 || !argv) return ST_NOTFOUND;
  PSBADDR a{};
  if (psb_resolve(argv[1], argv[2], SHAREDBLK_SIZE, a) != ST_OK) return ST_NOTFOUND;
  uint8_t image[SHAREDBLK_SIZE];
  if (psb_read(a, image, sizeof image) != ST_OK) return ST_NOTFOUND;
  // Decoded only after the whole image was read, so a failed call leaves shared_blk alone.
  sb_decode(image, shared_blk);
  g_parent = a;
  g_have_parent = true;
  if (argc == 6) {
    sb_reltype_addr = parse_u32(argv[3]);
    sb_relfield_addr = parse_u32(argv[4]);
    sb_load_mode = argv[5] ? argv[5][0] : 'A';
  }
  return ST_OK;
}

int shared_block_out(int argc, char **argv) {
  int r = ST_NOTFOUND;
  // The address kept by shared_block_in comes first; the arguments are resolved only when there is
  // none. A failed resolve or write gives ST_NOTFOUND.
  PSBADDR a = g_parent;
  bool have = g_have_parent;
  if (!have && argc >= 3 && argv) have = psb_resolve(argv[1], argv[2], SHAREDBLK_SIZE, a) == ST_OK;
  if (have) {
    uint8_t image[SHAREDBLK_SIZE];
    sb_encode(shared_blk, image);
    r = psb_write(a, image, sizeof image) == ST_OK ? ST_OK : ST_NOTFOUND;
  }
  return r;
}

int sb_set_sysdir(SHAREDBLK &b, const std::string &dir, std::string &tried) {
  // Makes the name end in a backslash, so "C:/SYS/" becomes "C:/SYS\" and an empty name a lone
  // backslash. tried receives the result even when it is too long.
  auto fits = [&](std::string d) {
    if (d.empty() || (d.back() != '\\' && d.back() != '/')) d += '\\';
    else d.back() = '\\';
    tried = d;
    // Equal length is refused too, since one byte is kept for the closing zero. The block is
    // untouched in that case.
    if (d.size() >= sizeof b.sysdir) return false;
    std::memset(b.sysdir, 0, sizeof b.sysdir);
    std::memcpy(b.sysdir, d.data(), d.size());
    return true;
  };
  if (fits(dir)) return ST_OK;
  std::string rel;
  tried.clear();
  // A name that is too long gets a second chance in relative form; when there is none, tried stays
  // empty.
  if (!pf_relative_name(dir.c_str(), rel)) return ST_FAIL;
  return fits(rel) ? ST_OK : ST_FAIL;
}
