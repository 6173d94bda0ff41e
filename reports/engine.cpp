// The run of a report: records from the source channel, through the
// selections and an optional sort, to the output channel; the stop question
// between records.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rlist.h"
#include "platform/status.h"
#include "dict/relrow.h"
#include "reports/channel.h"
#include "reports/expand.h"
#include "reports/format.h"
#include "reports/rpt.h"
#include "ui/fedit.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/outdest.h"
#include "ui/rule.h"
#include "ui/util.h"

namespace {

// Runs one report from a definition and a run context. Run::execute works out the record length
// and sort row layout, opens the source and then the output, and calls main_loop, which prints
// each record at once or stores a sort row for it. In a sorted run walk_sorted then sorts the rows
// and fetches each record again before it is printed. Formats that expand print through
// rpt_expand_driver. The Run object holds the channels, lists and buffers these steps share, and
// release must follow execute whatever its status.
constexpr int kRecListBuf = 4000;   // memory of the record list of a sorted list run

// Such records are found again by their number in the record list, others by type code and name in
// the dictionary. This choice fixes the prefix of the sort row, so building and reading a row must
// both ask here.
bool keyed_by_number(const RPTDEF *def) { return def->flags & (RPT_DOM_LIST | RPT_DOM_REL); }

bool expands(unsigned format) { return format == RPT_EXPANDED || format == RPT_WHERE_USED; }

// The text may fill all max characters without a terminator, so the search for its end is bounded.
std::string_view text_of(const char *p, size_t max) { return std::string_view(p, strnlen(p, max)); }

// The sort fields in use: indexes below the catalogue count up to the first
// RPT_NONE.
int sort_fields(const RPTDEF *def, int *width) {
  int n = 0, w = 0;
  while (n < RPT_NSORT && def->sort[n] != RPT_NONE && def->sort[n] >= 0 && def->sort[n] < def->catcount) {
    w += def->cat[def->sort[n]].dlen;
    n++;
  }
  *width = w;
  // The width is the sum of the display lengths: fields of 6 and 32 characters give 38.
  return n;
}

// Shows a failing status as system error QND <category>.<status> with a key
// wait; -2.
int report_failure(int st) {
  last_status = st;
  msg_system_error("QND", msg_status_category(), st);
  key_wait();
  return ST_FAIL;
}

// One occurrence of a catalogue field as text (its display length).
void field_text(const FORMCAT &f, const unsigned char *record, int occ, char *out, int width) {
  // Occurrences lie stride bytes apart: with dataoff 39 and stride 10, occurrence 2 starts at byte
  // 59. The caller's buffer needs width + 1 bytes for the terminator.
  const int off = f.dataoff + occ * f.stride;
  form_format_value(out, width, record + off, f.type, f.size, f.dec, f.dpict);
  out[width] = '\0';
}

// A name pattern (a "*" ends its significant part) against a field's text.
bool direct_match(std::string_view pattern, const char *text) {
  const size_t star = pattern.find('*');
  std::string_view value(text);
  // Only the part before the star counts, so "B1*" takes "B1" and "B10". Without a star the whole
  // text must be equal once trailing blanks are cut, so "B07" takes a name padded to 32
  // characters.
  if (star != std::string_view::npos) return value.substr(0, star) == pattern.substr(0, star);
  auto trim = [](std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
  };
  return trim(value) == trim(pattern);
}

// Whether the rule line holds for some occurrence of the field.
bool line_holds(const FORMCAT &f, const unsigned char *record, const char *rule, bool direct) {
  const std::string_view r = text_of(rule, RPT_RULE_LEN);
  // A field with an occurrence count of 0 is still tested once.
  const int occurs = std::max<int>(1, f.occurs);
  const int width = std::max<int>(1, f.dlen);
  std::vector<char> text(static_cast<size_t>(width) + 1);
  const std::string_view pict = text_of(f.dpict, FORM_PICT_LEN);
  for (int k = 0; k < occurs; k++) {
    field_text(f, record, k, text.data(), width);
    if (direct ? direct_match(r, text.data()) : rule_eval(text.data(), r, pict) == ST_OK) return true;
  }
  return false;
}

// The definition and context belong to the caller. The output channel is not closed by release, so
// each path of execute after a successful open_output has to close it.
struct Run {
  RPTDEF *def;
  RPTRUN *ctx;
  const RPTFMTROW *row = nullptr;
  uint16_t saved_reclen = 0;
  int worklen = 0;
  bool sorting = false;
  int rowlen = 0;
  RLSORTSPEC spec{};
  unsigned char *rec = nullptr;       // the record buffer
  unsigned char *own = nullptr;       // allocated for relationship domains
  unsigned char *recbuf = nullptr;    // memory of the record list
  int sortlist = -1, reclist = -1;
  RPTSRC *src = nullptr;
  RPTOUT *out = nullptr;
  int32_t count = 0;

