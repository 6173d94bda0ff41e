// sdfac's main program: start and end of the run, the main menu and the
// actions on Data File entities, and the opening of a Data File's records.
#include "sdfac/sdf.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dict/audit.h"
#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/prog.h"
#include "dictfac/maint.h"
#include "dictfac/ops.h"
#include "dictfac/sel.h"
#include "keyfile/kf.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "reports/rpt.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/prompt.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "ui/util.h"

// Runs the screen data facility from a single state block, sdf, which holds the menu, the open
// user data file, its form and the current name. sdf_main starts the run, then loops: a menu
// choice becomes an action bit, and sdf_data_file_action prompts for names and sends the action to
// the dictionary maintenance, to Modify's check or to Execute. Execute checks the Data File
// entity, opens or creates its keyed file, switches the shared menu to its records form and puts
// everything back afterwards. sdf_start must succeed before an action runs, since each one works
// through the type's dictionary cursor.
SDFSTATE sdf;

namespace {

const char k_title[] = "SCREEN DATA ENTRY";
const char k_no_data_file[] = "Could not find that Data File - check type case or try selector list";
const char k_records_exist[] = "Records already exist for this Data File, therefore Modify not allowed";
const char k_no_screen[] = "A screen for that Data File does not exist";
const char k_bad_key_size[] = "Illegal Key Size - doesn't match key defined";
const char k_short_record[] = "Record length is less than the screen. Change record length or screen size";
const char k_too_small[] = "Referenced screen attempts to create a record smaller than min size. (5)";
const char k_too_large[] = "Referenced screen attempts to create a record larger than max size. (2047)";

// Negative until sdf_start registers close_records; a second start in the same process then does
// not register it again.
int exit_id = -1;

}  // namespace

// ---- the menu ----------------------------------------------------------------

MENUITEM sdf_menu_items[SDF_ITEMS + 1] = {
    {{" Modify", nullptr, nullptr}, 8, 3, "M", "Change an existing entry.", 5, 51, 0},
    {{"  Add", nullptr, nullptr}, 8, 3, "A", "Create a new entry.", 5, 61, 0},
    {{" Delete", nullptr, nullptr}, 8, 3, "D", "Erase an existing entry.", 5, 71, 0},
    {{"  Copy", nullptr, nullptr}, 8, 3, "C", "Make a copy of an existing entry.", 9, 51, MI_BLANK},
    {{" Rename", nullptr, nullptr}, 8, 3, "R", "Change name of an entry by specifying old and new name.", 9, 61, 0},
    {{"  List", nullptr, nullptr}, 8, 3, "L", "Display list of all selected entries.", 9, 71, 0},
    {{" Inspect", nullptr, nullptr}, 8, 3, "I", "Display selected entry.", 13, 51, 0},
    {{" Output ", nullptr, nullptr}, 8, 3, "O", "Produce a report describing all selected entries.", 13, 61, 0},
    {{"dummy", nullptr, nullptr}, 8, 3, nullptr, nullptr, 13, 71, MI_BLANK},
    {{"dummy", nullptr, nullptr}, 8, 3, nullptr, nullptr, 17, 51, MI_BLANK},
    {{" Execute", "   (X)  ", nullptr}, 8, 3, "X", "Create, modify or inspect Data File records.", 17, 61, 0},
    {{"dummy", nullptr, nullptr}, 8, 3, nullptr, nullptr, 17, 71, MI_BLANK},
    {{"  Exit", nullptr, nullptr}, 8, 3, "E", "Return to Main Menu", 17, 5, 0},
    {{nullptr, nullptr, nullptr}, 0, 0, nullptr, nullptr, 0, 0, 0},
};

// Indexed like sdf_menu_items, as are the two flag tables below, so an item moved or added there
// has to move in all of them.
const ACTMASK sdf_action_bits[SDF_ITEMS] = {
    ACT_MODIFY, ACT_ADD, ACT_DELETE, ACT_COPY, ACT_RENAME, ACT_LIST, ACT_INSPECT, ACT_OUTPUT, 0, 0,
    ACT_GENERATE,  // the Execute bit
    0, 0,
};

const uint16_t sdf_main_flags[SDF_ITEMS] = {
    0, 0, 0, MI_BLANK, 0, 0, 0, 0, MI_BLANK, MI_BLANK, 0, MI_BLANK, 0,
};

