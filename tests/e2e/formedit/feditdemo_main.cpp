// feditdemo: shows the form engine's test form in the terminal and edits
// it. Arguments: the system directory (with its closing "/", holding
// formsys and qdd190.msg) and a result file, which gets the key that ended
// the editing and the record's form data in hexadecimal.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "ui/fedit.h"
#include "ui/form.h"
#include "ui/msg.h"
#include "ui/scr.h"
#include "ui/shared.h"

int main(int argc, char **argv) {
  if (argc < 3 || std::strlen(argv[1]) >= sizeof shared_blk.sysdir) {
    con_puts("usage: feditdemo SYSDIR/ RESULTFILE\n");
    return 2;
  }
  std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
  std::memcpy(shared_blk.sysdir, argv[1], std::strlen(argv[1]));
  shared_blk.display = 0x2001;
  shared_blk.fg = 7;
  shared_blk.norm_bg = 1;
  shared_blk.hl_bg = 3;
  if (scr_start() != 1) return 3;
  msg_file_open();
  FORMDEF *form = nullptr;
  int st = form_load("FEDIT.MAIN", &form, FORM_LOAD_SYS);
  if (st != 1) {
    scr_end();
    con_printf("feditdemo: form not loaded (%d)\n", st);
    return 4;
  }
  std::vector<unsigned char> data(static_cast<size_t>(form->cumlen), 0);
  scr.fill = SCR_FILL_BLANK;
  scr_clear_eos(1, 1);
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  int key = form_edit(form, data.data(), FEDIT_STORED);
  std::string out = "key " + std::to_string(key) + "\n";
  char hex[4];
  for (size_t i = 0; i < data.size(); i++) {
    std::snprintf(hex, sizeof hex, "%02x", data[i]);
    out += hex;
  }
  out += "\n";
  int h = pf_open(argv[2], PF_WRITE | PF_CREATE | PF_TRUNC);
  if (h >= 0) {
    pf_write(h, out.data(), out.size());
    pf_close(h);
  }
  form_free(form);
  form_files_close();
  msg_file_close();
  scr_end();
  return 0;
}
