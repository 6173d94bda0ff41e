// The list columns of an entity type: the two columns of the record's data
// that the Summary report prints and the selection lists and the List
// report show (the first), with their labels. They come from the label file
// "SLD.LST" (its layout: dict/metafile.h) that the metamodel load writes.
#pragma once

#include <cstdint>

struct TYPEDESC;

struct SUMCOLS {
  const TYPEDESC *type;     // null ends the built-in table
  const char *label1;       // never null ("" for none)
  uint16_t off1;            // from the record's data start, byte 120
  uint16_t width1;
  const char *label2;
  uint16_t off2;
  uint16_t width2;
};

// The type's columns, in an entry that stays valid until the next call.
// Without a label file path: the built-in entry of "Any Entity Type" for
// that type, else an entry without labels and with widths 0. With one: the
// type's record of the label file, labels trimmed; the "Any Entity Type"
// columns when it cannot be read. Widths never reach past the record buffer.
const SUMCOLS *rpt_summary_columns(const TYPEDESC *type);