// Copy (index 3) loses its blank flag here, while indexes 9 to 11, with Execute in the middle, are
// neither drawn nor selectable.
const uint16_t sdf_records_flags[SDF_ITEMS] = {
    0, 0, 0, 0, 0, 0, 0, 0, MI_BLANK, MI_NOSEL | MI_HIDDEN, MI_NOSEL | MI_HIDDEN, MI_NOSEL | MI_HIDDEN, 0,
};

void sdf_menu_main() {
  for (int i = 0; i < SDF_ITEMS; i++) sdf_menu_items[i].flags = sdf_main_flags[i];
}

void sdf_menu_records() {
  for (int i = 0; i < SDF_ITEMS; i++) sdf_menu_items[i].flags = sdf_records_flags[i];
  // The main menu was left on Execute (10), which this form hides, so the highlight goes to the
  // first item.
  sdf.menu.current = 0;
}

TYPEDESC *sdf_type() { return type_by_number(SDE_TYPE); }

// ---- start and end -------------------------------------------------------------

namespace {

// Runs both as the exit handler and on the ordinary paths; clearing the pointer makes a second
// call do nothing.
void close_records() {
  if (sdf.records) {
    kf_close(sdf.records);
    kf_handle_free(sdf.records);
    sdf.records = nullptr;
  }
}

// The screen as the main menu shows it.
void main_screen() {
  scr_clear_eos(1, 1);
  scr_title(k_title);
  menu_draw(&sdf.menu, 0);
  sdf.restored = 1;
}

}  // namespace

int sdf_start() {
  fac_set_fill();
  scr_clear_eos(1, 1);
  scr_title(k_title);
  sdf.restored = 1;
  // The current name is kept blank-padded to its full width, so "no name yet" is 32 blanks and not
  // an empty string.
  std::memset(sdf.name, ' ', SDF_NAME_LEN);
  sdf.name[SDF_NAME_LEN] = 0;
  sdf.records = nullptr;
  sdf.form = nullptr;
  sdf.entity = nullptr;
  sdf.menu = MENU{sdf_menu_items, 0, 1, 0};
  sdf_menu_main();
  // Registered after sdf.records is set to null, so an exit before any Data File is opened finds
  // nothing to close.
  if (exit_id < 0) exit_id = px_register(close_records);
  // A report or a list that takes the screen has the menu drawn again.
  rpt_hooks.screen_taken = [] { sdf.restored = 0; };
  sel_clear();
  ent_ops_install();
  // The system directory is needed before anything is opened: without it
  // the run ends here (254) with nothing left open.
  env_path("FORM", "");

  int st = dict_open(&dict_files[0], "pcqdd", 0, 15, 15);
  if (st != ST_OK) {
    msg_system_error("QND", 1, st);
    key_wait();
    return ST_FAIL;
  }
  // A metamodel without the Data File type counts as a plain failure here, so the cursor is not
  // attached through a null type.
  st = sdf_type() ? dict_type_attach_cursor(sdf_type()) : ST_FAIL;
  if (st != ST_OK) {
    msg_system_error("SDE", 9, st);
    key_wait();
    msg_show(nullptr);
    // The project dictionary is open: close it again.
    dict_release_all();
    dict_close(&dict_files[0]);
    return ST_FAIL;
  }
  return ST_OK;
}

void sdf_stop() {
  close_records();
  scr.fill = SCR_FILL_BLANK;
  scr_clear_eos(1, 1);
  scr_set_cursor(1, 1);
  dict_release_all();
  dict_close(&dict_files[0]);
}

int sdf_main(int argc, char **argv) {
  if (shared_block_in(argc, argv) != ST_OK) {
    con_puts("sdfac: no shared block; start it from the suite's menu program or with qlaunch\n");
    return 2;
  }
  // The block is given back here only after a normal end (prog_end is not
  // asked to), and its exit status is left as the parent wrote it.
  prog_start(argc, argv, PROG_MESSAGES);
  // sdf_start draws on the screen, so it runs only once the screen is up; a failure of either one
  // ends the same way.
  int st = scr_start() == ST_OK ? sdf_start() : ST_FAIL;
  if (st != ST_OK) {
    prog_end(SDF_EXIT_START_FAILED);
    scr_end();
    // -2 masked to a byte is 254, the status the parent process sees.
    return SDF_EXIT_START_FAILED & 0xFF;
  }
  menu_draw(&sdf.menu, 0);
  for (;;) {
    // Anything but a made choice, ESC included, just asks again; the Exit item is the way out of
    // this loop.
    if (menu_choose(&sdf.menu, 0, nullptr) != ST_OK) continue;
    const int item = sdf.menu.current;
    // Tested before the table lookup, because Exit has no action bit of its own (its entry is 0).
    if (item == SDF_EXIT_ITEM) break;
    sdf_data_file_action(sdf_action_bits[item]);
  }
  sdf_stop();
  prog_end(ST_OK);
  shared_block_out(argc, argv);
  scr_end();
  return 0;
}

