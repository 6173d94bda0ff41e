// Fuzz target: the report rows a damaged diagram file gives. The input is
// the diagram file; its last byte chooses the walk (the graph's members
// drawn as objects or as connections, pairs of objects, a connection's
// entity and an end) and its last but one the graph entry's two bytes.
// Every outcome must be a row of one of the row lengths, the end of the
// walk or a failure shown on the message line, never a crash, a read
// outside a buffer or an endless walk.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dict/entity.h"
#include "dict/graphrel.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/video.h"
#include "ui/scr.h"

namespace {

// A graph type of the built-in table (REC) that draws Elements as objects
// (symbols 0 and 5) and Records as connections (symbol 0: verbs 2 and 4,
// the latter joining the connection's own entity to an end; symbol 1: no
// verb).
enum : uint8_t { G = 2, OBJ = 1, CONN = 2 };
RELVERB g_verbs[] = {{1, 1, "Contains", "Contained-In"},
                     {2, 0, "Related-With", "Related-With"},
                     {4, 0, "Calls", "Called-By"},
                     {0xFF, 0, nullptr, nullptr}};
GRAPHENT g_graphs[] = {{G, 0, 0}, {0xFF, 0, 0}};
CONNMAP g_conns[] = {{G, 0, CONN, {2, 0, 4, 0, 0}}, {G, 1, CONN, {0, 0, 0, 0, 0}}, {0xFF, 0, 0, {}}};
OBJMAP g_objs[] = {{G, 0, OBJ, {}}, {G, 5, OBJ, {}}, {0xFF, 0, 0, {}}};
RELTYPE g_end{0xFF, 0xFF, 0xFF, 0, nullptr, 0, 0, 0};

const char k_file[] = "graphrel_fuzz.gph";
std::string g_dir;

void cleanup() {
  pf_remove((g_dir + "/" + k_file).c_str());
  rmdir(g_dir.c_str());
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *tmp = std::getenv("TMPDIR");
  g_dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/graphrel_fuzz_" + std::to_string(getpid());
  pf_mkdir(g_dir.c_str());
  if (chdir(g_dir.c_str()) != 0) std::abort();
  std::atexit(cleanup);
  pv_open_headless();
  scr_reset();
  relverbtab = g_verbs;
  reltypetab = &g_end;
  graphtab = g_graphs;
  conntab = g_conns;
  objtab = g_objs;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 16000) return 0;
  int f = pf_open(k_file, PF_RDWR | PF_CREATE | PF_TRUNC);
  if (f < 0) return 0;
  pf_write_at(f, 0, data, size);
  pf_close(f);
  ph_keys_clear();
  ph_set_exhaust_limit(1 << 30);  // every system error's key wait gets ESC
  const uint8_t choose = data[size - 1], entry = data[size - 2];
  g_graphs[0].b1 = entry & 3;
  g_graphs[0].b2 = static_cast<uint8_t>(entry >> 2);
  static const RELTYPE walks[] = {
      {1, G, OBJ, 0, "Q.GRA.OBJ", 0, 0, 255},
      {1, G, CONN, 0, "Q.GRA.OBJ", 0, 0, 255},
      {2, OBJ, OBJ, 0, "Q.OBJ.OBJ", 0, 0, 255},
      {4, CONN, OBJ, 0, "Q.OBJ.CON", 0, 0, 255},
  };
  RELTYPE e = walks[choose % 4];
  e.dir = (choose >> 2) & 1;
  unsigned char record[RECBUF_LEN] = {};
  std::memcpy(record, "REC", 3);
  std::memset(record + 3, ' ', ENT_NAME_LEN);
  GRAPHNAV nav;
  graph_nav_begin(&nav, record);
  nav.flags = GNAV_DIAGRAM | GNAV_CONN_COUNT | GNAV_ANNOTATIONS;  // labels need a dictionary
  nav.defflags = (choose & 8) ? RPT_PAIRS_ONLY : 0;
  if (graph_channel_open(&nav.chan, k_file) != 1) return 0;
  unsigned char row[RELROW_WIDE_MAX];
  int rows = 0, len = 0, st;
  while ((st = graph_next_related(&nav, nullptr, &e, row, &len)) == 1) {
    check(len == RELROW_PAIRS_LEN || len == RELROW_AUDIT_LEN || len == GRAPH_ROW_PAIR ||
          len == GRAPH_ROW_CONN_OBJ || len == GRAPH_ROW_SHOWN_OBJ);
    check(++rows <= 2 * 32768);
  }
  check(st == -1 || st == -2);
  graph_nav_end(&nav);
  return 0;
}
