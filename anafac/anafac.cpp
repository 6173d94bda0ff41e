// The main program of anafac (see anafac.h).
#include "anafac/anafac.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/floc.h"
#include "anafac/amenu.h"
#include "anafac/output/view.h"
#include "dict/dictfile.h"
#include "dict/prog.h"
#include "keyfile/kf.h"
#include "platform/input.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "ui/msg.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "ui/util.h"

namespace {

const char k_open_failure[] = "Problem opening QNDictionary. Run Corvane if NOT using a Network.";

bool is(const char *arg, const char *word) { return arg && std::strcmp(arg, word) == 0; }
bool starts(const char *arg, const char *prefix) {
  return arg && std::strncmp(arg, prefix, std::strlen(prefix)) == 0;
}

// Copies at most n characters of a text that may be shorter (NUL ends it)
// into a field of size bytes, NUL-terminated.
void copy_field(char *dst, size_t size, const char *src, size_t n) {
  size_t i = 0;
  for (; src && i < n && i + 1 < size && src[i]; ++i)
    dst[i] = src[i];
  dst[i] = 0;
}

// The display types of the stand-alone set-up, searched in this order.
const struct {
  const char *name;
  uint16_t word;
} k_displays[] = {{"HERC", 0x0100}, {"TECM", 0x0400},   {"3270", 0x0200}, {"COMPAQ", 0x0400},
                  {"6300", 0x0800}, {"EGAM", 0x1000},   {"EGAC", 0x2001}, {"WANG", 0x4000},
                  {"TANDEM", 0x8000}, {"TI", 0x8100}, {"EGAX", 0x2002}};

void close_dictionary() { adict_close(&ana_dict); }

// The request of a block with mode word 20: the output name at +222, the
// request code after its NUL (in the same field), the parameter at +254.
void request_from_block() {
  const SHAREDBLK &b = shared_blk;
  const size_t field = sizeof b.batch_req;
  const size_t n = strnlen(b.batch_req, field);
  copy_field(ana_batch_output, sizeof ana_batch_output, b.batch_req, n);
  const char *code = n < field ? b.batch_req + n + 1 : "";
  const size_t cn = n < field ? strnlen(code, field - n - 1) : 0;
  std::string req = "/";
  req.append(code, cn);
  req += ' ';
  req.append(b.batch_parm, strnlen(b.batch_parm, sizeof b.batch_parm));
  std::memset(ANAREQ, 0, sizeof ANAREQ);
  copy_field(ANAREQ, sizeof ANAREQ, req.c_str(), req.size());
  if (ANAREQ[5] == 'X')
    ANAREQ[5] = 'M';
}

int16_t decimal(const char *text) {
  const long v = std::strtol(text, nullptr, 10);
  return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

// The failure of the dictionary's open: the line, a key, the exit.
int open_failed() {
  scr_puts(k_open_failure, 24, 2, SA_BRIGHT);
  ana_batch_report(k_open_failure);
  ana_wait_key_typed();
  return ANA_EXIT_NODICT;
}

int menu_loop() {
  static const char *const codes[] = {"DCA", "KVA", "DMV", "DNM", "SCR", "EPA", "ERA"};
  for (;;) {
    const int n = ana_menu();
    if (n < 1 || n > 7)
      return ANA_EXIT_DONE;
    if (n == 3 && ana_ask_dmv_arrows() == 0)
      continue;
    scr_puts("Generating matrices: ", 24, 1, 0);
    ana_run(codes[n - 1]);
  }
}

// Everything after the error point: 1.. the exit code of the run.
int run(int argc, char **argv) {
  const char *a1 = argc > 1 ? argv[1] : nullptr;
  const char *a2 = argc > 2 ? argv[2] : nullptr;
  // The open sets the mode word to 0: read it first.
  const bool from_block = shared_blk.mode == 20;
  const bool dpf = !from_block && starts(a1, "/") && starts(a2, "DPF");
  // A request from the command line is a batch request from the start too,
  // so that nothing before it waits for a key.
  if (from_block || dpf)
    ana_batch = 1;
  if (adict_open(&ana_dict, "PCQDD", 1) != ST_OK)
    return open_failed();
  floc_resolve(&ana_dict);
  vid_select_segment();
  if (from_block) {
    request_from_block();
  } else {
    if (!starts(a1, "/"))
      return menu_loop();
    std::memset(ANAREQ, 0, sizeof ANAREQ);
    if (dpf) {
      copy_field(ANAREQ, sizeof ANAREQ, a1, ANAREQ_LEN);
      copy_field(ana_batch_output, sizeof ana_batch_output, "output.dpf", 10);
    }
  }
  const char *code = ana_batch_dispatch();
  if (!code)
    return ANA_EXIT_NOTRUN;
  return ana_run(code) == 1 ? ANA_EXIT_DONE : ANA_EXIT_NOTRUN;
}

}  // namespace

const char *ana_batch_dispatch() {
  const char item = ANAREQ[6];
  const char *parm = ana_request_parameter();
  if (std::strncmp(ANAREQ + 1, "RCA", 3) == 0) {
    // A parameter that is no percentage from 1 to 100 leaves the thresholds.
    const int16_t t = decimal(parm);
    if (t >= 1 && t <= 100) {
      if (item == '5' || item == 'A')
        ana_dca_threshold5 = t;
      if (item == '6' || item == 'A')
        ana_dca_threshold6 = t;
    }
    return "DCA";
  }
  if (std::strncmp(ANAREQ + 1, "KVA", 3) == 0)
    return "KVA";
  if (std::strncmp(ANAREQ + 1, "SRA", 3) == 0)
    return "SCR";
  if (std::strncmp(ANAREQ + 1, "DNA", 3) == 0)
    return "DNM";
  if (std::strncmp(ANAREQ + 1, "DVA", 3) == 0) {
    // The arrow answer as the question takes it ('m' is 'M'); anything else,
    // or none, leaves the question's own answer M.
    const char answer = parm[0] == 'm' ? 'M' : parm[0];
    if (answer == '1' || answer == 'M')
      ana_dmv_arrow_answer[0] = answer;
    ana_dmv_arrow_answer[1] = 0;
    return "DMV";
  }
  if (std::strncmp(ANAREQ + 1, "EAA", 3) == 0) {
    if (item == 'A' || item == '3')
      copy_field(ana_epa_processing_element, ANA_ELEMENT_LEN, parm, ANA_ELEMENT_LEN - 1);
    if (item == 'A' || item == '4')
      copy_field(ana_epa_trace_element, ANA_ELEMENT_LEN, parm, ANA_ELEMENT_LEN - 1);
    return "EPA";
  }
  if (std::strncmp(ANAREQ + 1, "EVA", 3) == 0)
    return "ERA";
  return nullptr;
}

int ana_shared_block_in(int argc, char **argv) {
  if (!argv)
    return ADICT_NULL;
  return shared_block_in(argc, argv) == ST_OK ? ST_OK : ST_NOTFOUND;
}

void ana_display_env() {
  const char *v = std::getenv("DSP");
  if (!v)
    v = std::getenv("DSP ");
  if (!v) {
    std::printf("Display type not set\n");
    std::fflush(stdout);
    std::exit(ANA_EXIT_SETUP);
  }
  shared_blk.display = 0;
  for (int i = 0; i < 20 && *v == ' '; ++i)
    ++v;
  char value[20];
  size_t n = 0;
  for (; n < sizeof value - 1 && v[n]; ++n)
    value[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(v[n])));
  value[n] = 0;
  bool found = false;
  for (const auto &d : k_displays) {
    if (std::strncmp(d.name, value, n) == 0) {
      shared_blk.display = d.word;
      found = true;
      break;
    }
  }
  if (!found) {
    std::fprintf(stderr,
                 "anafac: DSP names no display type of HERC TECM 3270 COMPAQ 6300 EGAM EGAC "
                 "WANG TANDEM TI EGAX\n");
    std::exit(ANA_EXIT_SETUP);
  }
  // FORM as the rest of the suite reads it (a missing FORM ends the program
  // with "environment vector is not set"); the dictionary's open keeps the
  // whole directory, the block's shorter field holds it when it fits.
  const std::string dir = env_path("FORM", "");
  std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
  if (dir.size() < sizeof shared_blk.sysdir)
    std::memcpy(shared_blk.sysdir, dir.data(), dir.size());
  shared_blk.insert_mode = 1;
}

