// Data Normalization: after the explosion in its normalization mode (only
// top-level records flagged Normalized, without repeating members and with
// a key element reach `records`), the key dependencies between those
// records, the records the data entities explode to, and the cardinalities
// of the data relationships carried over to the records; then seven reports
// and seven matrices.
//
// Marks: any of "K123456789" is a key element ('K' a whole key, a digit one
// part of a concatenated key); 'E', a blank and anything else a non-key
// element; 0 (no cell) means the record does not hold the element.
//
// rec_dependencies(A, B), both top-level records: 'M' when the whole key of
// A lies in B and B has key elements that A lacks (A has many B), '1' when
// A has one B; a pair is written both ways or not at all.
// entity_records(d, j): 'X' for the record j (of entity_record_list) that
// data entity d (of dar_list) names. entity_record_rels(A, B): the
// Data Relationships letter of (entity of A, entity of B).
#pragma once

// The four steps: key comparison of every pair of top-level records, many
// to many made one to one, the data entities' records, and their
// cardinalities. 0 when the user ended the analysis with ESC and Y (what
// was written stays), else 1.
int ana_dnm_phases();
// The steps one by one, each 0 on ESC and Y, else 1: Phase Four (the key
// comparison of every pair of top-level records), Phase Five (many to many
// both ways becomes one to one), Processing DAE (the data entities'
// records; "DNM DAR" and the error road when the type cannot be bound) and
// Phase Six (the cardinalities on the records).
int ana_dnm_phase_four();
int ana_dnm_phase_five();
int ana_dnm_entity_records();
int ana_dnm_phase_six();

// The seven reports in menu order, each to the page writer's destination
// (1 screen, 2 file or printer, 8 entity list).
void dnm_repeating_groups(int destination);
void dnm_access_conflicts(int destination);
void dnm_matching_keys(int destination);
void dnm_record_dependencies(int destination);
void dnm_dae_exceptions(int destination);
void dnm_model_relationships(int destination);
void dnm_dar_conflicts(int destination);
// Report k (1 to 7); nothing for any other k.
void ana_dnm_report(int k, int destination);

// The driver: batch reports and matrices, or the option dialog. 0.
int ana_report_dnm(int, int);
