// The diagram access of the analyses: a small handle-based layer over the
// diagram reader of the dictionary (dict/graph.h). A diagram is opened in
// indexed access, and its objects, connections and end marks (F records)
// are read by index in view 1 (dict/graph.h gives their byte layouts), each
// read followed by the free of its heap parts before the buffer is reused.
//
// A handle is good while it is open: the layer keeps a registry of the
// handles it gave out, and every operation refuses one that is not in it
// (error 256), such as a handle already closed. Failures return -1 (null
// from the open) and leave their code in the error word; nothing is shown.
#pragma once

#include <cstdint>

#include "dict/graph.h"

enum : int16_t {
  VQ_ERR_HANDLE = 256,      // not an open handle of this layer
  VQ_ERR_HEADER_MEM = 257,  // no memory for the header block
  VQ_ERR_OPEN = 258,        // the diagram file could not be opened
  VQ_ERR_HANDLE_MEM = 259,  // no memory for the handle
  VQ_ERR_STATUS = 260,      // the header's status is not 1
  VQ_ERR_READ = 273,        // a record could not be read
};

// The kinds VQCount counts.
enum : int { VQ_OBJECTS = 1, VQ_CONNECTIONS = 2, VQ_END_MARKS = 3 };

struct VQHANDLE {
  GRSTREAM *reader;
  GRAPHHDR *header;
  int16_t mode;
  int16_t zero;
};

// The mode of the last open, and the error word.
extern int16_t vq_mode;
extern int16_t vq_error;

// Opens a diagram (a plain file name in the current directory). The
// analyses open every diagram with mode 1 (indexed) and the words 0, 0.
VQHANDLE *VQOpenGraph(const char *name, int mode, int w1, int w2);
int VQCloseGraph(VQHANDLE *h);
int VQReadObject(VQHANDLE *h, GRV1OBJ *obj, int index);
int VQFreeObject(VQHANDLE *h, GRV1OBJ *obj);
int VQReadConnection(VQHANDLE *h, GRV1CONN *conn, int index);
int VQFreeConnection(VQHANDLE *h, GRV1CONN *conn);
int VQReadEndMark(VQHANDLE *h, GRV1F *mark, int index);
int VQFreeEndMark(VQHANDLE *h, GRV1F *mark);
// Records of a kind: its last index plus 1 (0 for none).
int VQCount(VQHANDLE *h, int kind, int *count);
