// What the forms loader needs from the rest of the program: memory for the
// parts of a page, the system-error line with its key wait, and the system
// directory of the shared block.
#pragma once

#include <cstddef>

// Zeroed memory for a form part, or null.
void *form_mem_alloc(size_t n);
void form_mem_free(void *p);

// Shows system error "SDF" 7.n on the message line, waits for a key; -2.
int form_sys_error(int n);

// The system directory of the shared block (ends with its own separator;
// empty for the current directory).
const char *form_sys_dir();

// ---- test hooks ----------------------------------------------------------
// Fail the n-th allocation from now (1-based); 0 clears.
void form_env_fail_alloc(long n);
// The second number of the last system error shown, 0 when none; cleared.
int form_env_last_error();
