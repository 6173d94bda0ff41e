// Stand-ins for the parts of the program that are not built yet: the
// EXTENDED ANALYSIS menu with its description pages, the arrow question of
// Data Model Validation and the choice of the video segment. Each is
// replaced by the real routine (of the same name) when that is written, and
// removed from here.
#pragma once

#include <deque>

// ana_menu: 0 Exit, or 1..7 the analysis chosen. The stand-in returns the
// answers queued here (for the tests of the menu loop), then 0.
extern std::deque<int> ana_pend_menu_answers;
int ana_menu();
// ana_ask_dmv_arrows: 1 answered (ana_dmv_arrow_answer set), 0 ESC. The
// stand-in answers "M".
int ana_ask_dmv_arrows();
