// The dictionary store's calls into the services beside and below it:
// system errors and the message line, the shared block, forms, and the
// close-on-exit registration. Kept in one place so the store itself names
// each service once.
#pragma once

#include <cstdint>

struct FORMDEF;

// Shows system error <module> <n1>.<n2> and waits for a key.
void dsvc_system_error(const char *module, int n1, int n2);
// Shows a text on the message line and waits for a key; the text stays.
void dsvc_notice(const char *text);
// Both show nothing and wait for nothing in a program without a message
// line (msg_line_off, ui/msg.h): nobody would know what the key is for.
//
// The shared block's mode word and system directory, and the metamodel's
// load mode of the hand-over ('A', 'T', ...).
int dsvc_mode_word();
void dsvc_system_dir(char *out, int n);
char dsvc_load_mode();
// Keeps the status of a dictionary operation in the global status word.
void dsvc_set_status(int st);
// A program that keeps its system directory in a buffer of its own (the
// analysis program: the FORM directory, up to 60 characters, longer than the
// shared block's field) names it here; null goes back to the shared block's.
// The text is not copied: it must live as long as it is set.
void dsvc_set_system_dir(const char *dir);
// Forms of the system forms file.
int dsvc_form_load(const char *name16, FORMDEF **out);
void dsvc_form_free(FORMDEF *form);
// Offset of the last significant form data byte (-1 all blank); -3 when the
// form's data does not lie within datalen bytes.
int dsvc_form_data_end(FORMDEF *form, const unsigned char *data, int datalen);
// Registers the function that closes the dictionaries on any exit.
void dsvc_register_exit(void (*fn)());

// The layers below look things up in the dictionary through readers that
// the dictionary hands in while the project dictionary is open: the Table
// of Codes reader (a prefix read of TAB entities through a cursor of its
// own) and the rule checks behind IS TYPE and IS NAME.
void dsvc_plug_lookups();
void dsvc_unplug_lookups();
