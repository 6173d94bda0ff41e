// Data Model Validation: the data model diagrams against the Data
// Relationships (DAR) of the project. The data model pass (graphpass.h)
// lists the connections no DAR describes, the DARs completed from their
// connection and the DARs that disagree with it; these are its reports.
// Diagrams are named without their type code.
#pragma once

void dmv_report_undescribed(int destination);
void dmv_report_modified(int destination);
void dmv_report_exceptions(int destination);

// The output driver of Data Model Validation (output_drivers.h): a batch
// request's reports or matrices, or the option dialog. 0.
int ana_report_dmv(int, int);
