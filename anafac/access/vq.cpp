// The diagram access of the analyses (see vq.h).
#include "anafac/access/vq.h"

#include <algorithm>
#include <new>
#include <vector>

// Gives out handles on open diagrams and checks each one against a registry before using it.
// VQOpenGraph builds header, stream and handle in that order and undoes the earlier steps when a
// later one fails. The reads and frees of the three record kinds share two templates, told apart
// by a pointer to the GRVIEW1 member they move. The registry and the error word serve all handles
// together, and a success does not reset the error word.
int16_t vq_mode = 0;
int16_t vq_error = 0;

namespace {

std::vector<VQHANDLE *> registry;

// Compares addresses and never looks inside the handle, so a pointer already closed can be passed.
bool known(const VQHANDLE *h) {
  if (h && std::find(registry.begin(), registry.end(), h) != registry.end())
    return true;
  vq_error = VQ_ERR_HANDLE;
  return false;
}

void drop_header(GRAPHHDR *hdr) {
  graph_free_tables(hdr);
  delete hdr;
}

int fail(int16_t code) {
  vq_error = code;
  return -1;
}

// One view 1 read into the caller's record.
template <class R, class F>
int read_into(VQHANDLE *h, R *out, int index, F read, R GRVIEW1::*part) {
  if (!known(h) || !out)
    return -1;
  // Reading into a local view leaves the caller's record untouched when the read fails.
  GRVIEW v{};
  if (read(index, h->reader, v, h->header, GRAPH_VIEW1, 0) != GRAPH_OK)
    return fail(VQ_ERR_READ);
  *out = v.v1.*part;
  return 1;
}

template <class R>
int free_parts(VQHANDLE *h, R *rec, R GRVIEW1::*part, int kind) {
  if (!known(h) || !rec)
    return -1;
  // The record goes through a scratch view and back, so the caller sees its freed parts cleared.
  GRVIEW1 v{};
  v.*part = *rec;
  graph_view1_free(v, kind);
  *rec = v.*part;
  return 1;
}

}  // namespace

VQHANDLE *VQOpenGraph(const char *name, int mode, int, int) {
  vq_mode = static_cast<int16_t>(mode);
  GRAPHHDR *hdr = graph_alloc_header();
  if (!hdr) {
    vq_error = VQ_ERR_HEADER_MEM;
    return nullptr;
  }
  // The reader gets the low four bits of the mode, while vq_mode and the handle keep it as an
  // int16_t.
  GRSTREAM *s = graph_open(name, mode & 0x0F, hdr);
  if (!s) {
    vq_error = VQ_ERR_OPEN;
    drop_header(hdr);
    return nullptr;
  }
  if (hdr->status != GRAPH_OK) {
    vq_error = VQ_ERR_STATUS;
    graph_close(s);
    drop_header(hdr);
    return nullptr;
  }
  auto *h = new (std::nothrow) VQHANDLE{s, hdr, static_cast<int16_t>(mode), 0};
  if (!h) {
    vq_error = VQ_ERR_HANDLE_MEM;
    graph_close(s);
    drop_header(hdr);
    return nullptr;
  }
  // Registered last, so a failed open leaves no entry behind.
  registry.push_back(h);
  return h;
}

int VQCloseGraph(VQHANDLE *h) {
  if (!known(h))
    return -1;
  registry.erase(std::find(registry.begin(), registry.end(), h));
  graph_close(h->reader);
  drop_header(h->header);
  delete h;
  return 1;
}

int VQReadObject(VQHANDLE *h, GRV1OBJ *obj, int index) {
  return read_into(h, obj, index, graph_read_object, &GRVIEW1::obj);
}

int VQFreeObject(VQHANDLE *h, GRV1OBJ *obj) {
  return free_parts(h, obj, &GRVIEW1::obj, GRAPH_KIND_A);
}

int VQReadConnection(VQHANDLE *h, GRV1CONN *conn, int index) {
  return read_into(h, conn, index, graph_read_connection, &GRVIEW1::conn);
}

int VQFreeConnection(VQHANDLE *h, GRV1CONN *conn) {
  return free_parts(h, conn, &GRVIEW1::conn, GRAPH_KIND_B);
}

int VQReadEndMark(VQHANDLE *h, GRV1F *mark, int index) {
  return read_into(h, mark, index, graph_read_kind_f, &GRVIEW1::f);
}

int VQFreeEndMark(VQHANDLE *h, GRV1F *mark) {
  return free_parts(h, mark, &GRVIEW1::f, GRAPH_KIND_F);
}

int VQCount(VQHANDLE *h, int kind, int *count) {
  if (!known(h) || !count)
    return -1;
  switch (kind) {
    // The header holds last indexes: 2 gives 3 records, and -1 gives 0.
    case VQ_OBJECTS: *count = h->header->last_a + 1; return 1;
    case VQ_CONNECTIONS: *count = h->header->last_b + 1; return 1;
    case VQ_END_MARKS: *count = h->header->last_f + 1; return 1;
    default: return -1;
  }
}
