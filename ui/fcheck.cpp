// The form engine's checks: a field's value against its binary range, input
// picture and edit rule when it is left, and every checked field on F3.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "ui/date.h"
#include "ui/fengine.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/pict.h"
#include "ui/rule.h"
#include "ui/scr.h"

using namespace fe;

namespace {

// Decides whether a field's text may stand. form_field_check judges one entry and stops at the
// first test that fails. final_check runs it silently over a whole page, region lines out of view
// included, by turning stored elements back into text; it then ends the editing or names the
// placement to resume at. Both build messages in the single msgbuf, so a new message overwrites
// the text of the one before. The scan changes the regions' top lines, which are put back unless a
// region must be shown at its first failure.
const char k_fmt_bad[] = "Entry is inconsistent with the input format: ";
const char k_rule_bad[] = "Doesn't match rule: ";
const char k_resume[] = "Press ESCAPE or, to resume input, any other key";

// Message texts built at run time stay here while they are shown (the
// message line keeps a pointer to the text it shows).
char msgbuf[81];

// ---- messages ---------------------------------------------------------------
void show_joined(const char *head, std::string_view tail) {
  // The tail is a view with no NUL of its own, so its length goes in as the precision. Anything
  // past 80 characters is cut: the rule head takes 20, which leaves 60 for the rule.
  std::snprintf(msgbuf, sizeof msgbuf, "%s%.*s", head, static_cast<int>(tail.size()), tail.data());
  msg_show(msgbuf);
}

// ---- the final check ------------------------------------------------------------
bool wants_final_check(FORMDEF *f, int i) {
  if (!(f->place[i].kind & FORM_KIND_INPUT)) return false;
  const FORMFIELD *d = form_place_field(f, i);
  return d && (d->flags & FORM_FLD_CHECK_BLANK) && d->rulelen > 0 && !is_block(d);
}

bool stored_passes(FORMDEF *f, const FORMFIELD *d, const unsigned char *e) {
  // A placement with no element has nothing stored to judge, so it counts as passed.
  if (!e) return true;
  int dlen = d->dlen > 0 ? d->dlen : 0;
  std::string text(static_cast<size_t>(dlen), ' ');
  form_format_value(text.data(), dlen, e, d->type, d->size, d->dec, d->dpict);
  return form_field_check(f, d, text.data(), 0) == ST_OK;
}

}  // namespace

namespace fe {

int final_check(FORMDEF *f, unsigned char *data, int *resume) {
  int n = f->hdr.nplaces;
  std::vector<int16_t> saved;
  if (f->toplines) saved.assign(f->toplines, f->toplines + f->hdr.nregions);
  int fails = 0, firstfail = -1, failreg = -1;
  for (int i = 0; i < n; i++) {
    REG g = region_of(f, i);
    if (g.r < 0) {
      // Outside a region the placement has one element, so one check settles it.
      if (wants_final_check(f, i) && !stored_passes(f, form_place_field(f, i), elem_at(f, data, i))) {
        fails++;
        if (firstfail < 0) firstfail = i;
      }
      continue;
    }
    const FORMREGION &rg = f->regions[g.r];
    f->toplines[g.r] = 0;
    // Only the placements of the region's first row are walked; the loop below reaches the other
    // lines through the stride. Failures are therefore found column by column, not line by line.
    for (int j = 0; j < g.perline && g.first + j < n; j++) {
      int pi = g.first + j;
      if (!wants_final_check(f, pi)) continue;
      const FORMFIELD *d = form_place_field(f, pi);
      for (int o = 0; o < rg.occurs; o++) {
        if (stored_passes(f, d, elem_line(f, data, d, f->place[pi].occ, static_cast<long>(o) * rg.stride))) continue;
        fails++;
        if (firstfail < 0) {
          if (o > g.nrows - 1) f->toplines[g.r] = static_cast<int16_t>(o - (g.nrows - 1));
          firstfail = g.first + (o - f->toplines[g.r]) * g.perline + j;
          failreg = g.r;
        }
      }
    }
    // Skips the rest of the region's placements, whose lines were all covered above; the loop's
    // own step then moves past the last one.
    i = g.first + g.count - 1;
  }
  // The regions go back to the lines they show, but the one that holds
  // the first failure (it is drawn again below).
  for (int r = 0; r < static_cast<int>(saved.size()); r++)
    if (r != failreg) f->toplines[r] = saved[static_cast<size_t>(r)];
  if (fails == 0) {
    msg_show(nullptr);
    // A nonzero result ends the page editing as if it were a key; 0 sends it on to *resume.
    return 316;
  }
  scr_set_cursor(24, 1);
  if (fails == 1) std::snprintf(msgbuf, sizeof msgbuf, "One field has an error.  %s", k_resume);
  else std::snprintf(msgbuf, sizeof msgbuf, "%d fields have errors.  %s", fails, k_resume);
  msg_show(msgbuf);
  int k = key_wait();
  msg_show(nullptr);
  if (k == K_ESC) {
    // On ESCAPE nothing is redrawn, so the top line must again match what is on the screen.
    if (failreg >= 0) f->toplines[failreg] = saved[static_cast<size_t>(failreg)];
    return K_ESC;
  }
  if (failreg >= 0) form_show(f, data, FSHOW_KEEP_TOP | FSHOW_TEXT | FSHOW_INPUT | FSHOW_OUTPUT);
  *resume = firstfail;
  return 0;
}

}  // namespace fe

// ---- the checks -----------------------------------------------------------------
int form_field_check(FORMDEF *form, const FORMFIELD *def, const char *text, int show) {
  if (!form || !def) return ST_OK;
  int dlen = def->dlen > 0 ? def->dlen : 0;
  int n = text ? trimmed_len(text, dlen) : 0;
  // A blank entry passes before any other test unless the field asks for blanks to be checked.
  if (n == 0 && !(def->flags & FORM_FLD_CHECK_BLANK)) return ST_OK;
  std::string_view entry(text ? text : "", static_cast<size_t>(n));
  long lo, hi, v;
  // The range test applies only where binary_range supplies limits. Text that is no number fails
  // here too and gets the same message.
  if (up(def->type) == 'B' && binary_range(def->size, lo, hi) && (!parse_long(entry.data(), n, v) || v < lo || v > hi)) {
    if (show) {
      std::snprintf(msgbuf, sizeof msgbuf, "Value does not fit in this field; it must lie from %ld to %ld", lo, hi);
      msg_show(msgbuf);
    }
    return ST_FAIL;
  }
  std::string_view ipict = pict_of(def->ipict);
  if (pic_match(entry, ipict, def->type) != ST_OK) {
    if (show) show_joined(k_fmt_bad, ipict);
    return ST_FAIL;
  }
  // The date itself, as the field's date picture reads it.
  std::string_view dpict = pict_of(def->dpict);
  if (def->type == 'D' && date_check(entry, dpict, true) != ST_OK) {
    if (show) show_joined(k_fmt_bad, dpict);
    return ST_FAIL;
  }
  std::string_view rule = pool_text(form->rules, form->hdr.rulesize, def->ruleoff, def->rulelen);
  if (!rule.empty()) {
    std::string r(rule);  // NUL-ended for the call
    std::string_view pic = def->type == 'D' ? pict_of(def->dpict) : ipict;
    // The view is rebuilt from the C string, so the rule ends at its first NUL even if rulelen
    // counts more bytes.
    if (rule_eval(entry, std::string_view(r.c_str()), pic) != ST_OK) {
      if (show) show_joined(k_rule_bad, rule);
      return ST_FAIL;
    }
  }
  return ST_OK;
}
