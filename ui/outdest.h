// The output destination choice on row 23: File, Screen or Printer.
#pragma once

#include <cstdint>

enum : int16_t {
  OUT_NONE = 0,
  OUT_FILE = 1,
  OUT_PRINTER = 2,
  OUT_SCREEN = 4,
};

// The handle given for the screen destination (standard output: the report
// is written to the screen, not to a file).
enum : int { OUT_STDOUT = -100 };

struct OUTDEST {
  int16_t kind;      // OUT_*
  char name[25];     // 24 characters and a NUL ("CON" for the screen)
};
extern OUTDEST outdest;

// Shows "Where should output go?", offers the file (default name: a unique
// name and ".PRN"), the screen and the printer. For file and printer the
// file is created or truncated for reading and writing and *handle gets its
// file-layer handle; for the screen OUT_STDOUT. A file the program holds
// open itself is refused ("Unable to open that file") and the choice comes
// again. 1 chosen and opened, 26 ESC.
int out_choose_dest(int *handle);
// Clears row 23 from column 48.
void out_clear_prompt();
