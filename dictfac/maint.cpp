// Entity maintenance: the name prompt, the dispatcher, Add, Modify and
// Inspect through the type's form, and what the actions share.
#include "dictfac/maint.h"

#include <cctype>
#include <cstring>

#include "dict/audit.h"
#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dictfac/fac.h"
#include "dictfac/ops.h"
#include "dictfac/sel.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "reports/builtin.h"
#include "reports/showforms.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/prompt.h"
#include "ui/util.h"

namespace {

// Delete and Output on a pattern skip the selection list for this type number; fac_maint_action
// passes the pattern on as typed.
constexpr int TYPE_ENTTYPE = 62;

// The verb code the next new Relationship Verb gets; -1 until the first.
int next_verb_code = -1;

}  // namespace

// ---- helpers of the actions ----------------------------------------------------------

unsigned char *ent_record(TYPEDESC *type) { return type->recbuf ? type->recbuf : RECBUF; }

// Attaches the type's cursor on first use. ST_NOTFOUND and ST_END both count as a missing entity,
// and that becomes ST_FAIL after the message, so callers see ST_NOTFOUND from neither case.
int ent_read_exact(TYPEDESC *type, const char *name) {
  if (!type->cursor) dict_type_attach_cursor(type);
  const int st = dict_read_ge(type->cursor, ent_record(type), RECBUF_LEN, name, ENT_NAME_LEN, 0);
  if (st == ST_OK) return ST_OK;
  if (st == ST_NOTFOUND || st == ST_END) {
    msg_show(msg_ref(31));
    return ST_FAIL;
  }
  return msg_report_failure(st);
}

// Every status other than ST_OK gives false, a failing read included; ent_name_free is the one
// that tells the two apart.
bool ent_stored(TYPEDESC *type, const char *name) {
  if (!type->cursor) dict_type_attach_cursor(type);
  return dict_seek_key(type->cursor, name, ENT_NAME_LEN, 0) == ST_OK;
}

int ent_name_free(TYPEDESC *type, const char *name) {
  if (!type->cursor) dict_type_attach_cursor(type);
  const int st = dict_seek_key(type->cursor, name, ENT_NAME_LEN, 0);
  if (st == ST_OK) {
    msg_show(msg_ref(9));
    return ST_FAIL;
  }
  // Only a definite miss makes the name free. A read failure is reported and returned, so Add does
  // not go on with a name it could not check.
  return st == ST_NOTFOUND || st == ST_END ? ST_OK : msg_report_failure(st);
}

bool ent_has_file(const TYPEDESC *type) {
  // The whole field must end inside the record buffer; ent_store_file_name copies its 12 bytes
  // without a check of its own and relies on this one.
  return (type->kind == 'S' || type->kind == 'L' || type->kind == 'I') && type->fnoff > 0 &&
         type->fnoff + ENT_FILE_NAME_LEN <= RECBUF_LEN;
}

void ent_store_file_name(const TYPEDESC *type, unsigned char *rec) {
  char name[ENT_FILE_NAME_LEN + 1];
  std::memset(name, ' ', ENT_FILE_NAME_LEN);
  name[ENT_FILE_NAME_LEN] = 0;
  char unique[8] = {};
  unique_name(unique);
  // Seven bytes, not eight: the terminator of the unique name must not land in the blank-filled
  // field. With extension "STC" the result is seven characters, ".STC" and one blank; kind 'I'
  // keeps five blanks.
  std::memcpy(name, unique, 7);
  if (type->kind != 'I') {
    name[7] = '.';
    std::memcpy(name + 8, type->ext, strnlen(type->ext, 3));
  }
  string_upper(name);
  std::memcpy(rec + type->fnoff, name, ENT_FILE_NAME_LEN);
}

namespace {

// The keyed sets of the suite itself: never a data entry's files.
const char *const reserved_sets[] = {"PCQDD", "SLD", "FORMSYS", "FORMUSER"};

// A data entry's file name: the text up to its first blank or control
// character, letters, digits, "-" and "_", not a set of the suite's own nor
// a device.
int data_entry_name(const unsigned char *field, char *out) {
  char f[ENT_FILE_NAME_LEN + 1];
  int n = 0;
  // Stops at a blank, a control character or any byte from 0x7F up, so what follows the name in
  // the field is ignored.
  while (n < ENT_FILE_NAME_LEN && field[n] > ' ' && field[n] < 0x7F) {
    f[n] = static_cast<char>(field[n]);
    n++;
  }
  f[n] = 0;
  if (n == 0) return 0;
  string_upper(f);
  bool ok = true;
  // No dot, slash or colon passes, so the name can carry neither a path nor an extension. The
  // comparison with the reserved sets works because the name is already upper case: "pcqdd" is
  // refused as "PCQDD".
  for (int i = 0; ok && i < n; i++) ok = std::isalnum(static_cast<unsigned char>(f[i])) || f[i] == '-' || f[i] == '_';
  for (const char *r : reserved_sets) ok = ok && std::strcmp(f, r) != 0;
  if (!ok || pf_is_device(f)) return ENT_BAD_FILE_NAME;
  // Copies the terminator too, at most 13 bytes. On the other returns out is left untouched.
  std::memcpy(out, f, static_cast<size_t>(n) + 1);
  return ST_OK;
}

}  // namespace