// ---- Data Files ----------------------------------------------------------------

int sdf_file_name(const unsigned char *rec) {
  sdf.filename[0] = 0;
  const int st = ent_file_name(sdf_type(), rec + SDE_FILE_OFF, sdf.filename);
  if (st == ST_OK) return ST_OK;
  sdf.filename[0] = 0;
  return ENT_BAD_FILE_NAME;
}

namespace {

// Whether a keyed file set of the name is there: it opens, or one of its
// files exists (a set that does not open still holds records).
bool records_exist(const char *name) {
  // A failed open is not taken as "no records": the two file names are tried next, so a set with
  // one file left still blocks Modify.
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) == ST_OK) {
    const int st = kf_open(h, name, 15, 15, KF_KIND_FIXED);
    kf_close(h);
    kf_handle_free(h);
    if (st == ST_OK) return true;
  }
  for (const char *ext : {".dat", ".idx"}) {
    // Twelve name characters, four for the extension and the terminator: 17 bytes.
    char part[SDE_FILE_LEN + 5];
    std::snprintf(part, sizeof part, "%s%s", name, ext);
    const int fh = pf_open(part, PF_READ);
    if (fh >= 0) {
      pf_close(fh);
      return true;
    }
  }
  return false;
}

int modify_data_file(TYPEDESC *type, char *name, char *name2) {
  unsigned char *rec = ent_record(type);
  const int st = dict_read_ge(type->cursor, rec, RECBUF_LEN, name, ENT_NAME_LEN, 48);
  if (st == ST_NOTFOUND || st == ST_END) {
    msg_show(k_no_data_file);
    return st;
  }
  if (st != ST_OK) return msg_report_failure(st);
  // An entity whose file name is not a plain one goes straight on to the maintenance form, since
  // no keyed set can be looked up under it.
  if (sdf_file_name(rec) == ST_OK && records_exist(sdf.filename)) {
    msg_show(k_records_exist);
    return ST_FAIL;
  }
  return fac_maint_action(type, ACT_MODIFY, 0, name, name2);
}

// Copies a fixed-width, blank-padded name and ends it; the target needs ENT_NAME_LEN + 1 bytes,
// and the source needs no terminator.
void put_name(char *to, const char *from) {
  std::memcpy(to, from, ENT_NAME_LEN);
  to[ENT_NAME_LEN] = 0;
}

}  // namespace

