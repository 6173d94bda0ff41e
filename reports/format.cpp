// The format table, the report writer, the page header and the
// destinations.
#include "reports/format.h"

#include <cstdio>
#include <cstring>

#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/video.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/outdest.h"
#include "ui/print.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "ui/util.h"

// Maps report formats to their handlers, sizes and flags, and carries report text to the screen, a
// printer file or a plain file. Text passes through one buffer in RPTDEST: rpt_write expands line
// feeds into it and rpt_flush empties it, after each write on the screen, but for files only when
// it is full or a flush is asked for. A destination must be opened before writing and closed last,
// because closing also prints or removes a printer file. The global outdest is read at both ends,
// so its printer bit at closing decides which of the two happens.
const RPTFMTROW rpt_format_table[] = {
    {RPT_LIST, rpt_fmt_list, RPT_WORKLEN, 76, 0, 0x24},
    {RPT_INSPECT, rpt_fmt_inspect, RPT_WORKLEN, 80, 0, 0x24},
    {RPT_SUMMARY, rpt_fmt_summary, RPT_WORKLEN, 132, 0, 0x23},
    {RPT_OUTPUT, rpt_fmt_output, RPT_WORKLEN, 80, 0, 0x23},
    {RPT_EXPLOSION, rpt_fmt_explosion, RPT_WORKLEN, 132, 0xFFFF, 0x23},
    {RPT_REL_LIST, rpt_fmt_rel_list, RPT_WORKLEN, 76, 0, 0x14},
    {RPT_REL_SUMMARY, rpt_fmt_rel_summary, RPT_WORKLEN, 80, 0, 0x13},
    {RPT_AUDIT, rpt_fmt_audit, RPT_WORKLEN, 132, 0, 0x23},
    {RPT_MISSING, rpt_fmt_rel_summary, RPT_WORKLEN, 80, 0, 0x13},
    // Called through the expansion driver (reports/expand.h) with the row
    // and the row before it.
    {RPT_WHERE_USED, rpt_fmt_expanded_record, RPT_WORKLEN, 79, 0xFFFF, 0x33},
    {RPT_EXPANDED, rpt_fmt_expanded_record, RPT_WORKLEN, 79, 0xFFFF, 0x33},
    {0, nullptr, 0, 0, 0, 0},
};

// Compares the whole value, not single bits: RPT_MISSING is 0x3000, and 0x2000 alone finds no row.
// Format 0 gives null, as the end row stops the search.
const RPTFMTROW *rpt_format_row(unsigned format) {
  for (const RPTFMTROW *r = rpt_format_table; r->format; r++)
    if (r->format == format) return r;
  return nullptr;
}

const char *rpt_format_name(unsigned format) {
  static const struct {
    unsigned format;
    const char *name;
  } names[] = {
      {RPT_OUTPUT, "Output"},          {RPT_SUMMARY, "Summary Output"}, {RPT_LIST, "List"},
      {RPT_AUDIT, "Audit Output"},     {RPT_REL_SUMMARY, "Summary Output"}, {RPT_REL_LIST, "List"},
      {RPT_EXPLOSION, "Explosion"},    {RPT_MISSING, "Missing Entity"},
      {RPT_EXPANDED, "Expanded Output"}, {RPT_WHERE_USED, "Where Used"},
  };
  for (const auto &n : names)
    if (n.format == format) return n.name;
  // Formats without an entry, RPT_ELIST among them, get an empty string rather than null, so the
  // result can be printed directly.
  return "";
}

// ---- writing --------------------------------------------------------------

bool rpt_flush(RPTDEST *d) {
  bool ok = true;
  if (d->used > 0 && d->screen) {
    con_write(d->buf, static_cast<size_t>(d->used));
  } else if (d->used > 0 && d->fh >= 0) {
    // A short write counts as a failure just like an error code.
    ok = pf_write(d->fh, d->buf, static_cast<size_t>(d->used)) == d->used;
    if (!ok) d->error = true;
  }
  // The buffer is emptied even after a failed write. That text is lost, but rpt_write can go on
  // storing without running past the end; the error flag keeps the failure.
  d->used = 0;
  return ok;
}

void rpt_write(RPTDEST *d, const char *text, int n) {
  auto put = [d](char c) {
    // Room is made before each byte, so a CR and its LF may go out in two separate writes.
    if (d->used == static_cast<int>(sizeof d->buf)) rpt_flush(d);
    d->buf[d->used++] = c;
  };
  for (int i = 0; i < n; i++) {
    if (text[i] == '\n') put('\r');
    put(text[i]);
  }
  // Screen text goes out at once, so it stays in step with the scr_ calls that move the cursor or
  // clear rows directly.
  if (d->screen) rpt_flush(d);
}

void rpt_puts(RPTDEST *d, const char *text) { rpt_write(d, text, static_cast<int>(std::strlen(text))); }

// ---- the page header --------------------------------------------------------

namespace {

constexpr int kHeaderWidth = 132;

// Copies n characters into the line at col, control characters (and NULs)
// as blanks, as far as the line reaches.
void place(char *line, int col, const char *text, int n) {
  for (int i = 0; i < n && col + i < kHeaderWidth; i++) {
    // Only the characters left of column 0 are dropped: a width of 30 puts the 40-character title
    // at column -5 and loses its first five.
    if (col + i < 0) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    line[col + i] = c < ' ' ? ' ' : static_cast<char>(c);
  }
}

}  // namespace

