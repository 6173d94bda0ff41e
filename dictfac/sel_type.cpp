// The type and relationship lists of the selection lists: every page built
// at once, sorted, into the page list.
#include <cstring>

#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/rlist.h"
#include "dictfac/sel.h"
#include "platform/status.h"
#include "ui/msg.h"
#include "ui/util.h"

namespace {

constexpr int TYPE_RELLIST = 36;
constexpr int TYPE_SELECTOR = 37;
constexpr int TYPE_ENTTYPE = 62;
// Lines of the first page before its "+" marker, of later pages between
// their markers.
constexpr int FIRST_PAGE_LINES = SEL_PAGE - 1;
// One line less than on the first page, since a "-" marker takes the top: with 18 lines to a page,
// 17 names and then 16. The last page needs no "+" but is still held to this limit.
constexpr int NEXT_PAGE_LINES = SEL_PAGE - 2;

// Both texts are cut to their column width and copied without their terminator, so the line stays
// blank-padded and can be compared and sorted by fixed columns.
void make_line(char *line, const char *name, const char *col1) {
  std::memset(line, ' ', SEL_LINE - 1);
  line[SEL_LINE - 1] = 0;
  std::memcpy(line + SEL_NAME_COL, name, strnlen(name, ENT_NAME_LEN));
  std::memcpy(line + SEL_COL1, col1, strnlen(col1, SEL_COL1_WIDTH));
  string_blank_ctrl(line, SEL_LINE - 1);
}

// Appends the line when its name matches the pattern's prefix, ignoring case.
int keep(int list, const char *line, const char *pattern, int prefix) {
  // A line that does not match counts as success; otherwise the callers would stop at the first
  // name outside the prefix.
  if (string_nicmp(line + SEL_NAME_COL, pattern, prefix) != 0) return ST_OK;
  int32_t n = 0;
  rlist_count(list, &n);
  return rlist_put(list, n, line);
}

int add_types(int list, const char *pattern, int prefix) {
  char line[SEL_LINE];
  for (int i = 0; typetab[i]; i++) {
    const TYPEDESC *t = typetab[i];
    // The cast keeps code characters above 127 from turning negative and being taken for blanks.
    if (sel_is_system_type(t->number) || !t->name || static_cast<unsigned char>(t->code[1]) <= ' ')
      continue;
    char code[ENT_CODE_LEN + 1] = {};
    std::memcpy(code, t->code, ENT_CODE_LEN);
    make_line(line, t->name, code);
    const int st = keep(list, line, pattern, prefix);
    if (st != ST_OK) return st;
  }
  return ST_OK;
}

// The relationship types from `from` (null: from any type), in one direction.
int add_relationships(int list, const TYPEDESC *from, const char *pattern, int prefix) {
  RELITER it{};
  // Failing to start the iteration means there is nothing to add, not an error; an empty result is
  // reported once, in sel_type_list.
  if (rel_iter_init(&it, from ? from->number : 255) != 1) return ST_OK;
  it.mode = 0;
  if (rel_iter_start(&it) != 1) return ST_OK;
  char line[SEL_LINE], name[100], full[100];
  int index = 0, dir = 0;
  while (it.next(&index, &dir, &it) == 1) {
    RELTYPE &e = reltypetab[index];
    e.dir = 0;
    if (rel_format_type(&e, name, 3) != 1 || rel_format_type(&e, full, 32) != 1) continue;
    make_line(line, name, full);
    const int st = keep(list, line, pattern, prefix);
    if (st != ST_OK) return st;
  }
  return ST_OK;
}

// Every page but the last fills exactly SEL_PAGE records. With 18 to a page, 40 lines give 17 and
// "+", then "-", 16 and "+", then "-" and 7: 44 records on 3 pages.
int copy_pages(int from, int to, int *pages) {
  int32_t n = 0, out = 0;
  rlist_count(from, &n);
  char line[SEL_LINE];
  auto put = [&](const char *l) { return rlist_put(to, out++, l); };
  auto marker = [&](bool down) {
    sel_set_marker(line, down);
    return put(line);
  };
  *pages = 0;
  int32_t i = 0;
  while (i < n) {
    int room = FIRST_PAGE_LINES;
    if (*pages > 0) {
      room = NEXT_PAGE_LINES;
      if (marker(false) != ST_OK) return ST_FAIL;
    }
    ++*pages;
    for (int k = 0; k < room && i < n; k++, i++) {
      const int st = rlist_get(from, i, line);
      if (st != ST_OK || put(line) != ST_OK) return ST_FAIL;
    }
    // The same test keeps the loop going, so a "+" always has a page behind it; exactly 17 lines
    // make one page without markers.
    if (i < n && marker(true) != ST_OK) return ST_FAIL;
  }
  return ST_OK;
}

}  // namespace

// Lines are gathered and sorted in a temporary list before paging, because markers belong to
// positions and a later sort would mix them with the names.
int sel_type_list(const char *pattern, TYPEDESC *type, int prefix, int list, int *pages) {
  *pages = 0;
  int tmp = -1;
  if (rlist_create_alloc(SEL_LINE, 4 * SEL_PAGE * SEL_LINE, &tmp) != ST_OK) return ST_FAIL;
  const int n = type->number;
  int st = ST_OK;
  if (n == TYPE_ENTTYPE || n == TYPE_SELECTOR) st = add_types(tmp, pattern, prefix);
  if (st == ST_OK && n == TYPE_SELECTOR) st = add_relationships(tmp, nullptr, pattern, prefix);
  // An unknown code gives null, which admits relationships from any type and leaves the choice to
  // the prefix.
  if (st == ST_OK && n == TYPE_RELLIST)
    st = add_relationships(tmp, type_by_code_or_name(pattern, ENT_CODE_LEN), pattern, prefix);
  int32_t count = 0;
  rlist_count(tmp, &count);
  if (st == ST_OK && count == 0) {
    msg_show(msg_ref(23));
    st = ST_FAIL;
  }
  if (st == ST_OK) {
    const RLSORTSPEC by_name{'T', SEL_NAME_COL, ENT_NAME_LEN, 1};
    st = rlist_sort(tmp, &by_name);
  }
  if (st == ST_OK) st = copy_pages(tmp, list, pages);
  // The steps above test st instead of returning, so the temporary list is released after a
  // failure too.
  rlist_free(tmp);
  return st == ST_OK ? ST_OK : ST_FAIL;
}
