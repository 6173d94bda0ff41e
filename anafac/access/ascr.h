// The analysis program's screen helpers: the fill words its clears use, and
// its way of drawing and choosing menus (the fill word the last screen set
// comes back before a choice; ESC never leaves a single menu).
//
// Fill words (character in the low byte, attribute in the high): the shade
// word is ana_fill_word() (ahelp.h), the plain blank word 0x0720.
#pragma once

#include <cstdint>

struct MENU;

enum : int { ASCR_BADPOS = -21, ASCR_NULL = -3 };
constexpr uint16_t ASCR_BLANK = 0x0720;

// The word the last ascr_set_fill set (0x07B0 at start).
extern uint16_t ascr_saved_fill;

// Makes the word the current and the saved fill word and clears the whole
// screen. 1.
int ascr_set_fill(uint16_t fill);
// The row from the column to its end with the word, which must be the
// shade word or the blank word (else -21 and nothing cleared); -21 for a
// position off the screen. 1.
int ascr_clear_eol(int row, int col, uint16_t fill);
// A rectangle with the word; -21 for bounds the screen refuses. 1.
int ascr_clear_rect(int top, int bottom, int left, int right, uint16_t fill);

// menu_draw(menu, 0); -3 for a null menu.
int ana_menu_draw(MENU *menu);
// The saved fill word made current, then a choice in the one menu (ESC and
// the right button ignored): 1; -3 for a null menu.
int ana_menu_choose(MENU *menu);
// The same over a null-ended stack, ESC allowed: 1 chosen (index: the menu
// of the stack it was made in), 26 cancelled; -3 for a null argument.
int ana_menu_choose_stack(MENU **stack, int *index);
