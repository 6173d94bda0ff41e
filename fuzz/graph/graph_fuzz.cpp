// Fuzz target: a damaged diagram file. It is opened in both access modes
// and read in every view, sequentially to its end and by kind and index
// (the sub-records too), its ids looked up, and the names it shows renamed
// in place. Every outcome must be a status, never a crash, a read or write
// outside a buffer or its line, an endless walk, or view 1 heap parts left
// behind.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "dict/graph.h"
#include "platform/pfile.h"

namespace {

std::string g_file;

// Reads at most this many records of a kind, so that a header claiming
// 32767 of each stays quick.
constexpr int MAX_READS = 40;

void read_indexed(GRSTREAM *s, GRAPHHDR &h) {
  const struct {
    int kind, last;
  } kinds[] = {{GRAPH_KIND_A, h.last_a}, {GRAPH_KIND_B, h.last_b}, {GRAPH_KIND_F, h.last_f},
               {GRAPH_KIND_C, h.last_c}, {GRAPH_KIND_Y, h.last_y}, {GRAPH_KIND_NAME, h.last_b}};
  GRVIEW v;
  for (const auto &k : kinds) {
    for (int i = -1; i <= k.last + 1 && i < MAX_READS; i++) {
      for (int view : {GRAPH_VIEW1, GRAPH_VIEW2, GRAPH_VIEW4}) {
        if (graph_read_kind(i, s, v, k.kind, &h, view) == GRAPH_OK && view == GRAPH_VIEW1)
          graph_view1_free(v.v1, k.kind == GRAPH_KIND_NAME ? GRAPH_KIND_B : k.kind);
      }
      if (k.kind == GRAPH_KIND_A && graph_read_kind(i, s, v, k.kind, &h, GRAPH_VIEW4) == GRAPH_OK) {
        int index = 0, count = 0;
        graph_id_to_index(GRAPH_KIND_A, v.v4.obj.id, &index, &h);
        graph_rename_objects(s, &h, v.v4.obj.name, "RENAMED", &count, v.v4.obj.symbol);
      }
      if (k.kind == GRAPH_KIND_B && graph_read_kind(i, s, v, k.kind, &h, GRAPH_VIEW4) == GRAPH_OK) {
        int index = 0, count = 0;
        graph_id_to_index(GRAPH_KIND_B, v.v4.conn.num[0], &index, &h);
        graph_rename_connections(s, &h, v.v4.conn.name, "A LONGER NAME THAN THE OLD ONE WAS", &count,
                                 v.v4.conn.num[21]);
      }
    }
  }
  for (int kind : {int{GRAPH_KIND_OBJENT}, int{GRAPH_KIND_CONNENT}, int{'Q'}}) graph_seek(s, kind, 0, &h);
}

void read_sequential(GRSTREAM *s, GRAPHHDR &h) {
  GRVIEW v;
  for (int view : {GRAPH_VIEW1, GRAPH_VIEW2, GRAPH_VIEW4}) {
    graph_seek(s, GRAPH_KIND_A, 0, &h);
    int kind = 0;
    for (int n = 0; n < 5 * MAX_READS; n++) {
      if (graph_read_next(s, v, &kind, &h, view) != GRAPH_OK) break;
      if (view == GRAPH_VIEW1) graph_view1_free(v.v1, kind);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *tmp = std::getenv("TMPDIR");
  g_file = std::string(tmp && *tmp ? tmp : "/tmp") + "/graph_fuzz_" + std::to_string(getpid()) + ".gph";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16000) return 0;
  int f = pf_open(g_file.c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
  if (f < 0) return 0;
  if (size) pf_write_at(f, 0, data, size);
  pf_close(f);
  const int heap = graph_heap_count();
  for (int mode : {GRAPH_SEQUENTIAL, GRAPH_INDEXED}) {
    GRAPHHDR h;
    GRSTREAM *s = graph_open_path(g_file.c_str(), mode, &h);
    if (!s) continue;
    if (mode == GRAPH_SEQUENTIAL)
      read_sequential(s, h);
    else
      read_indexed(s, h);
    graph_free_tables(&h);
    graph_close(s);
  }
  if (graph_heap_count() != heap) std::abort();
  return 0;
}
