// The views of diagram records and the diagram heap that holds view 1's
// heap parts (dict/graph.h).
#include <algorithm>
#include <cstring>
#include <new>

#include "dict/graph_impl.h"

namespace {

// ---- the heap -----------------------------------------------------------------
// Handles are 16-bit, as the view 1 layouts hold them: slot 0 is never
// given out, freed slots are given out again.
struct Part {
  bool used = false;
  bool text = false;
  std::string s;
  std::vector<int16_t> words;
};

struct Heap {
  // Starts with one unused Part in slot 0, so the first handle given out is 1 and 0 can stand for
  // none.
  std::vector<Part> parts = std::vector<Part>(1);
  // Slots freed by graph_heap_free; take reuses the last one freed before it lets parts grow.
  std::vector<GRPTR> spare;
  int used = 0;
};

// Outlives static destruction, so that parts can be freed from exit paths.
Heap &heap() {
  static Heap *h = new Heap;
  return *h;
}

// Marks a slot as used and returns it, with its handle in p; null and p = 0 when none is left. The
// pointer goes into h.parts, so a later take that grows the vector makes it stale; keep the handle
// instead.
Part *take(GRPTR &p) {
  p = 0;
  Heap &h = heap();
  try {
    if (!h.spare.empty()) {
      p = h.spare.back();
      // The last new slot is made at size 65535 and gets handle 65535; at size 65536 a further
      // handle would not fit into 16 bits.
      h.spare.pop_back();
    } else if (h.parts.size() <= UINT16_MAX) {
      h.parts.emplace_back();
      p = static_cast<GRPTR>(h.parts.size() - 1);
    } else {
      return nullptr;
    }
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  Part &part = h.parts[p];
  part.used = true;
  h.used++;
  return &part;
}

// Null for handle 0, for one beyond the slots and for a freed slot. The functions that read or
// free parts rely on this check instead of testing handles themselves.
const Part *part_of(GRPTR p) {
  const Heap &h = heap();
  return p && p < h.parts.size() && h.parts[p].used ? &h.parts[p] : nullptr;
}

// ---- texts of the views ---------------------------------------------------------

uint8_t to_byte(int16_t v) { return v < 0 ? 127 : v > 255 ? 255 : static_cast<uint8_t>(v); }
// Limits differ from to_byte: -1 becomes 0 here but 127 there, and 200 becomes 127 here but stays
// 200 there.
uint8_t to_symbol(int16_t v) { return v < 0 ? 0 : v > 127 ? 127 : static_cast<uint8_t>(v); }

// A description as the views keep it: leading blanks dropped, 60 characters.
std::string desc_text(const std::string &raw) {
  size_t i = raw.find_first_not_of(' ');
  // The 60 characters count from the first non-blank one: after 3 leading blanks, characters 3 to
  // 62 are kept. Trimming comes after the cut, since the cut may end on blanks.
  return i == std::string::npos ? std::string() : graph_trim_right(raw.substr(i, GRAPH_DESC_LEN));
}

// Copies a text into a fixed field of n characters and a NUL.
void put_field(char *field, size_t n, const std::string &text) {
  // The field must have room for n + 1 characters. Longer texts are cut without an error, and
  // bytes behind the NUL keep what they held.
  size_t k = std::min(n, text.size());
  std::memcpy(field, text.data(), k);
  field[k] = 0;
}

// A heap copy: 0 for an empty text; 0 with the status 111 for a text over
// 65 characters or a full heap.
GRPTR copy_text(const std::string &text, int &status) {
  // An empty text leaves the status alone, so callers must look at the status, not at the 0, to
  // tell a failure.
  if (text.empty()) return 0;
  GRPTR p = graph_strdup(text);
  if (!p) status = GRAPH_ERR_TEXT;
  return p;
}

// The 65-character limit of view 2's texts.
bool fits(const std::string &text) { return text.size() <= GRAPH_TEXT_MAX; }

// An entity block of view 1: {type code text, name text}; 0 when none or on
// a failure (status 111 or 103).
GRPTR ent_block(const GRENT &e, int &status) {
  if (!e.present || status != GRAPH_OK) return 0;
  GRPTR code = copy_text(e.code, status);
  GRPTR name = copy_text(e.name, status);
  // Handles above 32767 turn negative as words: 40000 is held as -25536, and the cast back to
  // GRPTR in free_ent_block gives 40000 again.
  const int16_t words[2] = {static_cast<int16_t>(code), static_cast<int16_t>(name)};
  GRPTR block = status == GRAPH_OK ? graph_heap_block(words, 2) : 0;
  // Reached when a text copy or the block itself failed. Whichever text was made is given back;
  // freeing handle 0 does nothing.
  if (!block) {
    graph_heap_free(code);
    graph_heap_free(name);
    // The status is still good only if both texts were copied, so the block was what failed; an
    // earlier 111 is kept.
    if (status == GRAPH_OK) status = GRAPH_ERR_MEMORY;
  }
  return block;
}

// A block of words; 0 with the status 103 when the heap is full.
GRPTR words_block(const int16_t *w, int n, int &status) {
  if (status != GRAPH_OK) return 0;
  GRPTR p = graph_heap_block(w, n);
  if (!p) status = GRAPH_ERR_MEMORY;
  return p;
}

// Frees the two texts before the block, because w points into the block's own words. Returns 0 for
// the caller to store over its handle.
GRPTR free_ent_block(GRPTR p) {
  int n = 0;
  const int16_t *w = graph_heap_words(p, &n);
  if (w && n == 2) {
    graph_heap_free(static_cast<GRPTR>(w[0]));
    graph_heap_free(static_cast<GRPTR>(w[1]));
  }
  return graph_heap_free(p);
}

// A view 1 record's status; a failed one gives its parts back.
int done1(GRVIEW1 &v, int kind, int status) {
  if (status != GRAPH_OK) graph_view1_free(v, kind);
  return status;
}

// An object's id, symbol and numbers 1 and 2, in any view.
template <class R>
void put_obj_numbers(R &r, const GROBJ &o) {
  r.id = o.num[2];
  r.symbol = to_symbol(o.num[3]);
  r.num1 = o.num[0];
  r.num2 = o.num[1];
}

// An absent entity is written as two empty strings, whatever e holds.
void put_ent4(const GRENT &e, char *code, char *name) {
  put_field(code, GRAPH_CODE_LEN, e.present ? e.code : std::string());
  put_field(name, GRAPH_NAME_LEN, e.present ? e.name : std::string());
}

}  // namespace

// Both an empty text and one over 65 characters give 0; copy_text sorts out the empty case
// beforehand, so that 0 means a failure there.
GRPTR graph_strdup(const std::string &text) {
  if (text.empty() || text.size() > GRAPH_TEXT_MAX) return 0;
  GRPTR p;
  Part *part = take(p);
  if (!part) return 0;
  part->text = true;
  part->s = text;
  return p;
}

GRPTR graph_heap_block(const int16_t *words, int n) {
  GRPTR p;
  Part *part = take(p);
  if (!part) return 0;
  part->text = false;
  part->words.assign(words, words + n);
  return p;
}

// The heap keeps ownership of the characters. The pointer ends with the part's freeing, and growth
// of the heap may move a short text, so copy it before allocating again.
const char *graph_heap_text(GRPTR p) {
  const Part *part = part_of(p);
  return part && part->text ? part->s.c_str() : nullptr;
}

// On null, n is not written, so callers set it beforehand. A text's handle counts as null here, as
// a block's does in graph_heap_text.
const int16_t *graph_heap_words(GRPTR p, int *n) {
  const Part *part = part_of(p);
  if (!part || part->text) return nullptr;
  if (n) *n = static_cast<int>(part->words.size());
  return part->words.data();
}

GRPTR graph_heap_free(GRPTR p) {
  Heap &h = heap();
  // Without this test a second free would put the slot into spare twice, and two later parts would
  // share one handle.
  if (part_of(p)) {
    h.parts[p] = Part{};
    h.spare.push_back(p);
    h.used--;
  }
  return 0;
}

int graph_heap_count() { return heap().used; }

// Works on view 1 records only; kind must be the one the record was filled as, since it picks the
// handles to free. Each handle is set to 0, so a repeated call finds nothing more to free.
void graph_view1_free(GRVIEW1 &v, int kind) {
  switch (kind) {
    case GRAPH_KIND_A:
      v.obj.ent = free_ent_block(v.obj.ent);
      v.obj.pair = graph_heap_free(v.obj.pair);
      break;
    case GRAPH_KIND_B:
      v.conn.name = graph_heap_free(v.conn.name);
      v.conn.label = graph_heap_free(v.conn.label);
      v.conn.group = graph_heap_free(v.conn.group);
      v.conn.ent = free_ent_block(v.conn.ent);
      break;
    case GRAPH_KIND_F: v.f.text = graph_heap_free(v.f.text); break;
    case GRAPH_KIND_C: v.c.text = graph_heap_free(v.c.text); break;
    case GRAPH_KIND_Y:
      for (int i = 0; i < GRAPH_Y_LINES; i++) v.y.lines[i] = graph_heap_free(v.y.lines[i]);
      break;
    default: break;
  }
}

// Prepares a view for the graph_put functions, which leave some fields unwritten and count on the
// values set here. It frees no heap parts: a filled view 1 record must go through graph_view1_free
// first, or its handles are lost.
void graph_view_clear(GRVIEW &v, int view, int kind) {
  if (view == GRAPH_VIEW1) {
    std::memset(&v.v1, 0, sizeof v.v1);
    if (kind == GRAPH_KIND_A) {
      // graph_put_obj copies just the characters of these two fields, with no NUL, so the blanks
      // set here pad the rest.
      std::memset(v.v1.obj.name, ' ', sizeof v.v1.obj.name);
      std::memset(v.v1.obj.desc, ' ', sizeof v.v1.obj.desc);
    }
  } else if (view == GRAPH_VIEW2) {
    // View 2 holds strings and vectors, so it is assigned afresh; zeroing its bytes would destroy
    // their state.
    v.v2 = GRVIEW2{};
  } else {
    std::memset(&v.v4, 0, sizeof v.v4);
  }
}

int graph_put_obj(const GROBJ &o, GRVIEW &v, int view) {
  const std::string desc = desc_text(o.desc);
  // Both numbers must be 100 for no pair; 100 and 5 still make a pair.
  const bool pair = !(o.num[4] == GRAPH_PAIR_NONE && o.num[5] == GRAPH_PAIR_NONE);
  if (view == GRAPH_VIEW1) {
    GRV1OBJ &r = v.v1.obj;
    put_obj_numbers(r, o);
    std::memcpy(r.name, o.name.data(), std::min(o.name.size(), sizeof r.name));
    std::memcpy(r.desc, desc.data(), std::min(desc.size(), sizeof r.desc));
    int st = GRAPH_OK;
    if (pair) r.pair = words_block(&o.num[4], 2, st);
    // ent_block does nothing if the pair block failed, and done1 then frees what was made. A
    // handle not set here must be 0 from graph_view_clear, or done1 would free a stale one.
    r.ent = ent_block(o.ent, st);
    return done1(v.v1, GRAPH_KIND_A, st);
  }
  if (view == GRAPH_VIEW2) {
    GRV2OBJ &r = v.v2.obj;
    put_obj_numbers(r, o);
    r.has_pair = pair;
    if (pair) {
      r.pair[0] = o.num[4];
      r.pair[1] = o.num[5];
    }
    // Views 1 and 4 do not get the byte lists.
    for (int i = 0; i < GRAPH_LISTS; i++) r.list[i] = o.list[i];
    if (!o.name.empty()) r.texts.push_back({1, o.name});
    if (!desc.empty()) r.texts.push_back({6, desc});
    r.has_ent = o.ent.present;
    r.ent_code = o.ent.code;
    r.ent_name = o.ent.name;
    return GRAPH_OK;
  }
  GRV4OBJ &r = v.v4.obj;
  put_obj_numbers(r, o);
  if (pair) {
    r.pair[0] = o.num[4];
    r.pair[1] = o.num[5];
  }
  put_field(r.name, GRAPH_NAME_LEN, o.name);
  put_field(r.desc, GRAPH_DESC_LEN, desc);
  put_ent4(o.ent, r.ent_code, r.ent_name);
  return GRAPH_OK;
}

int graph_put_conn(const GRCONN &c, GRVIEW &v, int view) {
  const std::string label = graph_trim_right(c.label);
  const std::string name = c.named ? c.name : std::string();
  // Numbers 12 and 13 only in view 2, 15 to 18 as the group, 19 and 20 in
  // none.
  auto carried = [view](int i) {
    // Counted from 0: index 13 is number 14, and 20 and 21 are numbers 21 and 22. Indexes left out
    // keep the cleared value in r.num.
    return i <= 10 || i == 13 || i == 20 || i == 21 || (view == GRAPH_VIEW2 && (i == 11 || i == 12));
  };
  if (view == GRAPH_VIEW1) {
    GRV1CONN &r = v.v1.conn;
    r.id = c.num[0];
    r.from = c.num[1];
    r.to = c.num[2];
    r.dir = to_byte(c.num[3]);
    r.num5 = to_byte(c.num[4]);
    r.num6 = c.num[5];
    r.num7 = to_byte(c.num[6]);
    r.num8 = c.num[7];
    r.num9 = to_byte(c.num[8]);
    r.num10 = to_byte(c.num[9]);
    r.num11 = to_byte(c.num[10]);
    r.num14 = c.num[13];
    r.num21 = to_byte(c.num[20]);
    // Limited as a byte, not as an object's symbol: 200 stays 200 here.
    r.symbol = to_byte(c.num[21]);
    int st = GRAPH_OK;
    r.label = copy_text(label, st);
    // Skipped after a failed label, so that the name stays at its cleared 0 when done1 frees the
    // record.
    if (st == GRAPH_OK) r.name = copy_text(name, st);
    r.group = words_block(&c.num[14], 4, st);
    r.ent = ent_block(c.ent, st);
    return done1(v.v1, GRAPH_KIND_B, st);
  }
  if (view == GRAPH_VIEW2) {
    GRV2CONN &r = v.v2.conn;
    // Tested before the first write, so a label that is too long leaves the record as it was.
    if (!fits(label)) return GRAPH_ERR_TEXT;
    for (int i = 0; i < GRAPH_CONN_NUMS; i++)
      if (carried(i)) r.num[i] = c.num[i];
    std::copy(c.num + 14, c.num + 18, r.group);
    r.has_label = !label.empty();
    r.label = label;
    r.has_name = !name.empty();
    r.name = name;
    r.has_ent = c.ent.present;
    r.ent_code = c.ent.code;
    r.ent_name = c.ent.name;
    return GRAPH_OK;
  }
  GRV4CONN &r = v.v4.conn;
  for (int i = 0; i < GRAPH_CONN_NUMS; i++)
    if (carried(i)) r.num[i] = c.num[i];
  std::copy(c.num + 14, c.num + 18, r.group);
  put_field(r.label, GRAPH_DESC_LEN, label);
  put_field(r.name, GRAPH_NAME_LEN, name);
  put_ent4(c.ent, r.ent_code, r.ent_name);
  return GRAPH_OK;
}

// Sets the name alone and leaves the connection's other fields. In view 1 the old handle is
// overwritten, not freed, so the caller has to free it before.
int graph_put_name(bool named, const std::string &name, GRVIEW &v, int view) {
  const std::string n = named ? name : std::string();
  if (view == GRAPH_VIEW1) {
    int st = GRAPH_OK;
    v.v1.conn.name = copy_text(n, st);
    // With a single handle, which is 0 after a failure, there is nothing for done1 to give back.
    return st;
  }
  if (view == GRAPH_VIEW2) {
    v.v2.conn.has_name = !n.empty();
    v.v2.conn.name = n;
  } else {
    put_field(v.v4.conn.name, GRAPH_NAME_LEN, n);
  }
  return GRAPH_OK;
}

int graph_put_f(const GRFREC &f, GRVIEW &v, int view) {
  const std::string text = graph_trim_right(f.text);
  // Numbers 1, 2, 4, 5 and 6 are bytes.
  int16_t num[GRAPH_F_NUMS];
  // Limited once for all views, so that they agree: 300 becomes 255 and -1 becomes 127 even where
  // the field is 16 bits wide.
  for (int i = 0; i < GRAPH_F_NUMS; i++)
    num[i] = (i <= 1 || (i >= 3 && i <= 5)) ? to_byte(f.num[i]) : f.num[i];
  if (view == GRAPH_VIEW1) {
    GRV1F &r = v.v1.f;
    r.num1 = static_cast<uint8_t>(num[0]);
    r.num2 = static_cast<uint8_t>(num[1]);
    r.num3 = num[2];
    r.num4 = static_cast<uint8_t>(num[3]);
    r.num5 = static_cast<uint8_t>(num[4]);
    r.num6 = static_cast<uint8_t>(num[5]);
    r.num7 = num[6];
    r.num8 = num[7];
    r.num9 = num[8];
    r.num10 = num[9];
    int st = GRAPH_OK;
    r.text = copy_text(text, st);
    return st;
  }
  if (view == GRAPH_VIEW2) {
    if (!fits(text)) return GRAPH_ERR_TEXT;
    std::copy(num, num + GRAPH_F_NUMS, v.v2.f.num);
    v.v2.f.has_text = !text.empty();
    v.v2.f.text = text;
    return GRAPH_OK;
  }
  std::copy(num, num + GRAPH_F_NUMS, v.v4.f.num);
  put_field(v.v4.f.text, GRAPH_DESC_LEN, text);
  return GRAPH_OK;
}

int graph_put_c(const GRCREC &c, GRVIEW &v, int view) {
  const std::string text = graph_trim_right(c.text);  // blank: no text
  if (view == GRAPH_VIEW1) {
    for (int i = 0; i < GRAPH_C_NUMS; i++) v.v1.c.num[i] = c.num[i];
    int st = GRAPH_OK;
    v.v1.c.text = copy_text(text, st);
    return st;
  }
  if (view == GRAPH_VIEW2) {
    if (!fits(text)) return GRAPH_ERR_TEXT;
    std::copy(c.num, c.num + GRAPH_C_NUMS, v.v2.c.num);
    v.v2.c.has_text = !text.empty();
    v.v2.c.text = text;
    return GRAPH_OK;
  }
  std::copy(c.num, c.num + GRAPH_C_NUMS, v.v4.c.num);
  put_field(v.v4.c.text, GRAPH_DESC_LEN, text);
  return GRAPH_OK;
}

int graph_put_y(const GRYREC &y, GRVIEW &v, int view) {
  const int16_t group[4] = {y.num[2], y.num[3], y.num[4], y.num[5]};
  const uint8_t flag = y.num[6] ? 1 : 0;
  if (view == GRAPH_VIEW1) {
    GRV1Y &r = v.v1.y;
    r.count = y.num[0];
    r.num2 = y.num[1];
    r.flag = flag;
    for (int i = 0; i < 4; i++) r.group[i] = group[i];
    int st = GRAPH_OK;
    // Stops at the first failed copy; the handles behind it are still 0 from the clear. An empty
    // line also gives 0 with a good status, so a 0 among the lines does not end them.
    for (size_t i = 0; i < y.lines.size() && st == GRAPH_OK; i++)
      r.lines[i] = copy_text(graph_trim_right(y.lines[i]), st);
    return done1(v.v1, GRAPH_KIND_Y, st);
  }
  if (view == GRAPH_VIEW2) {
    GRV2Y &r = v.v2.y;
    r.count = y.num[0];
    r.num2 = y.num[1];
    r.flag = flag;
    std::copy(group, group + 4, r.group);
    for (const std::string &l : y.lines) {
      // Added before the length test, so after a failure the view holds the lines up to and
      // including the long one.
      r.lines.push_back(graph_trim_right(l));
      if (!fits(r.lines.back())) return GRAPH_ERR_TEXT;
    }
    return GRAPH_OK;
  }
  GRV4Y &r = v.v4.y;
  r.count = y.num[0];
  r.num2 = y.num[1];
  r.flag = flag;
  std::copy(group, group + 4, r.group);
  r.nlines = static_cast<int16_t>(y.lines.size());
  // Unlike views 1 and 2, this one keeps a line's trailing blanks.
  for (size_t i = 0; i < y.lines.size(); i++) put_field(r.lines[i], GRAPH_LINE_MAX, y.lines[i]);
  return GRAPH_OK;
}
