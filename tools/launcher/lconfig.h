// Settings of the launcher: the shared block it hands to the programs it
// starts, from a small readable configuration file.
//
// Configuration file: one setting a line, "name = value"; blank lines and
// lines starting with '#' are ignored; names in any letter case. Numbers are
// decimal or 0x hexadecimal. Texts are taken as written (blanks inside kept,
// around them dropped). Settings and their places in the block:
//   sysdir         system directory (a backslash is added when missing)
//   title          report header title (18 characters, blank-padded)
//   user           user identifier        project      project name
//   user_class     user class (64 read-only; 126, 127 lock handling)
//   display        display type (0x2001 or 0x0800 colour)
//   mono           monochrome flag        mode         mode word
//   screen_colour, highlight, foreground, normal       colours 0-15
//   printer1, printer2   type port baud-index landscape (four numbers)
//   printer_kind, printer_select, spooler
//   batch_output, batch_code, batch_parameter          batch request texts
//   system_types, insert_mode, command
#pragma once

#include <cstddef>
#include <string>

#include "ui/shared.h"

// The block for the bundled sample project with the given system directory.
void lc_defaults(SHAREDBLK &b, const char *sysdir);
// Apply a configuration text. 1, or -2 with the reason in err
// ("line N: ...").
int lc_parse(const char *text, size_t n, SHAREDBLK &b, std::string &err);
// Read and apply a configuration file. 1 or -2 (err set).
int lc_load(const char *path, SHAREDBLK &b, std::string &err);
