// Report definitions and run contexts: allocation with their starting
// values, and the state the runs share.
#include "reports/rpt.h"

#include <cstring>
#include <new>

#include "platform/status.h"
#include "ui/form.h"
#include "ui/msg.h"
#include "ui/key.h"
#include "ui/util.h"

RPTSTATE rpt_state{};
RPTHOOKS rpt_hooks{};

namespace {

// An object with its starting values, or null after system error QND 13.
template <class T> T *make() {
  T *p = new (std::nothrow) T{};
  if (!p) {
    msg_system_error("QND", 13, 0);
    key_read();
  }
  return p;
}

}  // namespace

int rpt_def_alloc(RPTDEF **out) {
  *out = nullptr;
  std::memset(rpt_state.dash, '-', 80);
  rpt_state.dash[80] = '\0';
  rpt_state.pages = 0;
  char ts[22];
  time_stamp(ts);
  // "dd-mmm-yy hh:mm "
  std::memcpy(rpt_state.stamp, ts, 9);
  rpt_state.stamp[9] = ' ';
  std::memcpy(rpt_state.stamp + 10, ts + 12, 5);
  rpt_state.stamp[15] = ' ';
  rpt_state.stamp[16] = '\0';
  std::memset(rpt_state.blank, ' ', 80);
  rpt_state.blank[80] = '\0';
  rpt_state.interactive = true;

  RPTDEF *def = make<RPTDEF>();
  if (!def) return ST_FAIL;
  def->sel = new (std::nothrow) RPTSEL[RPT_NSEL]{};
  def->verbs = make<RPTVERBS>();
  if (!def->sel || !def->verbs) {
    if (!def->sel) {
      msg_system_error("QND", 13, 0);
      key_read();
    }
    rpt_def_free(def);
    return ST_FAIL;
  }
  for (int16_t &s : def->sort) s = RPT_NONE;
  *out = def;
  return ST_OK;
}

void rpt_def_free(RPTDEF *def) {
  if (!def) return;
  delete[] def->cat;
  delete[] def->sel;
  delete def->verbs;
  delete def;
}

int rpt_ctx_alloc(RPTRUN **out) {
  *out = make<RPTRUN>();
  return *out ? ST_OK : ST_FAIL;
}

void rpt_ctx_free(RPTRUN *ctx) { delete ctx; }