  // The source goes first because its record pointer may be the own buffer freed below. The record
  // length is put back because execute may have lowered it in the caller's definition.
  void release() {
    if (src) rpt_source_close(src);
    if (sortlist >= 0) rlist_close(sortlist);
    if (reclist >= 0) rlist_close(reclist);
    delete[] recbuf;
    delete[] own;
    def->reclen = saved_reclen;
  }

  // Re-reads the record of a sort row and prints it.
  int print_row(const char *sortrow) {
    // A numbered row starts with six digits, "000012" for item 12 of the record list. Sorting
    // moves the rows but not the records, so these digits are the only link between them.
    if (keyed_by_number(def)) {
      char digits[7];
      std::memcpy(digits, sortrow, 6);
      digits[6] = '\0';
      const int st = rlist_get(reclist, std::atol(digits), rec);
      if (st != ST_OK) return report_failure(st);
    } else {
      char code[4];
      std::memcpy(code, sortrow, 3);
      code[3] = '\0';
      TYPEDESC *t = type_by_code_or_name(code, 3);
      if (!t) return report_failure(ST_NOTFOUND);
      // The source's own cursor: its walk is over.
      dict_cursor_init(&dict_files[0], src->cur, t, KEY_ENTITY);
      const int st = dict_read_ge(src->cur, rec, worklen, sortrow + ENT_CODE_LEN, ENT_NAME_LEN, src->mode);
      // Status 34 is a record read with a warning, and it is printed like one read with ST_OK.
      if (st != ST_OK && st != 34) return report_failure(st);
    }
    return rpt_output_record(out, rec);
  }

  int walk_sorted() {
    if (!(row->flags & RPT_ROW_SCREEN) && outdest.kind != OUT_SCREEN && !expands(def->fmt.format))
      msg_show_count(count, "     Records Selected");
    int st = rlist_sort(sortlist, &spec);
    if (st != ST_OK) return st;
    if (expands(def->fmt.format)) {
      int32_t entities = 0;
      st = rpt_expand_driver(def, ctx, src, out, sortlist, reclist, count, &entities);
      // For the driver these two statuses are an ordinary end. Records may have been selected and
      // still print no rows, so the test below uses the driver's entity count.
      if (st == ST_NOTFOUND || st == ST_END) st = ST_OK;
      if (st == ST_OK && entities == 0) no_records();
      return st;
    }
    // An output list that is also the input list can be emptied only now, when main_loop has read
    // the source to its end. Earlier, the source would lose the items it still has to read.
    if (ctx->outlist >= 0 && ctx->outlist == ctx->inlist) rlist_clear(ctx->outlist);
    std::vector<char> sortrow(static_cast<size_t>(rowlen));
    for (int32_t i = 0; i < count; i++) {
      st = rpt_poll_stop();
      if (st != ST_OK) return st;
      st = rlist_get(sortlist, i, sortrow.data());
      if (st != ST_OK) return report_failure(st);
      st = print_row(sortrow.data());
      if (st != ST_OK) return st;
    }
    return ST_OK;
  }

  void no_records() {
    msg_show("No records found for this report execution");
    outdest.kind = static_cast<int16_t>(outdest.kind & ~OUT_PRINTER);
  }

  int main_loop() {
    if (!sorting && expands(def->fmt.format)) {
      // The entities that printed rows count, not the records read.
      return rpt_expand_driver(def, ctx, src, out, -1, -1, 0, &count);
    }
    std::vector<char> sortrow(static_cast<size_t>(std::max(rowlen, 1)));
    for (;;) {
      int st = rpt_poll_stop();
      if (st != ST_OK) return st;
      st = rpt_source_next(src, rec);
      if (st == ST_END) return ST_OK;
      if (st != ST_OK && st != 34) return st;
      if (sorting) {
        // The count before its increment is the item number in both lists, so a sort row and its
        // stored record share one number until the sort.
        st = rpt_build_sort_row(def, rowlen, count, reclist, rec, sortrow.data());
        if (st == ST_OK) st = rlist_put(sortlist, count, sortrow.data());
      } else {
        st = rpt_output_record(out, rec);
      }
      if (st != ST_OK) return st;
      count++;
    }
  }

