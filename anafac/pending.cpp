// Stand-ins of the program (see pending.h).
#include "anafac/pending.h"

#include "anafac/analyses/anarun.h"

std::deque<int> ana_pend_menu_answers;

int ana_menu() {
  if (ana_pend_menu_answers.empty()) return 0;
  const int a = ana_pend_menu_answers.front();
  // Each answer is used once, so a menu loop gets 0 and ends after the last one.
  ana_pend_menu_answers.pop_front();
  return a;
}

int ana_ask_dmv_arrows() {
  ana_dmv_arrow_answer[0] = 'M';
  ana_dmv_arrow_answer[1] = 0;
  return 1;
}

