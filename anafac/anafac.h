// anafac, the extended-analysis program: start-up from the suite's menu
// program (the shared block's address in arguments 1 and 2) or stand-alone,
// the dictionary opened and its field locations resolved, then one batch
// request or the EXTENDED ANALYSIS menu.
//
// Command line:
//   anafac ALONE                 stand-alone, the menu
//   anafac /REQUEST DPF          stand-alone batch request into "output.dpf"
//   anafac SEG OFF [...]         from the menu program (qlaunch); mode word
//                                20 in the block runs the block's request
// A request: '/', the batch code (RCA KVA SRA DNA DVA EAA EVA), a character
// not read, the output kind (R reports, M matrices), the item ('1'..'8' or
// 'A'), a separator and the parameter text. Stand-alone runs take the
// display type from DSP and the system directory from FORM.
//
// Exit codes: see ANA_EXIT_* in anafac/access/ahelp.h.
#pragma once

// The program's entry.
int ana_main(int argc, char **argv);
// The block from the parent's address: 1; -3 for a null argument array; 101
// when the arguments name no block the platform's link accepts.
int ana_shared_block_in(int argc, char **argv);
// Stand-alone set-up from DSP and FORM; ends the program with 254 when one
// is missing or the display type is unknown. 1.
int ana_standalone_setup();
void ana_display_env();
// The batch code's analysis code ("RCA" -> "DCA", ...), null when unknown;
// sets the parameters the request carries.
const char *ana_batch_dispatch();
