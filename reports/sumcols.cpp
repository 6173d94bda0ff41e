// The list columns of the entity types, from the label file.
#include "reports/sumcols.h"

#include <cstring>

#include "dict/entity.h"
#include "dict/meta.h"
#include "ui/util.h"

namespace {

// "Any Entity Type": its alternate name and definition.
SUMCOLS any_entry() { return SUMCOLS{type_by_number(0), "Alternate Name", 0, 32, "Definition", 32, 60}; }

// A column that reaches past the record buffer is cut there.
void bound(uint16_t off, uint16_t &width) {
  constexpr int data = RECBUF_LEN - ENT_DATA_OFF;
  if (off >= data) width = 0;
  else if (off + width > data) width = static_cast<uint16_t>(data - off);
}

}  // namespace

const SUMCOLS *rpt_summary_columns(const TYPEDESC *type) {
  static SUMCOLS entry;
  static char labels[2][33];
  if (!meta_lst_path[0]) {
    const SUMCOLS any = any_entry();
    entry = type && any.type == type ? any : SUMCOLS{nullptr, "", 0, 0, "", 0, 0};
    return &entry;
  }
  LSTREC r{};
  if (!type || meta_lst_read(type->number, &r) != 1) {
    entry = any_entry();
    return &entry;
  }
  // The label buffers the metamodel load set up, or our own before that.
  char *l1 = meta_label1 ? meta_label1 : labels[0];
  char *l2 = meta_label2 ? meta_label2 : labels[1];
  std::memcpy(l1, r.label1, sizeof r.label1);
  std::memcpy(l2, r.label2, sizeof r.label2);
  string_trim(l1, 17);
  string_trim(l2, 17);
  entry = SUMCOLS{type_by_number(r.type), l1, r.off1, r.width1, l2, r.off2, r.width2};
  bound(entry.off1, entry.width1);
  bound(entry.off2, entry.width2);
  return &entry;
}
