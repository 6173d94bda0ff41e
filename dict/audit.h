// The audit fields of entity records, the user's access rights, record
// locks and the change stamp of the System Definition.
//
// Audit fields (record bytes 40-119, dict/entity.h): last modified by (16),
// modification date (int32 YYMMDD), modification count (int16), added by
// (16), add date (int32 YYMMDD), last project (16), locked by (16), lock date
// (int32 YYMMDD), lock flag ('L' locked, 0 free), one byte not used. A date
// is YY x 10000 + MM x 100 + DD of the date text time_stamp gives
// (ui/util.h): 5 March 1987 is 870305, 5 March 2025 is 250305.
//
// From the shared block (ui/shared.h) come the user identifier, the first
// 16 characters of the project name, the user class and the mode word.
// User classes: 64 read-only; 126 another user's lock refuses changes; 127
// another user's lock may be broken after a question; any other class does
// not look at locks. Locks are only honoured and cleared here, never set by
// these programs.
//
// System Definition (type SYD, 65): its change date as a DATE16 at record
// byte 180 and the change time "hh:mm:ss" at byte 182. While the mode word
// is 29 (system-definition upkeep) the dictionary notes each write or
// delete of a type that belongs to the system definition, and the close of
// a dictionary stamps the first System Definition entity with the time of
// the last such change.
#pragma once

#include <cstdint>

#include "ui/date.h"

struct TYPEDESC;

// The action bits (the entity facility's action mask) that decide an
// action's class; only the low word of the mask counts, except for Analysis
// Prep (high word 0x200), which hands the dictionary to another program to
// write.
enum : uint16_t {
  AUD_ACT_ADD = 0x1,
  AUD_ACT_DELETE = 0x2,
  AUD_ACT_MODIFY = 0x4,
  AUD_ACT_INSPECT = 0x8,
  AUD_ACT_COPY = 0x100,
  AUD_ACT_RENAME = 0x200,
  AUD_ACT_PREP_HIGH = 0x200,
};

// Stamp flags of ent_audit_stamp.
enum : int {
  AUD_ADD = 0x1,
  AUD_MODIFY = 0x2,
  AUD_SET_LOCK = 0x4,
  AUD_CLEAR_LOCK = 0x8,
  AUD_PROJECT = 0x10,
};

enum : int {
  AUD_LEN = 80,             // bytes 40-119
  USER_READONLY = 64,
  USER_LOCK_REFUSES = 126,
  USER_LOCK_ASKS = 127,
  MODE_SYSDEF = 29,
  SYD_TYPE = 65,
  SYD_DATE_OFF = 180,
  SYD_TIME_OFF = 182,
  SYD_TIME_LEN = 8,
};

// 1 creating (Add, Copy), 2 changing (Delete, Modify, Rename), 0 the rest.
int ent_action_class(uint16_t low, uint16_t high);
// 1; -2 after message 16 when a read-only user asks for a creating or
// changing action, or for Analysis Prep.
int ent_check_access(uint16_t low, uint16_t high);
// 0 not locked, 1 locked by this user, 2 locked by another user.
int ent_lock_owner(const unsigned char *record);
// 1 go ahead, -2 refused (message 16, 17 or a declined 18). Class 127's
// yes clears the lock in the record in memory.
int ent_check_lock(uint16_t low, uint16_t high, unsigned char *record);
// Message 18 beside the entity's name, one key: 1 for Y.
int ent_ask_break_lock(const unsigned char *record);
// Stamps the record in memory. 1, or -2 (system error QND 21 for
// contradictory flags or a read-only user; a lock of another user that
// class 126 may not break or that class 127 keeps).
int ent_audit_stamp(unsigned char *record, int flags);
// Copies the 80 audit bytes behind the type's data (record byte = the
// type's record length), where the form's audit page shows them.
void ent_copy_audit(unsigned char *record, const TYPEDESC *type);
// Today's date as YYMMDD, from a date text "DD-MMM-YY" (ui/util.h).
int32_t ent_date_long(const char *datetext);

// System Definition stamp (mode word 29).
void ent_note_sysdef_change(TYPEDESC *type, int on_delete);
// Run by the close of a dictionary: 1, or the failing status (shown by the
// caller as system error QND 24).
int ent_stamp_sysdef();
// The date of the last change noted: 1 with the date, -2 when none.
int ent_sysdef_date(DATE16 *out);
// Forgets the change of the run (a new run; tests).
void ent_sysdef_reset();
