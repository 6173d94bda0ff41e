// The built-in reports: their definition, the queue check and the run.
#include "reports/builtin.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/queue.h"
#include "dict/rel.h"
#include "platform/status.h"
#include "reports/catalog.h"
#include "reports/format.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/shared.h"
#include "ui/util.h"

namespace {

constexpr int kMode29 = 29;

// Shows the error, waits for a key and yields ST_FAIL, so a caller can refuse in one return
// statement.
int refuse(int number) {
  msg_system_error("DLF", number, 0);
  key_wait();
  return ST_FAIL;
}

// The characters of a name pattern before its first "*" (all 32 for an
// exact name).
int prefix_length(const char *name) {
  const void *star = std::memchr(name, '*', ENT_NAME_LEN);
  return star ? static_cast<int>(static_cast<const char *>(star) - name) : ENT_NAME_LEN;
}

// Longer text is cut at RPT_TITLE_LEN, and a title of exactly that length has no NUL behind it, so
// readers must bound their reads.
void set_title(char *line, const char *text) {
  std::memset(line, 0, RPT_TITLE_LEN);
  std::memcpy(line, text, strnlen(text, RPT_TITLE_LEN));
}

}  // namespace

void rpt_quote_name(char *out, const char *text, int length) {
  out[0] = '"';
  std::memcpy(out + 1, text, static_cast<size_t>(length));
  out[length + 1] = '"';
  out[length + 2] = '\0';
}

int rpt_check_queue(const RPTDEF *def) {
  const int n = queue_count();
  // Mode 29 is tested before ST_FAIL, so in that mode a failed count does not stop the report
  // either.
  if (n == 0 || shared_blk.mode == kMode29) return 0;
  if (n == ST_FAIL) return ST_FAIL;
  if (n < 0) return 0;
  // For an entity type the format alone decides; waiting diagrams do not hold up a Summary, for
  // instance.
  if (!(def->flags & RPT_DOM_REL)) return (def->fmt.format & (RPT_EXPANDED | RPT_WHERE_USED)) ? 1 : 0;
  char name[RPT_DOMAIN_LEN + 1];
  std::memcpy(name, def->domain, RPT_DOMAIN_LEN);
  name[RPT_DOMAIN_LEN] = '\0';
  const RELTYPE *rt = rel_parse_type_name(name);
  // A name that parses to no relationship type counts as needing no diagrams.
  return rt && !(rt->flags & REL_FLAG_FORM) ? 1 : 0;
}

int rpt_def_builtin(TYPEDESC *type, RELTYPE *reltype, const char *name, unsigned format, RPTDEF *def) {
  const RPTFMTROW *row = rpt_format_row(format);
  char pattern[ENT_NAME_LEN + 1];
  std::memcpy(pattern, name, ENT_NAME_LEN);
  pattern[ENT_NAME_LEN] = '\0';
  const int prefix = prefix_length(pattern);
  // "A1*" gives prefix 2 and plen 3; an exact name gives 32 for both. The seek uses the prefix,
  // the rule and the title use plen.
  const int plen = prefix < ENT_NAME_LEN ? prefix + 1 : ENT_NAME_LEN;  // with the "*"
  std::memset(def->domain, ' ', RPT_DOMAIN_LEN);
  if (reltype) {
    if (!row || !(row->flags & RPT_ROW_REL)) return refuse(22);
    def->flags = RPT_DOM_REL;
    if (format == RPT_MISSING) def->flags |= RPT_DOM_MISSING;
    char rel[100];
    if (rel_format_type(reltype, rel, 3) != ST_OK) return refuse(22);
    std::memcpy(def->domain, rel, strnlen(rel, RPT_DOMAIN_LEN));
  } else {
    if (!row || !(row->flags & RPT_ROW_ENTITY) || !type || !type->name) return refuse(22);
    def->flags = 0;
    std::memcpy(def->domain, type->name, strnlen(type->name, RPT_DOMAIN_LEN));
    // Only an entity domain is probed for a match beforehand. A type left without a cursor ends in
    // the same message 31 as a failed seek.
    dict_type_attach_cursor(type);
    const int st = type->cursor ? dict_seek_key(type->cursor, pattern, prefix, 0) : ST_FAIL;
    if (st != ST_OK) {
      msg_show(msg_ref(31));
      return st;
    }
  }
  // The catalogue is built from def->domain, so the domain must be filled in by now.
  if (rpt_catalog_build(def) != ST_OK) return refuse(23);

  RPTSEL &code = def->sel[0];
  code.field = 0;
  rpt_quote_name(code.rule[0], type ? type->code : "", ENT_CODE_LEN);
  RPTSEL &names = def->sel[1];
  names.field = 1;
  if (std::memchr(pattern, '"', static_cast<size_t>(plen))) {
    // The rule language has no way to quote '"': the name is compared as
    // it stands.
    names.direct = true;
    // Stored without surrounding quotes; the direct flag tells this rule from a quoted one.
    std::memcpy(names.rule[0], pattern, static_cast<size_t>(plen));
  } else {
    rpt_quote_name(names.rule[0], pattern, plen);
  }
  def->fmt.format = static_cast<uint16_t>(format);
  // row cannot be null here: both branches above refuse a format without a row.
  if (row->flags & RPT_ROW_TITLED) {
    char line[2 * RPT_TITLE_LEN + 40];
    char domain[RPT_DOMAIN_LEN + 1];
    std::memcpy(domain, def->domain, RPT_DOMAIN_LEN);
    domain[RPT_DOMAIN_LEN] = '\0';
    string_trim(domain, sizeof domain);
    std::snprintf(line, sizeof line, "%s - %s", domain, rpt_format_name(format));
    string_upper(line);
    set_title(def->fmt.title[0], line);
    char shown[ENT_NAME_LEN + 1];
    // The title shows the pattern only up to its "*", as the rule does: "NAME: A1*".
    std::memcpy(shown, pattern, static_cast<size_t>(plen));
    shown[plen] = '\0';
    string_trim(shown, sizeof shown);
    std::snprintf(line, sizeof line, "NAME: %s", shown);
    set_title(def->fmt.title[1], line);
  }
  return ST_OK;
}

// The definition comes before the queue check because the check reads its flags, domain and
// format. A queue refusal replaces the definition's status with ST_ESC, and the report runs only
// when both steps pass. The definition is freed on every path after its allocation succeeds.
int rpt_run_builtin(TYPEDESC *type, RELTYPE *reltype, unsigned format, const char *name,
                    unsigned char *work, unsigned worksize) {
  RPTDEF *def = nullptr;
  if (rpt_def_alloc(&def) != ST_OK) return ST_FAIL;
  int st = rpt_def_builtin(type, reltype, name, format, def);
  const int queue = rpt_check_queue(def);
  if (queue == ST_FAIL) {
    msg_show(msg_ref(60));
    st = ST_ESC;
  } else if (queue == 1) {
    msg_show(msg_ref(55));
    st = ST_ESC;
  } else if (st == ST_OK) {
    RPTRUN *ctx = nullptr;
    st = rpt_ctx_alloc(&ctx);
    if (st == ST_OK) {
      ctx->work = work;
      // The context holds the size in 16 bits: 70000 is passed on as 65535 instead of wrapping to
      // 4464.
      ctx->worksize = static_cast<uint16_t>(worksize > 0xFFFF ? 0xFFFF : worksize);
      st = rpt_execute(def, ctx);
    }
    rpt_ctx_free(ctx);
  }
  rpt_def_free(def);
  return st;
}