  int execute() {
    row = rpt_format_row(def->fmt.format);
    saved_reclen = def->reclen;
    worklen = def->reclen;
    // With a two-field catalogue the format's shorter record is enough: a row length of 35 against
    // a record length of 500 gives 35. The source then opens with this length through def->reclen.
    if (def->catcount == 2 && row) worklen = std::min<int>(row->reclen, def->reclen);
    def->reclen = static_cast<uint16_t>(worklen);

    int width = 0;
    sorting = sort_fields(def, &width) > 0;
    if (sorting) {
      // With a key of 35 and sort fields of 6 and 32 characters, the row has 73 characters and the
      // sort specification gets 35 and 38, so the order comes from the fields and not from the
      // key.
      const int prefix = keyed_by_number(def) ? 6 : def->keylen;
      rowlen = prefix + width;
      spec = RLSORTSPEC{'C', static_cast<uint16_t>(prefix), static_cast<uint16_t>(width), 1};
      if (keyed_by_number(def)) {
        recbuf = new (std::nothrow) unsigned char[kRecListBuf];
        if (!recbuf) return report_failure(ST_FAIL);
      }
    }

    rec = RECBUF;
    if (def->flags & RPT_DOM_REL) {
      // RECBUF serves as the source's walk buffer, so a relationship row needs memory of its own.
      // It has at least RELROW_SCAN_MAX bytes, even when the record length is smaller.
      own = new (std::nothrow) unsigned char[static_cast<size_t>(std::max(worklen, int{RELROW_SCAN_MAX}))]();
      if (!own) {
        msg_system_error("DLF", 6, 0);
        key_wait();
        return ST_FAIL;
      }
      rec = own;
    }

    int st = rpt_source_open(def, ctx->inlist, RECBUF, RECBUF_LEN, &src);
    if (st != ST_OK) {
      // Keeps release from closing a channel that did not open.
      src = nullptr;
      return st;
    }
    // The source was opened on RECBUF, so its record buffer must be switched before the first
    // read.
    if (def->flags & RPT_DOM_REL) src->rec = own, src->recsize = worklen;
    st = open_output();
    if (st != ST_OK) return st;

    const unsigned format = def->fmt.format;
    if (sorting || expands(format) || format == RPT_ELIST) msg_show("Report starting - please wait");
    if (format == RPT_MISSING && (def->flags & RPT_DOM_REL)) def->flags |= RPT_DOM_MISSING;
    if (sorting) {
      st = rlist_create(rowlen, ctx->work, ctx->worksize, &sortlist);
      if (st == ST_OK && keyed_by_number(def)) st = rlist_create(worklen, recbuf, kRecListBuf, &reclist);
      if (st != ST_OK) {
        // The output is already open here and release leaves it alone.
        rpt_output_close(out, &def->fmt);
        return st;
      }
    }

    st = main_loop();
    // A stop by the user and a write error, which has shown its own message, go straight to the
    // close, without a sorted walk or a second message.
    if (st != ST_ESC && st != 5) {
      if (st == ST_OK && count == 0) {
        no_records();
      } else if (st != ST_OK) {
        st = report_failure(st);
      } else if (sorting) {
        st = walk_sorted();
      }
    }
    const int closed = rpt_output_close(out, &def->fmt);
    // A failure of the run outranks one of the close, whose status is returned only after a good
    // run.
    return st == ST_OK && closed != ST_OK ? closed : st;
  }

  // For formats that expand, the output is opened as if the domain were a relationship between any
  // types. The definition's own flags and domain come back right after the call, on failure too,
  // so the reading goes on with the real domain.
  int open_output() {
    const unsigned format = def->fmt.format;
    uint16_t flags = def->flags;
    char domain[RPT_DOMAIN_LEN];
    std::memcpy(domain, def->domain, RPT_DOMAIN_LEN);
    if (expands(format)) {
      def->flags |= RPT_DOM_REL | RPT_DOM_EITHER;
      std::memset(def->domain, ' ', RPT_DOMAIN_LEN);
      std::memcpy(def->domain, "ANY Related-With ANY", 20);
    }
    const int st = rpt_output_open(def, def->cat, ctx->outlist, &def->fmt, ctx->forms, &out);
    def->flags = flags;
    std::memcpy(def->domain, domain, RPT_DOMAIN_LEN);
    if (st != ST_OK) out = nullptr;
    return st;
  }
};

}  // namespace