int ana_standalone_setup() {
  std::string dsp;
  if (const char *v = std::getenv("DSP"))
    dsp = v;
  for (char &c : dsp)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (dsp == "egac") {
    shared_blk.mono = 1;
  } else {
    shared_blk.alone_mark = 3;
    shared_blk.scr_colour = 7;
    shared_blk.hl_bg = 4;
    shared_blk.fg = 15;
    shared_blk.colour213 = 0;
    shared_blk.colour215 = 4;
    shared_blk.norm_bg = 0;
    shared_blk.mono = 0;
  }
  ana_display_env();
  if (shared_blk.display == 0x2002) {
    shared_blk.display = 0x2001;
    shared_blk.mono = 1;
    shared_blk.display_fixed = 1;
  }
  return ST_OK;
}

int ana_main(int argc, char **argv) {
  const char *a1 = argc > 1 && argv ? argv[1] : nullptr;
  const char *a2 = argc > 2 && argv ? argv[2] : nullptr;
  if (is(a1, "ALONE") || is(a2, "ALONE") || is(a2, "DPF")) {
    ana_standalone_setup();
  } else if (ana_shared_block_in(argc, argv) != ST_OK) {
    std::fprintf(stderr,
                 "anafac: no shared block at the address given; start it from the suite's menu "
                 "program (qlaunch), or stand-alone with ALONE or a request and DPF\n");
    return ANA_EXIT_NOBLOCK;
  }
  // The suite's start: the exit path and the store's relationship upkeep
  // (the entities the program writes keep the relationship records of what
  // they name). The block was copied in above; it is never copied back, and
  // the program has no message file.
  prog_start(argc, argv, 0);
  // The program has no message line: the store's notices show nothing.
  msg_line_off = true;
  // A batch request needs no screen; without a terminal it runs without.
  const bool batch = shared_blk.mode == 20 || (starts(a1, "/") && starts(a2, "DPF"));
  const bool screen_wanted = !batch || pv_terminal_there() || std::getenv("SUITE_HEADLESS");
  if (screen_wanted && scr_start() != ST_OK) {
    if (!batch)
      return ANA_EXIT_NOSCREEN;
  }
  if (pv_backend() == PV_NONE) {
    px_install();
    pk_set_batch(true);
  }
  ana_screens_install();
  ana_set_dict_close(close_dictionary);
  px_register(close_dictionary);
  const int code = ana_with_error_point([&] { return run(argc, argv); });
  close_dictionary();
  prog_end(code);
  scr_end();
  ana_batch_flush();
  return code;
}
