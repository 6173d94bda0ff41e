// Where Used and Expanded Output: the expansion of each selected entity and
// the printing of its rows (layouts in reports/expand.h).
#include "reports/expand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dict/els.h"
#include "dict/entity.h"
#include "dict/relrow.h"
#include "dict/rlist.h"
#include "platform/status.h"
#include "reports/channel.h"
#include "reports/format.h"
#include "reports/rpt.h"
#include "reports/rptline.h"

namespace {

// Turns selected entities into indented relationship listings, one entity at a time. The driver
// takes a key from the source or from the sorted rows, puts it alone into a reused key list, has
// that list expanded into a row list and prints the rows under an entity header. The line count,
// page number and first-entity mark live in the shared RPTOUT, so header and row printing must
// both keep its count right for page breaks and screen pauses. Each row list is closed after its
// entity, the key list once at the end.
enum : int {
  kScreenRows = 21,       // a screen pauses after this many rows
  kHeaderTop = 4,         // the line count after a page header and an entity header
  kKeyListBuf = 400,
};

std::string trimmed(const unsigned char *p, int n) {
  // The string takes all n bytes, so NULs padding a field become blanks below and are then trimmed
  // off the end.
  std::string s(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
  for (char &c : s)
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// "CODE name" of a row's key.
std::string side(const unsigned char *key) {
  return trimmed(key, ENT_CODE_LEN) + " " + trimmed(key + ENT_CODE_LEN, ENT_NAME_LEN);
}

int entity_header(RPTOUT *o, const unsigned char *key) {
  if (o->first) {
    rpt_output_begin(o);
  } else if (o->dest.screen) {
    const int st = rpt_screen_pause(o);
    if (st != ST_OK) return st;
  }
  const bool top = o->first || o->lines == 0;
  // With 52 lines used the two header lines still fit (54); with 53 they would make 55, so a page
  // header comes first.
  if (top || o->lines + 2 > RPT_PAGE_LINES) {
    rpt_page_header(&o->dest, o->fmt->title, o->width, &o->page);
    o->lines = kHeaderTop;
  } else {
    o->lines += 2;
  }
  o->first = false;
  RPTLINE l;
  l.put(0, "TYPE");
  l.put(5, key, ENT_CODE_LEN);
  l.put(40, "NAME");
  l.put(45, key + ENT_CODE_LEN, ENT_NAME_LEN);
  rpt_puts(&o->dest, "\n");
  l.write(&o->dest, o->width);
  return ST_OK;
}

// The next entity's key: from the source, or from the sorted rows.
int next_key(RPTDEF *def, RPTSRC *src, int sortlist, int reclist, int32_t rows, int32_t *done,
             unsigned char *key) {
  // Source order: status 34 counts as a delivered record here, and the key is the start of
  // src->rec.
  if (sortlist < 0) {
    int st = rpt_poll_stop();
    if (st != ST_OK) return st;
    st = rpt_source_next(src, src->rec);
    if (st != ST_OK && st != 34) return st;
    std::memcpy(key, src->rec, ENTREF_LEN);
    return ST_OK;
  }
  if (*done >= rows) return ST_END;
  int st = rpt_poll_stop();
  if (st != ST_OK) return st;
  std::vector<unsigned char> row(static_cast<size_t>(std::max(def->reclen, uint16_t{64})) + 64, 0);
  st = rlist_get(sortlist, (*done)++, row.data());
  if (st != ST_OK) return st;
  if (reclist >= 0) {
    // With a reclist, the sorted row begins with six digits that index it: "000012" fetches record
    // 12, which overwrites the sorted row in the buffer. The digits are copied out first because
    // atol needs a terminator.
    char digits[7];
    std::memcpy(digits, row.data(), 6);
    digits[6] = '\0';
    st = rlist_get(reclist, std::atol(digits), row.data());
    if (st != ST_OK) return st;
  }
  std::memcpy(key, row.data(), ENTREF_LEN);
  return ST_OK;
}

// Prints the rows of one entity's expansion.
int print_rows(RPTOUT *o, const unsigned char *key, const RELEXPAND &res) {
  int st = entity_header(o, key);
  unsigned char row[RELROW_LEN] = {}, prev[RELROW_LEN] = {};
  for (int32_t i = 0; st == ST_OK && i < res.count; i++) {
    st = rpt_poll_stop();
    if (st != ST_OK) break;
    st = rlist_get(res.list, i, row);
    if (st != ST_OK) break;
    // The first row gets null instead of the zeroed prev, so it is printed in full.
    st = rpt_fmt_where_used(o, row, i > 0 ? prev : nullptr);
    std::memcpy(prev, row, RELROW_PAIRS_LEN);
    // Tested before the loop looks at st again, so a write failure yields 5 whatever the row
    // returned.
    if (rpt_output_failed(o)) return 5;
  }
  if (st == ST_OK && !o->dest.screen) {
    rpt_puts(&o->dest, "\n\n");
    o->lines += 2;
  }
  // Covers the closing blank lines, which come after the last check in the loop.
  if (st == ST_OK && rpt_output_failed(o)) return 5;
  return st;
}

}  // namespace

int rpt_fmt_where_used(RPTOUT *o, const unsigned char *row, const unsigned char *prev) {
  // A new page or screen shows the from side again.
  if (o->dest.screen) {
    if (o->lines >= kScreenRows) {
      const int st = rpt_screen_pause(o);
      if (st != ST_OK) return st;
      prev = nullptr;
    }
  } else if (o->lines > RPT_PAGE_LINES) {
    rpt_page_header(&o->dest, o->fmt->title, o->width, &o->page);
    o->lines = RPT_HEADER_LINES;
    prev = nullptr;
  }
  const int level = row[RPT_LEVEL_BYTE];
  // The level must match too, so the same entity at another level is printed in full.
  const bool same = prev && prev[RPT_LEVEL_BYTE] == level && std::memcmp(prev, row, ENTREF_LEN) == 0;
  std::string from = side(row);
  std::string verb = trimmed(row + RELROW_VERB, RELROW_VERB_LEN);
  if (same) {
    if (std::memcmp(prev + RELROW_VERB, row + RELROW_VERB, RELROW_VERB_LEN) == 0) verb.assign(verb.size(), ' ');
    // Blanks of the same length replace the text, which keeps the to side in the column it would
    // have had.
    from.assign(from.size(), ' ');
  }
  const std::string text = from + " " + verb + " " + side(row + RELROW_KEYB);
  const int width = std::min(o->width, RPTLINE::kWide);
  // Level 2 starts at column 7. If 75 characters must fit a width of 79, 7 + 75 is too much and
  // the line moves left to column 4; text as wide as the page starts at column 1 and loses its
  // indentation.
  int col = 1 + 3 * level;
  if (col + static_cast<int>(text.size()) > width) col = std::max(1, width - static_cast<int>(text.size()));
  RPTLINE l;
  l.put(col, text.data(), static_cast<int>(text.size()));
  l.write(&o->dest, width);
  o->lines++;
  return ST_OK;
}

int rpt_expand_driver(RPTDEF *def, RPTRUN *ctx, RPTSRC *src, RPTOUT *out, int sortlist, int reclist,
                      int32_t rows, int32_t *entities) {
  *entities = 0;
  const int levels = def->fmt.format == RPT_EXPANDED ? RPT_EXPANDED_LEVELS : RPT_WHERE_USED_LEVELS;
  unsigned char keybuf[kKeyListBuf];
  int keys = -1;
  int st = rlist_create(ELSITEM_LEN, keybuf, sizeof keybuf, &keys);
  if (st != ST_OK) return st;
  int32_t done = 0;
  for (;;) {
    // Zeroed for each entity, since next_key fills only the first ENTREF_LEN bytes of the list
    // item.
    unsigned char key[ELSITEM_LEN] = {};
    st = next_key(def, src, sortlist, reclist, rows, &done, key);
    if (st == ST_END || st == ST_NOTFOUND) {
      st = ST_OK;
      break;
    }
    if (st != ST_OK) break;
    // Emptied first, so the expansion starts from this entity alone and not from the earlier ones
    // as well.
    rlist_clear(keys);
    st = rlist_put(keys, 0, key);
    if (st != ST_OK) break;
    // A fresh copy for each entity keeps the caller's own input list in ctx untouched.
    RPTRUN run = *ctx;
    run.inlist = static_cast<int16_t>(keys);
    RELEXPAND res;
    int reached = 0;
    st = rel_expand_levels(&run, levels, def, nullptr, &res, &reached);
    if (st != ST_OK) {
      // Only a failed or stopped expansion sets the flag here; other failures just end the loop
      // with their status.
      out->stop = true;
      break;
    }
    // No list means nothing to print or close, and the entity is not counted.
    if (res.list < 0) continue;
    if (res.count > 0) {
      st = print_rows(out, key, res);
      if (st == ST_OK) ++*entities;
    }
    // Closed before st is tested, so a failed print does not leak the list.
    rlist_close(res.list);
    if (st != ST_OK) break;
  }
  rlist_close(keys);
  return st;
}

// Without a previous row the from side and the verb are never blanked.
int rpt_fmt_expanded_record(RPTOUT *o, unsigned char *record) { return rpt_fmt_where_used(o, record, nullptr); }