int rpt_execute(RPTDEF *def, RPTRUN *ctx) {
  if (!def || !ctx) return ST_FAIL;
  Run run{def, ctx};
  const int st = run.execute();
  run.release();
  return st;
}

// The waiting key is read and dropped first, so that it does not answer the question. Any answer
// but yes lets the report go on.
int rpt_poll_stop() {
  if (!key_ready()) return ST_OK;
  key_read();
  return msg_ask_yes("Do you want to stop this report? (Y/N)") ? ST_ESC : ST_OK;
}

// The row length must be the one execute derives from the same definition. The list is used only
// for list and relationship domains; others may pass -1.
int rpt_build_sort_row(RPTDEF *def, int rowlen, int32_t rowno, int keylist,
                       const unsigned char *record, char *row) {
  std::memset(row, ' ', static_cast<size_t>(rowlen));
  int pos;
  if (keyed_by_number(def)) {
    const int st = rlist_put(keylist, rowno, record);
    if (st != ST_OK) return st;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06ld", static_cast<long>(rowno % 1000000));
    std::memcpy(row, digits, 6);
    pos = 6;
  } else {
    std::memcpy(row, record + def->keyoff, def->keylen);
    pos = def->keylen;
  }
  for (int i = 0; i < RPT_NSORT && def->sort[i] != RPT_NONE; i++) {
    if (def->sort[i] < 0 || def->sort[i] >= def->catcount) break;
    const FORMCAT &f = def->cat[def->sort[i]];
    const int w = f.dlen;
    // Stops before the copy would run past the caller's row: a key of 35 with fields of 6 and 32
    // needs 73 characters, so a row of 72 fails at the second field.
    if (pos + w > rowlen) {
      msg_system_error("DLF", 17, 0);
      key_wait();
      return ST_FAIL;
    }
    std::vector<char> text(static_cast<size_t>(std::max(w, 1)) + 1);
    field_text(f, record, 0, text.data(), w);
    const int len = string_trimlen(text.data(), w);
    int lead = 0;
    while (lead < len && text[static_cast<size_t>(lead)] == ' ') lead++;
    const int n = len - lead;
    // Type B values are set to the right of their column so that they sort by value: in six
    // characters, "10" gets four blanks in front and "100" three, and 10 comes first. Other text
    // starts at the left, where "100" sorts before "9".
    const int at = std::toupper(static_cast<unsigned char>(f.type)) == 'B' ? w - n : 0;
    std::memcpy(row + pos + at, text.data() + lead, static_cast<size_t>(n));
    pos += w;
  }
  return ST_OK;
}

int rpt_select_match(const FORMCAT *cat, int catcount, const RPTSEL *sel, const unsigned char *record) {
  if (!sel) return 1;
  for (int i = 0; i < RPT_NSEL; i++) {
    const RPTSEL &s = sel[i];
    // A selection on a field outside the catalogue does not restrict anything: field 15 with two
    // catalogue fields is skipped.
    if (s.field == RPT_NONE || s.field < 0 || s.field >= catcount) continue;
    const FORMCAT &f = cat[s.field];
    if (s.field == 0 && f.dataoff == 0 && f.dlen == ENT_CODE_LEN) {
      // The type code: the selection may name the type by its code or by
      // its full name, as the walk over every type takes it.
      const char code[4] = {static_cast<char>(record[0]), static_cast<char>(record[1]),
                            static_cast<char>(record[2]), 0};
      const TYPEDESC *t = type_by_code_or_name(code, ENT_CODE_LEN);
      // A code that names a known type is judged by rpt_type_selected; an unknown one is tested as
      // plain text against both rule lines.
      if (t ? !rpt_type_selected(t, &s) : !line_holds(f, record, s.rule[0], false) ||
                                             !line_holds(f, record, s.rule[1], false))
        return 0;
      continue;
    }
    // Both lines must hold, and the direct comparison applies to the first alone. "B2*" with >
    // "B25" keeps B26 but drops B25.
    if (!line_holds(f, record, s.rule[0], s.direct) || !line_holds(f, record, s.rule[1], false)) return 0;
  }
  return 1;
}
