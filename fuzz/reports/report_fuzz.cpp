// Fuzz target: the input's first byte chooses the domain of a report on an
// Entity List file (Elements, or every type) and a name selection; the rest
// is the file. Every row delivered must be whole: a valid type and name, of
// the domain's type, within the record buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <string>

#include "dict/entity.h"
#include "dict/meta.h"
#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/video.h"
#include "reports/catalog.h"
#include "reports/channel.h"
#include "reports/rpt.h"

namespace {

std::string g_dir;

void setup() {
  if (!g_dir.empty()) return;
  char tmpl[] = "/tmp/rfzXXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  pv_open_headless();
  ph_set_exhaust_limit(1 << 30);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  setup();
  if (size < 1) return 0;
  const std::string path = g_dir + "/LIST.ELS";
  const int h = pf_open(path.c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
  if (h < 0) std::abort();
  pf_write_at(h, 0, data + 1, size - 1);
  pf_close(h);

  RPTDEF *def = nullptr;
  if (rpt_def_alloc(&def) != ST_OK) std::abort();
  const bool any = data[0] & 1;
  const char *domain = any ? "Any Entity Type" : "Element";
  std::memset(def->domain, ' ', RPT_DOMAIN_LEN);
  std::memcpy(def->domain, domain, std::strlen(domain));
  if (rpt_catalog_build(def) != ST_OK) std::abort();
  def->flags |= RPT_DOM_LIST;
  std::memset(def->file, ' ', RPT_FILE_LEN);
  if (data[0] & 2) {
    def->sel[0].field = 1;
    std::memcpy(def->sel[0].rule[0], "\"A*\"", 4);
  }
  if (data[0] & 4) {
    def->sel[1].field = 0;
    std::memcpy(def->sel[1].rule[0], "= \"ELE\"", 7);
  }
  // The file is named from the run's directory.
  if (chdir(g_dir.c_str()) != 0) std::abort();
  std::memcpy(def->file, "LIST.ELS", 8);

  static unsigned char rec[RECBUF_LEN];
  RPTSRC *src = nullptr;
  if (rpt_source_open(def, -1, rec, sizeof rec, &src) == ST_OK) {
    int st;
    int rows = 0;
    while ((st = rpt_source_next(src, rec)) == ST_OK) {
      if (type_key_valid(rec) != ST_OK) std::abort();
      if (!any && strncasecmp(reinterpret_cast<const char *>(rec), "ELE", 3) != 0) std::abort();
      if (src->rowlen < ENTREF_LEN + 5 || src->rowlen > RECBUF_LEN) std::abort();
      if (++rows > static_cast<int>(size)) std::abort();  // every row takes bytes of the file
    }
    rpt_source_close(src);
  }
  rpt_def_free(def);
  return 0;
}
