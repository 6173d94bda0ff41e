// The shared block: the settings of the user's work that the parent program
// keeps and hands to its children, and copies back from them.
//
// SHAREDBLK image, 307 bytes, integers little-endian; text fields are
// NUL-terminated when shorter than the field. Every offset is fixed and the
// reserved bytes are kept as they came:
//   0   2  reserved              2   2  stand-alone mark (3)
//   4   4  reserved              8  40  system directory, ends with "\"
//  48  24  reserved             72  18  report header title, blank-padded
//  90  13  reserved            103   2  display type (0x2001, 0x0800 colour)
// 105   2  display type fixed   107  10  reserved
// 117  10  first printer        127  10  second printer (PRTCFG, 5 words:
//          type, port, baud index, landscape, unused)
// 137   2  reserved             139   2  printer kind (11 PostScript)
// 141   2  printer selector     143   4  reserved
// 147   2  spooler flag         149  16  user identifier
// 165   6  reserved             171  32  project name
// 203   2  user class           205   2  reserved
// 207   2  screen colour        209   2  highlight background
// 211   2  foreground           213   2  colour (not read)
// 215   2  colour (not read)    217   2  normal background
// 219   1  monochrome (signed)  220   2  mode word
// 222  32  batch request        254  32  batch parameter
// 286   2  exit status          288  15  reserved
// 303   1  system-types switch  304   1  insert-mode byte (0 insert)
// 305   2  command word
//
// The block reaches a child as two decimal numbers in arguments 1 and 2 (on
// this system an inherited private memory file and the offset in it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int SHAREDBLK_SIZE = 307;

struct PRTCFG {
  int16_t type;       // 4, 5 LaserJet; 8..12
  int16_t port;       // 0 LPT1, 1 LPT2, n >= 2 COM(n - 1)
  int16_t baud;       // index 0-7
  int16_t landscape;  // non-zero: landscape
  int16_t unused;
};

struct SHAREDBLK {
  uint8_t res0[2];
  int16_t alone_mark;
  uint8_t res4[4];
  char sysdir[40];
  uint8_t res48[24];
  char title[18];
  uint8_t res90[13];
  uint16_t display;
  int16_t display_fixed;
  uint8_t res107[10];
  PRTCFG prt[2];
  uint8_t res137[2];
  int16_t prt_kind;
  int16_t prt_select;
  uint8_t res143[4];
  int16_t spooler;
  char user[16];
  uint8_t res165[6];
  char project[32];
  int16_t user_class;
  uint8_t res205[2];
  int16_t scr_colour;
  int16_t hl_bg;
  int16_t fg;
  int16_t colour213;
  int16_t colour215;
  int16_t norm_bg;
  int8_t mono;
  int16_t mode;
  char batch_req[32];
  char batch_parm[32];
  int16_t exit_status;
  uint8_t res288[15];
  uint8_t sys_types;
  uint8_t insert_mode;
  int16_t command;
};

// The program's copy of the block.
extern SHAREDBLK shared_blk;
// Kept by shared_block_in for the metamodel loader: the parent's table
// addresses of the six-argument form and the load mode letter ('A').
extern uint32_t sb_reltype_addr;
extern uint32_t sb_relfield_addr;
extern char sb_load_mode;

// Field-by-field conversion between the 307-byte image and the structure.
void sb_decode(const uint8_t *image, SHAREDBLK &b);
void sb_encode(const SHAREDBLK &b, uint8_t *image);

// Copy the block in from the parent's address in arguments 1 and 2. 1; 101
// when no address is given or it cannot be resolved (the block is left as
// it was). The programs' start (dict/prog.h) calls it.
int shared_block_in(int argc, char **argv);
// Copy the block back to the same address. 1, or 101 when there is no
// parent's block.
int shared_block_out(int argc, char **argv);

// Names the system directory in the block: as `dir` is written when that
// fits the field with its closing "\" and terminator, else relative to the
// current directory (where the programs run). 1; -2 when even the relative
// form does not fit (then `tried` holds it, or is empty when the directory
// does not exist) and the field is left as it was.
int sb_set_sysdir(SHAREDBLK &b, const std::string &dir, std::string &tried);
