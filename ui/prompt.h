// The title line and the name prompt on rows 21-22.
#pragma once

// Prompt flags.
enum : int {
  PROMPT_TWO = 1,     // two boxes (source and destination)
  PROMPT_WILD1 = 2,   // box 1 allows "*" and blanks
  PROMPT_WILD2 = 4,   // box 2 allows "*" and blanks
};

// Clears rows 2 and 3 with plain blanks and writes text at row 2, column 4.
void scr_title(const char *text);
// Clears rows 21 and 22 from column 34.
void scr_clear_prompt();
// The name prompt: one or two boxes of min(width, 32) ending at column 79,
// labels left of them. answer holds width bytes per box (box 2 at
// answer + width), edited in place. 1 accepted, 26 ESC.
int prompt_names(char *answer, const char *label1, const char *label2,
                 int flags, int width);
