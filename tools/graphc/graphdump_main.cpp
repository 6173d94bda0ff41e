// graphdump FILE: prints a diagram file as the source the diagram compiler
// reads (graphsrc.h).
#include <cstdio>

#include "dict/graph.h"
#include "tools/graphc/graphsrc.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: graphdump FILE\n");
    return 2;
  }
  GRDOC doc;
  const int st = graph_read_doc(argv[1], doc);
  if (st != GRAPH_OK) {
    std::fprintf(stderr, "graphdump: %s: cannot be read (status %d)\n", argv[1], st);
    return 1;
  }
  std::fputs(graphsrc_dump(doc).c_str(), stdout);
  return 0;
}