int ent_file_name(const TYPEDESC *type, const unsigned char *field, char *out) {
  if (type->kind == 'I') return data_entry_name(field, out);
  // Stored names read back with zero bytes where trailing blanks were.
  char f[ENT_FILE_NAME_LEN + 1];
  for (int i = 0; i < ENT_FILE_NAME_LEN; i++) f[i] = field[i] ? static_cast<char>(field[i]) : ' ';
  f[ENT_FILE_NAME_LEN] = 0;
  const int len = string_trimlen(f, ENT_FILE_NAME_LEN);
  if (len == 0) return 0;
  string_upper(f);
  // For extension "STC" the wanted length is 8 + 3 = 11. "CHART01.STC" passes; "SUB/XYZ.STC" has
  // the right length and its dot at index 7, but fails on the slash at index 3.
  const int want = 8 + static_cast<int>(strnlen(type->ext, 3));
  bool ok = len == want && f[7] == '.';
  for (int i = 0; ok && i < 7; i++) ok = (f[i] >= 'A' && f[i] <= 'Z') || (f[i] >= '0' && f[i] <= '9');
  // The type's extension may be in lower case, while the stored name has been raised to upper
  // case, so each extension character is raised before comparing.
  for (int i = 8; ok && i < want; i++) ok = std::toupper(static_cast<unsigned char>(type->ext[i - 8])) == f[i];
  if (!ok) return ENT_BAD_FILE_NAME;
  std::memcpy(out, f, static_cast<size_t>(len));
  out[len] = 0;
  return ST_OK;
}

// ---- the name prompt and the dispatcher ---------------------------------------

int fac_ask_names(TYPEDESC *, uint16_t low, uint16_t high, char *name, char *name2) {
  if (ent_check_access(low, high) != ST_OK) return ST_FAIL;
  std::memset(name, ' ', ENT_NAME_LEN);
  name[ENT_NAME_LEN] = 0;
  std::memset(name2, ' ', ENT_NAME_LEN);
  name2[ENT_NAME_LEN] = 0;
  // The cast comes first so that the high word is shifted in the width of ACTMASK; the low word
  // then fills the lower 16 bits.
  const ACTMASK action = static_cast<ACTMASK>(high) << 16 | low;
  const char *label1 = "Name ";
  const char *label2 = nullptr;
  int flags = PROMPT_WILD1;
  // Add takes no wildcard, since a new entity needs one exact name.
  if (action == ACT_ADD) {
    flags = 0;
  } else if (action == ACT_COPY || action == ACT_RENAME) {
    label1 = "From ";
    label2 = "  To ";
    flags = PROMPT_TWO | PROMPT_WILD1;
  } else if (fac_action_format(action) != 0 && action != ACT_INSPECT) {
    label1 = "Name Range ";
  }
  // Both names lie back to back without a terminator, the second from offset 32. The copies below
  // move 32 bytes each and so keep the NULs already set behind name and name2; after ESC both
  // names stay blank.
  char answer[2 * ENT_NAME_LEN];
  std::memset(answer, ' ', sizeof answer);
  const int st = prompt_names(answer, label1, label2, flags, ENT_NAME_LEN);
  if (st == ST_ESC) {
    scr_clear_prompt();
    return ST_ESC;
  }
  std::memcpy(name, answer, ENT_NAME_LEN);
  std::memcpy(name2, answer + ENT_NAME_LEN, ENT_NAME_LEN);
  return st;
}