// Prompts for one name, or two for Copy and Rename, runs the action and then restores the main
// screen if something covered it. Once the form is loaded, a failing action still returns ST_OK;
// only ESC is passed on.
int sdf_data_file_action(ACTMASK action) {
  TYPEDESC *type = sdf_type();
  const bool two = (action & (ACT_COPY | ACT_RENAME)) != 0;
  const int flags = action == ACT_ADD ? 0 : two ? PROMPT_TWO | PROMPT_WILD1 : PROMPT_WILD1;
  // Holds both names side by side without a terminator: the first in the first ENT_NAME_LEN
  // characters, the second right after it.
  char answer[2 * ENT_NAME_LEN];
  std::memset(answer, ' ', sizeof answer);
  int st = prompt_names(answer, two ? "From Data File" : "Data File", two ? "To Data File" : nullptr, flags,
                        ENT_NAME_LEN);
  if (st == ST_ESC) {
    scr_clear_prompt();
    return ST_ESC;
  }
  char name[ENT_NAME_LEN + 1], name2[ENT_NAME_LEN + 1];
  put_name(name, answer);
  put_name(name2, answer + ENT_NAME_LEN);
  fac.redraw = true;
  if (action != ACT_MODIFY && action != sdf_action_bits[SDF_EXECUTE_ITEM]) {
    // The mask is wider than 16 bits and is handed over in two halves: 0x00020001 would go as
    // 0x0001 and 0x0002.
    st = fac_maint_action(type, static_cast<uint16_t>(action & 0xFFFF), static_cast<uint16_t>(action >> 16), name,
                          name2);
  } else {
    st = dict_type_load_form(type);
    if (st != ST_OK) return st;
    // A pattern such as "F*" or a blank name opens the selector list, and the picked name replaces
    // what was typed. An ESC there leaves st set, so the action below is skipped.
    if (std::memchr(name, '*', ENT_NAME_LEN) || static_cast<unsigned char>(name[0]) <= ' ') {
      st = sel_entity_list(name, type, SEL_PICK);
      if (st == ST_OK) put_name(name, sel_result);
    }
    if (st == ST_OK) {
      put_name(sdf.name, name);
      st = action == ACT_MODIFY ? modify_data_file(type, name, name2) : sdf_open_records(name);
    }
  }
  // Whatever took the screen (a form, a list, a report) has the menu back.
  if (!fac.redraw) sdf.restored = 0;
  fac.redraw = true;
  fac_set_fill();
  if (!sdf.restored) {
    // Redrawing clears the whole screen, message row included, so the text is copied first and
    // shown again afterwards, cut at 80 characters.
    char message[81] = {};
    if (msg_current) std::snprintf(message, sizeof message, "%s", msg_current);
    main_screen();
    if (message[0]) msg_show(message);
  }
  scr_clear_prompt();
  return st == ST_ESC ? ST_ESC : ST_OK;
}

// ---- a Data File's records ---------------------------------------------------

void sdf_records_title(const char *name, char *title, int size) {
  char padded[ENT_NAME_LEN + 1];
  std::memset(padded, ' ', ENT_NAME_LEN);
  padded[ENT_NAME_LEN] = 0;
  // The length is bounded because the name field in a record is blank-padded and need not end in a
  // zero byte. "F120" with its padding becomes "F120 RECORDS ".
  std::memcpy(padded, name, strnlen(name, ENT_NAME_LEN));
  int n = ENT_NAME_LEN;
  while (n > 0 && static_cast<unsigned char>(padded[n - 1]) <= ' ') n--;
  padded[n] = 0;
  std::snprintf(title, static_cast<size_t>(size), "%s RECORDS ", padded);
}

namespace {

int records_failed(int first, int status) {
  msg_system_error("SDE", first, status);
  key_wait();
  msg_show(nullptr);
  return ST_FAIL;
}

// The Data File's checks, and the record length fixed on the first use:
// 1, or the status after its message.
int check_data_file(TYPEDESC *type, unsigned char *rec) {
  const int len = sdf.form->cumlen;
  // Read as signed: a stored 0xFFFF is -1, which fails the key size test below and, as a record
  // length, counts as shorter than the screen.
  int reclen = static_cast<int16_t>(ent_get16(rec + SDE_RECLEN_OFF));
  const int keysize = static_cast<int16_t>(ent_get16(rec + SDE_KEYSIZE_OFF));
  if (keysize <= 0 || keysize > len) {
    msg_show(k_bad_key_size);
    return ST_FAIL;
  }
  if (reclen != 0 && reclen < len) {
    msg_show(k_short_record);
    return ST_FAIL;
  }
  // The sizes are checked before a length is stored: the entity never
  // holds a record length no file can have.
  const int want = reclen != 0 ? reclen : len;
  if (want < SDF_REC_MIN) {
    msg_show(k_too_small);
    return ST_FAIL;
  }
  if (want > SDF_REC_MAX) {
    msg_show(k_too_large);
    return ST_FAIL;
  }
  if (reclen == 0) {
    reclen = len;
    ent_put16(rec + SDE_RECLEN_OFF, static_cast<uint16_t>(reclen));
    int st = ent_audit_stamp(rec, AUD_MODIFY);
    // dict_modify_entity is given no name, only the cursor and the record, so the cursor is first
    // placed on this entity.
    if (st == ST_OK) st = dict_seek_key(type->cursor, reinterpret_cast<const char *>(rec + ENT_CODE_LEN), ENT_NAME_LEN, 0);
    if (st == ST_OK) st = dict_modify_entity(type->cursor, rec, type->reclen, 0);
    if (st != ST_OK) return records_failed(4, st);
  }
  // Set only after every check has passed; open_user_file creates the file from these two values.
  sdf.reclen = reclen;
  sdf.keysize = keysize;
  return ST_OK;
}

// The user data file open in sdf.records (created on first use): 1, or
// -2 after system error SDE 1.
int open_user_file(const unsigned char *rec) {
  if (sdf_file_name(rec) != ST_OK) return records_failed(1, ENT_BAD_FILE_NAME);
  int st = kf_handle_new(&sdf.records);
  if (st != ST_OK) return records_failed(1, st);
  st = kf_open(sdf.records, sdf.filename, 15, 15, KF_KIND_FIXED);
  if (st != ST_OK) {
    // Any failed open leads to a create, and the status reported below is then that of the create
    // or of the second open. The key offset goes through unchanged; one that is not 0 makes the
    // create fail.
    st = kf_create(sdf.filename, ".DAT", sdf.reclen, static_cast<int16_t>(ent_get16(rec + SDE_KEYOFF_OFF)),
                   sdf.keysize, 4, KF_KIND_FIXED);
    if (st == ST_OK) st = kf_open(sdf.records, sdf.filename, 15, 15, KF_KIND_FIXED);
  }
  if (st != ST_OK) {
    close_records();
    return records_failed(1, st);
  }
  return ST_OK;
}

}  // namespace

