// Element Access & Derivation: every element followed from the records that
// hold it, through the data flows that explode to those records (or to the
// element itself), to the processes those flows enter or leave on the data
// flow diagrams; where each element is used and where it is produced.
//
// The run before these phases: the scan, the elements' Base/Derived flags,
// the explosion in mode 0 (every record top-level, so `records` holds them
// all) and the data flow diagram pass, which fills "Process Data Flows"
// (process x drawn flow: 1 the flow enters the process, 2 it leaves it, 3
// both). Then:
//   Phase Four  "Data Flow Contents (All Levels)" (flow x element): 1 for
//               every lowest-level element of the record a flow explodes
//               to, or for the element itself. A target the analysis does
//               not know joins `elements`: an element with its Base/Derived
//               byte read from the dictionary by its whole name ('B' when
//               there is none), a record with 'R'.
//   Phase Five  "Data Flow Contents (One Level)" (flow x target): 1 in the
//               cell of the record or element each flow explodes to.
//   Phase Six   "Process Element Access" (process x element): the access of
//               each element for each process through the flows drawn at
//               it, 1 IN, 2 OUT, 3 both (UPD).
// Phase Four counts the flows and elements once at its start; the later
// phases and the reports see what it appended.
#pragma once

// Each phase: 0 when the user ended the analysis (ESC and Y), else 1.
int ana_epa_phase_four();
int ana_epa_phase_five();
int ana_epa_phase_six();

// The six reports, each to the page writer's destination given (1 screen,
// 2 file or printer, 8 entity list).
void epa_unexploded_flows(int destination);
void epa_unprocessed_elements(int destination);
// Reports 3 and 4 take every element whose name matches their pattern
// (ana_epa_processing_element, ana_epa_trace_element: a name, or a prefix
// ended by '*'), in byte order of the element items.
void epa_element_processing(int destination);
void epa_element_traceability(int destination);
void epa_misused_base(int destination);
void epa_misused_derived(int destination);
// Report k (1 to 6) in menu order; nothing for any other k.
void ana_epa_report(int k, int destination);

// The output driver (output_drivers.h): a batch request's reports or
// matrices, or the option dialog with its element steps. 0.
int ana_report_epa(int, int);
