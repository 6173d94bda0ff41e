// Entity-Relationship Validation: the entity-relationship diagrams against
// the Data N-Ary Relationships (DNR) of the project. The entity-
// relationship pass (graphpass.h) lists the DNRs completed from their
// drawing and every participant whose cardinalities differ between the
// drawing and the DNR; these are its reports. Diagrams are named without
// their type code.
#pragma once

void era_report_modified(int destination);
void era_report_exceptions(int destination);

// The output driver of Entity-Relationship Validation (output_drivers.h): a batch
// request's reports or matrices, or the option dialog. 0.
int ana_report_era(int, int);