int sdf_records_open(char *name, char *title, int size) {
  TYPEDESC *type = sdf_type();
  if (!type->cursor && dict_type_attach_cursor(type) != ST_OK) return ST_FAIL;
  unsigned char *rec = ent_record(type);
  int st = dict_read_ge(type->cursor, rec, RECBUF_LEN, name, ENT_NAME_LEN, 0);
  if (st != ST_OK) {
    if (st != ST_NOTFOUND && st != ST_END) return msg_report_failure(st);
    msg_show(k_no_data_file);
    return st;
  }
  // One byte longer than the field and zeroed, so a screen name filling all 16 characters is still
  // terminated.
  char screen[SDE_SCREEN_LEN + 1] = {};
  std::memcpy(screen, rec + SDE_SCREEN_OFF, SDE_SCREEN_LEN);
  st = form_load(screen, &sdf.form, 0);
  if (st != ST_OK) {
    sdf.form = nullptr;
    msg_show(k_no_screen);
    return st == ST_FAIL ? ST_FAIL : ST_NOTFOUND;
  }
  // The record length is stored before the file is opened, so it stays in the entity even when the
  // open then fails, as with a bad file name.
  st = check_data_file(type, rec);
  if (st == ST_OK) st = open_user_file(rec);
  if (st == ST_OK && mem_alloc(&sdf.entity, SDF_ENTITY_COPY, "SDE", 13) != ST_OK) {
    close_records();
    st = ST_FAIL;
  }
  // Each failure gives back what was acquired before it, so sdf_records_close is needed only after
  // ST_OK.
  if (st != ST_OK) {
    form_free(sdf.form);
    sdf.form = nullptr;
    return st;
  }
  sdf_records_title(reinterpret_cast<const char *>(rec + ENT_CODE_LEN), title, size);
  // rec is the type's shared record buffer; the private copy keeps the Data File's values should
  // that buffer be read into again.
  std::memcpy(sdf.entity, rec, SDF_ENTITY_COPY);
  // Switched last, when nothing more can fail, so a refused Data File leaves the main menu as it
  // was.
  sdf_menu_records();
  return ST_OK;
}

void sdf_records_close() {
  close_records();
  form_free(sdf.form);
  sdf.form = nullptr;
  mem_free(&sdf.entity);
  sdf_menu_main();
  // sdf_menu_main changes only the flags, so the highlight is put back on Execute here; clearing
  // restored makes sdf_data_file_action redraw the main screen.
  sdf.menu.current = SDF_EXECUTE_ITEM;
  sdf.restored = 0;
}

int sdf_open_records(char *name) {
  // " RECORDS " and the terminator take 10 bytes, so the 16 beyond the name are enough for the
  // longest one.
  char title[ENT_NAME_LEN + 16];
  const int st = sdf_records_open(name, title, sizeof title);
  if (st != ST_OK) return st;
  sdf_records_menu(title);
  sdf_records_close();
  return ST_OK;
}
