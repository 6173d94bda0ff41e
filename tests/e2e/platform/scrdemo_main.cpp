// scrdemo: a small screen program for the end-to-end runs of the platform
// layer. Started through the launcher it takes the shared block, draws a
// box and shades in code page 437 on the shaded fill, shows its process id,
// and lists each key or click it gets (KEYCODE, F1 flag, mouse cell) until
// ESC or a right click; '!' starts the program SCRDEMO_CHILD names and shows
// its exit code; '#' crashes it (an abort) and '%' makes it busy for ever,
// never looking at the keys again, for the runs that show the terminal put
// back after a crash and after signals it does not come to take. It stores the number of keys as the exit status in
// the block, copies the block back and ends with 0. The exit path writes
// "closed.mark" in the current directory.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pfile.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "ui/key.h"
#include "ui/scr.h"
#include "ui/shared.h"

namespace {
void closed_mark() {
  int h = pf_open("closed.mark", PF_WRITE | PF_CREATE | PF_TRUNC);
  if (h >= 0) {
    pf_write(h, "closed\n", 7);
    pf_close(h);
  }
}
}  // namespace

int main(int argc, char **argv) {
  if (shared_block_in(argc, argv) != 1) {
    con_puts("scrdemo: start it through the launcher\n");
    return 2;
  }
  if (scr_start() != 1) return 3;
  px_register(closed_mark);
  scr.fill = shared_blk.mono > 0 ? SCR_FILL_MONO
                                 : static_cast<uint16_t>(((shared_blk.scr_colour & 0x0F) << 12) | 0x00B0);
  scr_clear_eos(1, 1);
  char line[81];
  std::memset(line, 0xCD, 30);
  line[0] = static_cast<char>(0xC9);
  line[29] = static_cast<char>(0xBB);
  line[30] = 0;
  scr_puts(line, 1, 1, SA_HIGH);
  std::snprintf(line, sizeof line, "\xBA pid %-21d \xBA", psys_pid());
  scr_puts(line, 2, 1, SA_HIGH);
  std::memset(line, 0xCD, 30);
  line[0] = static_cast<char>(0xC8);
  line[29] = static_cast<char>(0xBC);
  line[30] = 0;
  scr_puts(line, 3, 1, SA_HIGH);
  std::snprintf(line, sizeof line, "\xB0\xB1\xB2\xDB user %.16s", shared_blk.user);
  scr_puts(line, 4, 1, SA_NORMAL);
  scr_puts("ESC ends", 24, 1, SA_BRIGHT);
  scr_set_cursor(22, 1);
  con_printf("console line\r\n");

  scr_set_window(6, 20, 1, 80);
  scr_set_cursor(6, 1);
  int count = 0;
  for (;;) {
    int row = 0, col = 0;
    KEYCODE k = key_wait_event(&row, &col, 2);
    ++count;
    const char *child = std::getenv("SCRDEMO_CHILD");
    if (k == '#') std::abort();
    if (k == '%') {
      scr_puts("busy", 23, 1, SA_NORMAL);
      pv_flush();
      volatile unsigned long n = 0;
      for (;;) n = n + 1;
    }
    if (k == '!' && child) {   // a child program takes the terminal and gives it back
      const char *cargv[] = {child, "ZENTRAM", nullptr};
      std::snprintf(line, sizeof line, "child ended with %d", pp_spawn(child, cargv));
    } else if (k >= 1 && k <= 3) {
      std::snprintf(line, sizeof line, "key %d at %d,%d", k, row, col);
    } else {
      std::snprintf(line, sizeof line, "key %d f1 %d", k, key_f1_flag);
    }
    scr_clear_eol(scr.row, 1);
    scr_puts(line, scr.row, 1, SA_NORMAL);
    scr_line_feed();
    if (k == K_ESC || k == K_RIGHT_BUTTON) break;
  }
  shared_blk.exit_status = static_cast<int16_t>(count);
  shared_block_out(argc, argv);
  scr_end();
  return 0;
}