int fac_maint_action(TYPEDESC *type, uint16_t low, uint16_t high, char *name, char *name2) {
  if (!type || ent_check_access(low, high) != ST_OK) return ST_FAIL;
  const ACTMASK action = static_cast<ACTMASK>(high) << 16 | low;
  // A form left from an earlier action is dropped, so the form actions below load a new one. The
  // two relationship reports get neither form nor cursor here.
  if (type->formp) {
    form_free(type->formp);
    type->formp = nullptr;
  }
  int st = ST_OK;
  if (action == ACT_ADD || action == ACT_MODIFY || action == ACT_INSPECT || action == ACT_OUTPUT)
    st = dict_type_load_form(type);
  else if (action != ACT_REL_LIST && action != ACT_REL_SUMMARY)
    st = dict_type_attach_cursor(type);
  if (st != ST_OK) return ST_FAIL;
  const int format = fac_action_format(action);
  // An empty name becomes a pattern for all entities. For Add this means a blank name is refused
  // as a wildcard, with message 3.
  if (static_cast<unsigned char>(name[0]) <= ' ') name[0] = '*';
  const bool wild = type_name_wildcard(name) != 0;

  if (action == ACT_ADD) {
    if (wild) {
      msg_show(msg_ref(3));
      return ST_FAIL;
    }
  } else if (action == ACT_INSPECT || (format == 0 && action != ACT_DELETE)) {
    st = sel_pick_one(name, type);
    if (st != ST_OK) return st;
  } else if ((action == ACT_DELETE || action == ACT_OUTPUT) && wild && type->number != TYPE_ENTTYPE) {
    st = sel_entity_list(name, type, SEL_PICK_OR_ALL);
    if (st != ST_OK) return st;
    // The list's answer replaces the typed name: either the pattern, kept for all matches, or the
    // one name picked.
    std::memcpy(name, sel_result, ENT_NAME_LEN);
  }

  // A non-zero format decides before the switch, so an action that has one does not reach the
  // cases below.
  if (format != 0) return rpt_run_builtin(type, nullptr, static_cast<unsigned>(format), name, nullptr, 0);
  switch (action) {
    case ACT_ADD: return ent_edit(type, name, 0, ENT_MODE_ADD, high);
    case ACT_MODIFY: return ent_edit(type, name, 0, ENT_MODE_MODIFY, high);
    case ACT_DELETE: return ent_delete(name, type, 1);
    case ACT_COPY: return ent_copy(name, name2, type);
    case ACT_RENAME: return ent_rename(name, name2, type);
    case ACT_INSPECT: return ent_inspect(name, type);
    default:
      msg_show(msg_ref(14));
      return ST_FAIL;
  }
}

// ---- editing one entity -----------------------------------------------------------

int ent_edit(TYPEDESC *type, char *name, int depth, int mode, int high) {
  if (depth < 0) depth = 0;
  int st;
  if (mode != ENT_MODE_ADD && mode != ENT_MODE_MODIFY && mode != ENT_MODE_INSPECT) {
    msg_system_error("QND", 32, mode);
    key_wait();
    st = ST_FAIL;
  } else if (!type || ent_check_access(static_cast<uint16_t>(mode), static_cast<uint16_t>(high)) != ST_OK) {
    st = ST_FAIL;
  } else {
    st = ent_prepare(type, name, mode);
    if (st == ST_OK) {
      int key = 0;
      st = ent_edit_loop(ent_record(type), mode, high, depth, &key);
      // Only F3 leads to a save. Leaving the loop with ST_OK by another key returns ST_OK with
      // nothing written by ent_save.
      if (st == ST_OK && key == K_F3 && mode != ENT_MODE_INSPECT) st = ent_save(type, mode);
    }
  }
  // Runs after failures as well, but only at the outermost level: an edit zoomed into from another
  // must leave the outer one its cursors and forms.
  if (depth == 0) dict_release_all();
  return st;
}

int ent_prepare(TYPEDESC *type, char *name, int mode) {
  if (mode == ENT_MODE_ADD) return ent_prepare_add(name, type);
  if (mode == ENT_MODE_MODIFY) return ent_prepare_modify(name, type);
  return ent_read_exact(type, name);
}

int ent_prepare_add(char *name, TYPEDESC *type) {
  if (ent_check_access(ACT_ADD, 0) != ST_OK) return ST_FAIL;
  // Checked before the buffer is cleared, so a refused name leaves its contents alone. The
  // clearing in turn must precede the verb code, which is written straight into the record.
  if (ent_name_free(type, name) != ST_OK) return ST_FAIL;
  unsigned char *rec = ent_record(type);
  std::memset(rec, 0, RECBUF_LEN);
  if (type->number == RLV_TYPE && ent_verb_code(type, rec) != ST_OK) return ST_FAIL;
  std::memcpy(rec, type->code, ENT_CODE_LEN);
  ent_pad_name(rec + ENT_CODE_LEN, name, ENT_NAME_LEN);
  if (ent_audit_stamp(rec, AUD_ADD) != ST_OK) return ST_FAIL;
  if (ent_has_file(type)) ent_store_file_name(type, rec);
  return ST_OK;
}

