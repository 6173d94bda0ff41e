// What the launcher does, standing in for the suite's menu program, when a
// program ends with command word 2 in the shared block (analysis
// preparation): the diagram programs that prepare the queued diagrams are not
// part of this suite, so the preparation here only takes the diagrams off
// the queue, emptying "apqueue.bin" in the current directory to its header.
#pragma once

// 1 when the queue was emptied (or held no entry), with the number of
// entries taken off in *taken; 101 when there is no queue file, -2 when it
// is not a queue file or cannot be changed (it is then left as it was).
int lc_analysis_prep(long *taken = nullptr);
// The launcher's line about it (without the program's name): what was done
// with the queue, for the result rc and count of lc_analysis_prep.
const char *lc_analysis_prep_text(int rc, long taken, char *buf, int n);
