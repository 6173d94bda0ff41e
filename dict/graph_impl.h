// Inside the diagram reader: the views made from whole records
// (dict/graph_view.cpp), for the readers of dict/graph.cpp.
#pragma once

#include <string>

#include "dict/graph.h"

// Clears the view's part for a record of the kind (view 1: zeros, an
// object's name and description blank).
void graph_view_clear(GRVIEW &v, int view, int kind);
// Fills the view from a whole record: 1, or 111 (a text over 65 characters,
// or no heap) or 103 (no heap for a block), with what was taken given back.
int graph_put_obj(const GROBJ &o, GRVIEW &v, int view);
int graph_put_conn(const GRCONN &c, GRVIEW &v, int view);
int graph_put_f(const GRFREC &f, GRVIEW &v, int view);
int graph_put_c(const GRCREC &c, GRVIEW &v, int view);
int graph_put_y(const GRYREC &y, GRVIEW &v, int view);
// A connection's name sub-record alone, into the connection part.
int graph_put_name(bool named, const std::string &name, GRVIEW &v, int view);