int ent_prepare_modify(char *name, TYPEDESC *type) {
  const int st = ent_read_exact(type, name);
  if (st != ST_OK) return st;
  // The lock check works on the record, so it follows the read. Its own status lets the caller
  // tell a lock from a missing entity.
  if (ent_check_lock(ACT_MODIFY, 0, ent_record(type)) != ST_OK) return ENT_LOCKED;
  return ST_OK;
}

int ent_save(TYPEDESC *type, int mode) {
  unsigned char *rec = ent_record(type);
  // Remembers the count of system errors; if the write raises it, the failure has been shown and
  // is not reported a second time below.
  const long shown = msg_system_errors();
  int st;
  if (mode == ENT_MODE_ADD) {
    st = dict_add_entity(type->cursor, rec, type->reclen, 0);
  } else {
    st = ent_audit_stamp(rec, AUD_MODIFY);
    if (st != ST_OK) {
      msg_system_error("QND", 32, st);
      key_wait();
      return ST_FAIL;
    }
    // Editing may have moved the cursor, so it is set again by the name in the record before the
    // replacement. An Add needs no such step and was stamped in ent_prepare_add.
    st = dict_seek_key(type->cursor, reinterpret_cast<const char *>(rec + ENT_CODE_LEN), ENT_NAME_LEN, 0);
    if (st == ST_OK) st = dict_modify_entity(type->cursor, rec, type->reclen, 0);
  }
  // A failed relationship-record write has been reported by the store.
  if (st != ST_OK && msg_system_errors() != shown) return ST_FAIL;
  return msg_report_failure(st);
}

int ent_inspect(char *name, TYPEDESC *type) {
  if (!type || ent_check_access(ACT_INSPECT, 0) != ST_OK) return ST_FAIL;
  // The dispatcher has normally loaded the form already; this serves a call that comes without
  // one.
  if (!type->formp && dict_type_load_form(type) != ST_OK) return ST_FAIL;
  int st = ent_read_exact(type, name);
  if (st != ST_OK) return st;
  unsigned char *rec = ent_record(type);
  if (ent_check_lock(ACT_INSPECT, 0, rec) != ST_OK) return ST_FAIL;
  ent_copy_audit(rec, type);
  fac.redraw = false;
  return rpt_show_forms(type->formp, rec, type);
}

// ---- verb codes ---------------------------------------------------------------------

int ent_verb_code(TYPEDESC *type, unsigned char *record) {
  // Scans on the first use and again once the codes have run out, so a highest code freed by a
  // delete can be given anew.
  if (next_verb_code < 0 || next_verb_code >= VERB_CODE_NONE) next_verb_code = ent_verb_code_scan(type);
  if (next_verb_code >= VERB_CODE_NONE) {
    msg_show(msg_ref(54));
    return ST_FAIL;
  }
  // The counter advances here, not at the save, so an abandoned Add leaves its code unused for the
  // run. With 5 the highest stored, this verb gets 6 and the next 7.
  record[RLV_CODE_OFF] = static_cast<unsigned char>(next_verb_code++);
  return ST_OK;
}

int ent_verb_code_scan(TYPEDESC *type) {
  // A cursor and a buffer of its own: the record being made stays as it is.
  static DICTCUR cur;
  static unsigned char buf[RECBUF_LEN];
  dict_cursor_init(&dict_files[0], &cur, type, KEY_ENTITY);
  int highest = 0;
  int st = dict_read_ge(&cur, buf, sizeof buf, "", 0, 0);
  while (st == ST_OK) {
    if (buf[RLV_CODE_OFF] > highest) highest = buf[RLV_CODE_OFF];
    st = dict_read_next(&cur, buf, sizeof buf, 0);
  }
  if (st != ST_END && st != ST_NOTFOUND) msg_report_status(st);
  // Gaps below the highest code are not filled. No verbs gives 1, a highest of 253 gives 254, the
  // last usable code, and 254 or 255 gives VERB_CODE_NONE.
  return highest > 253 ? VERB_CODE_NONE : highest + 1;
}

// Needed when another dictionary is opened in the same process, since the kept counter would
// otherwise go on from the old one's codes.
void ent_verb_code_reset() { next_verb_code = -1; }