void rpt_page_header(RPTDEST *d, const char title[2][RPT_TITLE_LEN], int width, int *page) {
  // The line buffers hold 132 columns, so a wider page is cut to that before any column is worked
  // out.
  if (width > kHeaderWidth) width = kHeaderWidth;
  if (*page > 1) {
    if (d->screen) {
      scr_clear_eos(1, 1);
      scr_set_cursor(1, 1);
    } else {
      rpt_puts(d, "\f");
    }
  }
  char ts[22];
  time_stamp(ts);
  char l1[kHeaderWidth + 1], l2[kHeaderWidth + 1];
  std::memset(l1, ' ', kHeaderWidth);
  std::memset(l2, ' ', kHeaderWidth);
  // Centres the title: column 46 at width 132, column 20 at width 80.
  const int tcol = (width - RPT_TITLE_LEN) / 2;
  place(l1, 0, "DATE:", 5);
  place(l1, 6, ts, 9);
  place(l1, tcol, title[0], RPT_TITLE_LEN);
  place(l1, width - 12, "PAGE", 4);
  char num[12];
  const int n = std::snprintf(num, sizeof num, "%d", *page);
  place(l1, width - 3, num, n);
  place(l2, 0, "TIME:", 5);
  place(l2, 6, ts + 12, 5);
  place(l2, tcol, title[1], RPT_TITLE_LEN);
  char rt[sizeof shared_blk.title + 1];
  // The copy adds a terminator, which also stops the skipping of leading blanks when the title is
  // all blank; its length is then 0.
  std::memcpy(rt, shared_blk.title, sizeof shared_blk.title);
  rt[sizeof shared_blk.title] = '\0';
  int start = 0;
  while (rt[start] == ' ') start++;
  const int len = string_trimlen(rt + start, static_cast<int>(strnlen(rt + start, sizeof rt)));
  // A 10-character title on an 80-column page starts at column 69 and ends at 78.
  place(l2, width - 1 - len, rt + start, len);
  rpt_puts(d, "\n");
  // The buffers are not terminated, so they are written by length.
  rpt_write(d, l1, width);
  rpt_puts(d, "\n");
  rpt_write(d, l2, width);
  rpt_puts(d, "\n");
  if (d->screen) {
    int row, col;
    pv_cursor_get(row, col);
    scr_clear_eol(row + 1, 1);
  }
  (*page)++;
}

// ---- destinations -------------------------------------------------------------

namespace {

constexpr const char *kResetText = "\nReSeTrEsEtReSeT\n";

bool is_printer() { return outdest.kind & OUT_PRINTER; }

}  // namespace

int rpt_dest_open(RPTDEST *d, int width) {
  // Set before the user is asked, so after ESC the destination has no handle and closing it does
  // nothing.
  d->fh = -1;
  d->screen = false;
  d->error = false;
  d->used = 0;
  out_clear_prompt();
  int h = -1;
  if (out_choose_dest(&h) != ST_OK) {
    msg_show(msg_ref(0));
    return ST_ESC;
  }
  if (h == OUT_STDOUT) {
    d->screen = true;
    // The hook gets 1 for pages up to 80 columns and 2 for wider ones, such as the 132 of Summary
    // Output.
    prt_width_hook(width <= 80 ? 1 : 2);
    return ST_OK;
  }
  d->fh = h;
  d->printer = is_printer();
  // The name is kept because closing needs it to print or remove the file once the handle is gone.
  std::snprintf(d->name, sizeof d->name, "%s", outdest.name);
  if (d->printer) {
    if (prt_config().type == 10) rpt_puts(d, kResetText);
    // The font download is given the file handle itself, so buffered text must be in the file
    // first or it would land behind the font.
    rpt_flush(d);
    // A failed download only sets the error flag; opening still returns ST_OK.
    if (prt_download_font(width, d->fh) != ST_OK) d->error = true;
    char setup[128] = {};
    prt_setup_string(width, setup);
    rpt_puts(d, "\n");
    rpt_puts(d, setup);
  }
  return ST_OK;
}

int rpt_dest_close(RPTDEST *d) {
  if (d->screen) {
    rpt_flush(d);
    prt_close_hook();
    scr_set_window(1, 25, 1, 80);
    d->screen = false;
    return ST_OK;
  }
  if (d->fh < 0) return ST_OK;
  // Both must hold: opened as a printer file, and the printer bit still set now.
  const bool print = d->printer && is_printer();
  if (print) {
    const int type = prt_config().type;
    // The literal is split because E is a hex digit and would otherwise become part of the \x
    // escape.
    if (type == 4 || type == 5) rpt_puts(d, "\x1b" "E");
    if (type == 10) {
      rpt_puts(d, kResetText);
      rpt_puts(d, "^PY^-\n^IS10^-^PN^-");
    }
  }
  // The printer's closing text above is still in the buffer, so this flush has to follow it and
  // precede the close.
  const bool flushed = rpt_flush(d);
  const int closed = pf_close(d->fh);
  // A second call then returns ST_OK without closing or printing again.
  d->fh = -1;
  // After a failure here the file is neither printed nor removed. A close error is the one shown;
  // a failed flush alone shows PF_ERR_IO.
  if (!flushed || closed != 0) {
    msg_system_error("QND", 12, closed != 0 ? closed : PF_ERR_IO);
    key_wait();
    return ST_FAIL;
  }
  if (d->printer && !print) {
    // Nothing to print: the printer file goes.
    pf_remove(d->name);
    return ST_OK;
  }
  if (!print) return ST_OK;
  // With the file bit set as well the printed file is kept; otherwise PRT_DELETE is passed.
  const int r = prt_print_file(d->name, (outdest.kind & OUT_FILE) ? 0 : PRT_DELETE);
  int message;
  switch (r) {
    case PRT_DONE: return ST_OK;
    case PRT_NOFILE: message = 39; break;
    case PRT_NOTREADY: message = 41; break;
    case PRT_QFULL: message = 38; break;
    case 6: message = 42; break;
    default: message = 37; break;
  }
  msg_show(msg_ref(message));
  key_wait();
  return ST_FAIL;
}
