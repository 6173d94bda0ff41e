// The dictionary builder and dumper (source format in dictbuild.h).
#include "tools/dictbuild/dictbuild.h"

#include "platform/status.h"
#include "tools/toolio/toolio.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dictfac/fac.h"
#include "keyfile/kf.h"
#include "keyfile/kferr.h"
#include "platform/pfile.h"
#include "platform/sys.h"
#include "ui/form.h"

namespace {

// Cuts one source line into words and texts. It keeps a reference to the line, so the line must
// outlive it, and p only moves forward. After token() returns false, bad tells an unclosed text
// from the plain end of the line.
struct Lexer {
  const std::string &s;
  size_t p = 0;
  bool bad = false;  // a text without its closing quote
  explicit Lexer(const std::string &t) : s(t) {}
  void skip() {
    // The carriage return counts as a blank, so lines ending in CR LF parse like those ending in
    // LF.
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r'))
      ++p;
  }
  bool end() {
    // A '#' opens a comment only where a token could begin: in "ab#c" it is part of the word, in
    // "ab #c" it ends the line.
    skip();
    return p >= s.size() || s[p] == '#';
  }
  // A bare word or a quoted text; false at the end of the line or on a bad
  // quote.
  bool token(std::string &out, bool &quoted) {
    out.clear();
    quoted = false;
    if (end())
      return false;
    if (s[p] == '"') {
      quoted = true;
      ++p;
      if (!tool_unquote(s, p, out)) {
        bad = true;
        return false;
      }
      return true;
    }
    while (p < s.size() && s[p] != ' ' && s[p] != '\t' && s[p] != '\r')
      out += s[p++];
    return true;
  }
};

// A whole number that a long holds; one that does not is no number.
bool to_long(const std::string &t, long &v) {
  // An empty text must be refused here, because strtol would give 0 and stop at the terminator,
  // which the test below takes for success.
  if (t.empty())
    return false;
  char *e = nullptr;
  errno = 0;
  v = std::strtol(t.c_str(), &e, 10);
  // The whole text has to be consumed: "12" passes, while "12x" stops at the x and fails.
  return e && *e == 0 && errno != ERANGE;
}

// The field catalogue of a form of the system forms file in a directory.
struct FormFile {
  KFHANDLE *h = nullptr;
  ~FormFile() {
    if (h) {
      kf_close(h);
      kf_handle_free(h);
    }
  }
};

// These two are the callbacks through which form_load_from reads a form: the first record by the
// form's name, then the following ones in key order. The context is the FormFile whose handle of()
// has opened.
int ff_first(void *ctx, const char *name16, unsigned char *rec) {
  return kf_read_key(static_cast<FormFile *>(ctx)->h, rec, FORM_REC_LEN, name16, FORM_NAME_LEN, 0, 0);
}
int ff_next(void *ctx, unsigned char *rec) {
  return kf_read_next(static_cast<FormFile *>(ctx)->h, rec, FORM_REC_LEN, 0);
}

// The field catalogues of the types' forms, from the system forms file of
// a directory, each read once.
struct FormCatalogs {
  std::string formsdir;   // ends with a separator; empty: no forms
  FormFile forms;
  // Kept by form name, so types that share a form share its catalogue. Adding to a map does not
  // move its elements, so pointers handed out by of() stay good until the map goes.
  std::map<std::string, std::vector<FORMCAT>> catalogs;

  void set_dir(const char *dir) {
    formsdir.clear();
    if (dir && *dir) {
      formsdir = dir;
      if (formsdir.back() != '\\' && formsdir.back() != '/')
        formsdir += '\\';
    }
  }

  // The catalogue of a type's form; null when it cannot be read.
  const std::vector<FORMCAT> *of(const TYPEDESC *t) {
    const std::string name = t && t->form ? t->form : "";
    // The cache is asked before the directory is looked at, so a catalogue once read is returned
    // without touching the forms file.
    auto it = catalogs.find(name);
    if (it != catalogs.end())
      return &it->second;
    if (formsdir.empty())
      return nullptr;
    if (!forms.h) {
      const std::string path = formsdir + "formsys";
      if (kf_handle_new(&forms.h) != KF_OK)
        return nullptr;
      // A failed open also clears the directory, so later calls return null at once instead of
      // trying the file again.
      if (kf_open_readonly(forms.h, path.c_str(), KF_KIND_FIXED) != KF_OK) {
        kf_handle_free(forms.h);
        forms.h = nullptr;
        formsdir.clear();
        return nullptr;
      }
    }
    FORMSRC fs{ff_first, ff_next, &forms};
    FORMDEF *form = nullptr;
    if (form_load_from(&fs, name.c_str(), &form, 0) != ST_OK)
      return nullptr;
    // The catalogue is fetched in two calls: the first, without a buffer, gives the number of
    // fields, and the second fills a vector of that size. A form without fields gives an empty
    // catalogue, not null.
    int count = 0;
    form_field_catalog(form, 0, nullptr, &count, 1);
    std::vector<FORMCAT> cat(count > 0 ? count : 0);
    form_field_catalog(form, count, cat.data(), &count, 1);
    form_free(form);
    // Only a catalogue that was read is stored. The failing roads return earlier and leave no
    // entry behind.
    return &(catalogs[name] = std::move(cat));
  }
};

// Fixed-width fields need not be terminated: the text ends at the first NUL or after n bytes, and
// then loses its trailing blanks. Catalogue names compare equal to source names only in this form.
std::string field_text(const char *p, int n) {
  std::string t(p, strnlen(p, n));
  while (!t.empty() && t.back() == ' ')
    t.pop_back();
  return t;
}

// The state of one parse. Statements run in source order against it: begin() appends a record to
// the source, and the data statements after it fill the last record until the next entity starts.
// The first failure leaves its message in err and ends the parse.
struct Builder {
  DBSOURCE &src;
  std::string &err;
  int line = 0;
  std::string stamp_user = "SUITE";
  long stamp_date = 0;
  // Both maps hold the source line of the definition, but are only asked whether an id or a record
  // key has been used.
  std::map<int32_t, int> ids;
  std::map<std::string, int> keys;
  // One above the highest id used so far, not the lowest free one: after an entity with id 10, the
  // next without an id gets 11.
  int32_t next_id = 1;
  int statements = 0;
  FormCatalogs forms;

  Builder(DBSOURCE &s, std::string &e) : src(s), err(e) {}

  // Puts a value where the type's form places the named field. The second half of each argument
  // tells whether it was quoted, which is what separates texts from numbers.
  bool field(DBREC &r, const std::vector<std::pair<std::string, bool>> &args) {
    const TYPEDESC *t = type_by_number(r.img[1]);
    long occ = 0;
    const bool has_occ = args.size() == 3;
    if ((args.size() != 2 && !has_occ) || !args[0].second ||
        (has_occ && (args[1].second || !to_long(args[1].first, occ))))
      return fail("field \"<name>\" [<occurrence>] <value>");
    // Taken before the catalogue is asked for, because a failed open clears the directory and the
    // message would then wrongly say that none was given.
    const bool have_dir = !forms.formsdir.empty();
    const std::vector<FORMCAT> *cat = t ? forms.of(t) : nullptr;
    if (!cat)
      return fail(std::string("the form of ") + (t ? t->code : "?") + " cannot be read" +
                  (have_dir ? "" : " (no --forms directory)"));
    const FORMCAT *c = nullptr;
    for (const FORMCAT &e : *cat)
      if (field_text(e.name, FORM_NAME_LEN) == args[0].first) {
        c = &e;
        break;
      }
    if (!c)
      return fail(std::string("form ") + t->form + " has no field \"" + args[0].first + "\"");
    // A field without an occurrence count has exactly one occurrence, number 0.
    const long n = c->occurs > 0 ? c->occurs : 1;
    if (occ < 0 || occ >= n)
      return fail("occurrence " + std::to_string(occ) + " of \"" + args[0].first + "\" is not 0-" +
                  std::to_string(n - 1));
    // Occurrences lie a stride apart, counted from 0. With the data at byte 120, a field at 92 and
    // a stride of 35, occurrence 2 starts at 120 + 92 + 70 = 282.
    const long off = ENT_DATA_OFF + c->dataoff + occ * c->stride;
    // put() writes without checking bounds, so the whole field must be known to fit both the
    // type's record and the buffer here.
    if (off + c->size > t->reclen || off + c->size > RECBUF_LEN)
      return fail("field \"" + args[0].first + "\" lies beyond the record");
    const auto &v = args.back();
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(c->type)));
    if (type == 'C') {
      if (!v.second || static_cast<long>(v.first.size()) > c->size)
        return fail("\"" + args[0].first + "\" takes a text of at most " + std::to_string(c->size) +
                    " characters");
      put_text(r, static_cast<int>(off), v.first, c->size);
      return true;
    }
    long num = 0;
    if (type == 'B' && (c->size == 1 || c->size == 2 || c->size == 4) && !v.second &&
        to_long(v.first, num)) {
      unsigned char b[4];
      ent_put32(b, static_cast<int32_t>(num));
      put(r, static_cast<int>(off), b, c->size, false);
      return true;
    }
    return fail("\"" + args[0].first + "\" (type " + std::string(1, c->type) +
                ") takes a text (C) or a whole number (B)");
  }

  // Returning false lets a caller record the message and give up in one return statement.
  bool fail(const std::string &m) {
    err = "line " + std::to_string(line) + ": " + m;
    return false;
  }

  DBREC *cur() { return src.recs.empty() ? nullptr : &src.recs.back(); }

  // Writes bytes into the image and notes which are significant. A zero byte never is, nor is a
  // blank in a text, so trailing padding does not lengthen the stored record. Text "AB" in a width
  // of 4 stores two blanks but marks only the first two bytes. The caller checks the range.
  void put(DBREC &r, int off, const unsigned char *b, int n, bool text) {
    for (int i = 0; i < n; ++i) {
      r.img[off + i] = b[i];
      r.sig[off + i] = b[i] != 0 && !(text && b[i] == ' ');
    }
  }

  void put_text(DBREC &r, int off, const std::string &t, int width) {
    std::vector<unsigned char> b(width, ' ');
    for (int i = 0; i < width && i < static_cast<int>(t.size()); ++i)
      b[i] = static_cast<unsigned char>(t[i]);
    put(r, off, b.data(), width, true);
  }

  bool begin(const std::string &code, const std::string &name, long id) {
    // A type by its code, or by its number (a type whose code the metamodel
    // gives).
    long num = -1;
    const TYPEDESC *t = nullptr;
    // A code that reads as a number is taken as a type number only, even when it has three digits,
    // and is not tried as a code.
    if (to_long(code, num))
      t = num >= 0 && num <= 255 ? type_by_number(static_cast<int>(num)) : nullptr;
    else if (code.size() == 3)
      t = type_by_code_or_name(code.c_str(), 3);
    if (!t)
      return fail("unknown type code \"" + code + "\"");
    if (t->reclen < ENT_HDR_LEN)
      return fail("type " + code + " stores no records");
    if (name.empty() || static_cast<unsigned char>(name[0]) <= ' ' || name.size() > ENT_NAME_LEN)
      return fail("an entity name is 1 to 32 characters and begins with a letter");
    for (char c : name)
      if (static_cast<unsigned char>(c) < ' ' || c == '*')
        return fail("an entity name holds no '*' and no control character");
    if (id <= 0 || id > 0x7fffffff)
      return fail("entity ids are 1 and above");
    const auto nid = static_cast<int32_t>(id);
    if (ids.count(nid))
      return fail("id " + std::to_string(nid) + " is given twice");
    // The image has the full buffer size whatever the type's record length, so later offsets need
    // checking only against the limits. It starts as zeros with nothing significant.
    DBREC r;
    r.img.assign(RECBUF_LEN, 0);
    r.sig.assign(RECBUF_LEN, false);
    r.line = line;
    r.img[0] = KEY_ENTITY;
    r.img[1] = t->number;
    ent_pad_name(r.img.data() + 2, name.c_str(), ENT_NAME_LEN);
    // The key is the start of the image: class, type and padded name. The same name may therefore
    // be used under different types, but only once under each.
    const std::string key(reinterpret_cast<const char *>(r.img.data()), ENT_KEY_LEN);
    if (keys.count(key))
      return fail(code + " \"" + name + "\" is defined twice");
    keys[key] = line;
    ids[nid] = line;
    ent_put32(r.img.data() + ENT_ID_OFF, nid);
    // Audit: added and last modified by the stamp's user on its date.
    put_text(r, ENT_MODBY_OFF, stamp_user, 16);
    put_text(r, ENT_ADDBY_OFF, stamp_user, 16);
    ent_put32(r.img.data() + ENT_MODDATE_OFF, static_cast<int32_t>(stamp_date));
    ent_put32(r.img.data() + ENT_ADDDATE_OFF, static_cast<int32_t>(stamp_date));
    // The record is added only after all checks have passed. Growing the vector can move the
    // records, so a pointer from cur() must not be kept past this.
    src.recs.push_back(std::move(r));
    if (nid >= next_id)
      next_id = nid + 1;
    if (nid > src.lastid)
      src.lastid = nid;
    return true;
  }

  // Handles one line. A blank or comment line succeeds without being counted, which lets db_parse
  // tell a source of comments alone from one with statements.
  bool statement(const std::string &l) {
    Lexer lx(l);
    std::string w;
    bool q = false;
    if (!lx.token(w, q))
      return !lx.bad || fail("a text is not closed");
    ++statements;
    std::vector<std::pair<std::string, bool>> args;
    std::string a;
    bool aq = false;
    while (lx.token(a, aq))
      args.emplace_back(a, aq);
    if (lx.bad || !lx.end())
      return fail("a text is not closed");
    // Quoting decides the kind: "12" in quotes is a text and fails num, while a bare 12 fails txt.
    // Both are false for an argument that is not there.
    auto num = [&](size_t i, long &v) { return i < args.size() && !args[i].second && to_long(args[i].first, v); };
    auto txt = [&](size_t i) { return i < args.size() && args[i].second; };

    // A stamp applies to the entities after it, since begin() copies it into each new record. The
    // source itself keeps the last one, which db_derive takes for its user and clock.
    if (w == "stamp") {
      long d = 0;
      if (!txt(0) || !num(1, d) || d < 0 || d > 991231)
        return fail("stamp \"<user>\" <yymmdd>");
      stamp_user = args[0].first;
      stamp_date = d;
      src.stamp_user = stamp_user;
      src.stamp_date = d;
      return true;
    }
    if (w == "entity") {
      long id = next_id;
      if (args.size() < 2 || args[0].second || !txt(1))
        return fail("entity <CODE> \"<name>\" [id <n>]");
      // Four arguments are accepted only when the third is the word id. Otherwise there must be
      // exactly two, and the next free number is used.
      if (args.size() == 4 && args[2].first == "id") {
        if (!num(3, id))
          return fail("id <n>");
      } else if (args.size() != 2) {
        return fail("entity <CODE> \"<name>\" [id <n>]");
      }
      return begin(args[0].first, args[1].first, id);
    }
    if (w == "menu") {
      if (args.size() != 1 || !txt(0))
        return fail("menu \"<name>\"");
      return begin("MNU", args[0].first, next_id);
    }
    if (w != "text" && w != "byte" && w != "int16" && w != "int32" && w != "item" && w != "field")
      return fail("unknown statement \"" + w + "\"");
    DBREC *r = cur();
    if (!r)
      return fail("\"" + w + "\" outside an entity");
    if (w == "text" || w == "byte" || w == "int16" || w == "int32") {
      long off = 0, v = 0;
      if (!num(0, off) || args.size() != 2)
        return fail(w + " <offset> <value>");
      // A text is as wide as its own length, so the range check below covers its last character
      // too.
      const int width = w == "byte" ? 1 : w == "int16" ? 2 : w == "int32" ? 4
                                                          : static_cast<int>(args[1].first.size());
      const TYPEDESC *t = type_by_number(r->img[1]);
      const int reclen = t ? t->reclen : 0;
      // The key and the id before byte 40 cannot be overwritten this way, but the audit fields
      // can. In a record of 300 bytes an int32 fits at 296 and is refused at 297.
      if (off < ENT_MODBY_OFF || off > reclen - width)
        return fail("offset " + std::to_string(off) + " lies outside bytes 40-" +
                    std::to_string(reclen - 1) + " of the record");
      if (w == "text") {
        if (!txt(1))
          return fail("text <offset> \"<text>\"");
        put_text(*r, static_cast<int>(off), args[1].first, width);
        return true;
      }
      if (!num(1, v))
        return fail(w + " <offset> <number>");
      unsigned char b[4];
      ent_put32(b, static_cast<int32_t>(v));
      put(*r, static_cast<int>(off), b, width, false);
      return true;
    }
    if (w == "field")
      return field(*r, args);
    if (w == "item") {
      long k = 0;
      if (r->img[1] != 63)
        return fail("item outside a menu");
      // Checks count and quoting together: number, type code and hot letter are bare, the texts
      // are quoted, and the help text may be left out.
      if (!num(0, k) || k < 1 || k > MNU_SLOTS || !txt(1) || args.size() < 5 || args.size() > 6 ||
          args[2].second || args[2].first.size() != 1 || args[3].second || !txt(4) ||
          (args.size() == 6 && !txt(5)))
        return fail("item <1-30> \"<text>\" <hot letter> <CODE> \"<target name>\" [\"<help>\"]");
      if (args[1].first.size() > MNU_TEXT_LEN || args[3].first.size() != 3 ||
          args[4].first.size() > ENT_NAME_LEN ||
          (args.size() == 6 && args[5].first.size() > MNU_HELP_TEXT_LEN))
        return fail("item text up to 35, type code 3, target name up to 32, help up to 77 characters");
      // Item k takes slot k - 1 in the array of items, so item 3 starts two item lengths after the
      // first.
      const int slot = MNU_ITEM_OFF + static_cast<int>(k - 1) * MNU_ITEM_LEN;
      // A slot begins with its own item number, which is never 0, so a nonzero byte shows that the
      // slot is taken.
      if (r->img[slot] != 0)
        return fail("item " + std::to_string(k) + " is given twice");
      const unsigned char kb = static_cast<unsigned char>(k);
      put(*r, slot, &kb, 1, false);
      put_text(*r, slot + MNU_TEXT_OFF, args[1].first, MNU_TEXT_LEN);
      put_text(*r, slot + MNU_HOT_OFF, args[2].first, 1);
      put_text(*r, slot + MNU_TARGET_OFF, args[3].first, ENT_CODE_LEN);
      put_text(*r, slot + MNU_TARGET_OFF + ENT_CODE_LEN, args[4].first, ENT_NAME_LEN);
      // The help texts form a second array with the same numbering. Its entry is numbered and
      // blank-filled even when the item has no help.
      const int help = MNU_HELP_OFF + static_cast<int>(k - 1) * MNU_HELP_LEN;
      put(*r, help, &kb, 1, false);
      put_text(*r, help + MNU_HELP_TEXT_OFF, args.size() == 6 ? args[5].first : std::string(), MNU_HELP_TEXT_LEN);
      return true;
    }
    return fail("unknown statement \"" + w + "\"");
  }
};

// The name after the last separator of either kind is compared, with its case: "lib\pcqdd" and
// "a/sld" pass, "PCQDD" does not.
int set_base_ok(const char *setpath) {
  const char *b = std::strrchr(setpath, '/');
  const char *b2 = std::strrchr(setpath, '\\');
  if (b2 && (!b || b2 > b))
    b = b2;
  b = b ? b + 1 : setpath;
  return std::strcmp(b, "pcqdd") == 0 || std::strcmp(b, "sld") == 0;
}

// Closes the set on the early returns. Code that closes it itself must null the handle afterwards,
// or it would be closed twice.
struct SetHandle {
  KFHANDLE *h = nullptr;
  ~SetHandle() {
    if (h) {
      kf_close(h);
      kf_handle_free(h);
    }
  }
};

}  // namespace

// Parses line by line and stops at the first bad one, returning 0 with the message. The output is
// cleared first, and after a failure it holds the entities read up to then.
int db_parse(const std::string &text, DBSOURCE &out, std::string &err, const char *formsdir) {
  out = DBSOURCE{};
  Builder b(out, err);
  b.forms.set_dir(formsdir);
  size_t p = 0;
  // The comparison includes the end, so a last line without a newline is parsed and an empty text
  // goes through once. A final newline only adds an empty line, which succeeds.
  while (p <= text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos)
      e = text.size();
    ++b.line;
    if (!b.statement(text.substr(p, e - p)))
      return 0;
    p = e + 1;
  }
  // An empty file is far more likely a lost source than a wish for an
  // empty dictionary (which a source states with a single stamp line).
  if (!b.statements) {
    err = "line 1: the source is empty; nothing is built";
    return 0;
  }
  return 1;
}

// Searches backwards for the last significant data byte and gives its offset within the data, or
// -1 when there is none. A text "E2" at bytes 212 and 213 gives 213 - 120 = 93. Header bytes are
// not looked at.
int db_stored_length(const DBREC &r) {
  int last = -1;
  for (int i = RECBUF_LEN - 1; i >= ENT_DATA_OFF; --i)
    if (r.sig[i]) {
      last = i - ENT_DATA_OFF;
      break;
    }
  return ent_stored_length(last);
}

// The directory part with a closing '/', whichever separator the path used: "a\pcqdd" gives "a/",
// and a bare "pcqdd" gives an empty string.
std::string db_set_directory(const char *setpath) {
  const std::string p = setpath ? setpath : "";
  const size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : p.substr(0, cut) + "/";
}

// Writes the LOG record, the entities and the intent record into a new set, closes it, and only
// then puts it in place. Returns 1, or 0 with the old dictionary left as it was.
int db_write(const DBSOURCE &src, const char *setpath, std::string &err, const DBBEFORE &before) {
  if (!set_base_ok(setpath)) {
    err = std::string(setpath) + ": a dictionary is named pcqdd or sld";
    return 0;
  }
  // Built beside the old dictionary, which stays as it was until the new
  // one is whole and synced.
  ToolSetBuild build;
  if (build.begin(setpath, err) != 0)
    return 0;
  const char *path = build.path();
  int st = kf_create(path, "", 40, 0, ENT_KEY_LEN, 0, KF_KIND_VAR);
  if (st != KF_OK) {
    err = kf_error_words(setpath, st);
    return 0;
  }
  // Declared after the build, so it is destroyed first: on an early return the set is closed
  // before the build clears up.
  SetHandle s;
  if (kf_handle_new(&s.h) != KF_OK || (st = kf_open(s.h, path, 15, 15, KF_KIND_VAR)) != KF_OK) {
    err = "the new set: " + kf_error_words(path, st);
    return 0;
  }
  // The class and type bytes stay 0, which puts this record ahead of the entities in key order. It
  // carries the highest id given in the source.
  unsigned char log[LOGREC_LEN] = {};
  ent_pad_name(log + 2, "LOG", 3);
  log[LOG_STATUS_OFF] = 0;
  ent_put32(log + LOG_ID_OFF, src.lastid);
  if ((st = kf_add(s.h, log, LOGREC_LEN)) != KF_OK) {
    err = "cannot add the LOG record (status " + std::to_string(st) + ")";
    return 0;
  }
  for (const DBREC &r : src.recs) {
    px_poll_signal();   // a signal ends the build here, its directory removed
    // Only the bytes up to the last significant one are stored. The dumper therefore has to take
    // the missing end of a field as zeros.
    st = kf_add(s.h, r.img.data(), db_stored_length(r));
    if (st != KF_OK) {
      err = "line " + std::to_string(r.line) + ": cannot add the record (status " +
            std::to_string(st) + ")";
      return 0;
    }
  }
  // An intent record of zeros says that no operation is under way. It lies at a fixed position in
  // the file rather than under a key.
  const unsigned char intent[INTENT_LEN] = {};
  if ((st = kf_raw_write(s.h, INTENT_POS, intent, INTENT_LEN)) != KF_OK) {
    err = "cannot write the intent record (status " + std::to_string(st) + ")";
    return 0;
  }
  // Closed by hand so that a failure can still stop the commit, and so that the callback below can
  // open the finished set itself.
  st = kf_close(s.h);
  kf_handle_free(s.h);
  s.h = nullptr;
  if (st != KF_OK) {
    err = "cannot close the set (status " + std::to_string(st) + ")";
    return 0;
  }
  // The callback sees the new set under its temporary path before it replaces the old one. When it
  // refuses, nothing is committed, and no message is added here.
  if (before && !before(path))
    return 0;
  return build.commit(err) == 0 ? 1 : 0;
}

namespace {
// Makes fixed-width bytes readable in one line: NUL becomes a blank and other unprintable bytes a
// dot, then trailing blanks go. The bytes 41 00 42 01 20 give "A B.".
std::string printable(const unsigned char *p, int n) {
  std::string t;
  for (int i = 0; i < n; ++i)
    t += p[i] == 0 ? ' ' : (p[i] >= ' ' && p[i] < 0x7f) ? static_cast<char>(p[i]) : '.';
  while (!t.empty() && t.back() == ' ')
    t.pop_back();
  return t;
}

// The data of a record from byte 120: runs of text (quoted) and of other
// bytes (hex), at their record offsets; NUL bytes and blanks between runs
// are left out.
bool is_text(unsigned char c) { return c >= ' ' && c < 0x7f; }

// Bytes that `covered` marks (shown as fields) count as empty.
void dump_data(const unsigned char *rec, int len, std::string &out,
               const std::vector<bool> *covered = nullptr) {
  auto empty = [&](int k) { return rec[k] == 0 || rec[k] == ' ' || (covered && (*covered)[k]); };
  int i = ENT_DATA_OFF;
  char h[24];
  while (i < len) {
    while (i < len && empty(i))
      ++i;
    if (i >= len)
      break;
    // The byte at i is not empty, so either branch takes at least one byte and the outer loop
    // always moves on.
    int j = i;
    std::snprintf(h, sizeof h, "    @%d ", i);
    out += h;
    if (is_text(rec[i])) {
      // A blank counts as text, so words with blanks between them stay one run. The blanks at its
      // end are passed over but not shown.
      while (j < len && is_text(rec[j]) && !(covered && (*covered)[j]))
        ++j;
      out += '"';
      out += printable(rec + i, j - i);
      out += "\"\n";
    } else {
      // Zeros inside a binary run are kept and those at its end dropped: 01 00 02 00 00 is shown
      // as 010002, and the search goes on after the 02.
      int last = i;
      while (j < len && !is_text(rec[j]) && !(covered && (*covered)[j])) {
        if (rec[j] != 0)
          last = j;
        ++j;
      }
      j = last + 1;
      for (int k = i; k < j; ++k) {
        std::snprintf(h, sizeof h, "%02X", rec[k]);
        out += h;
      }
      out += "\n";
    }
    i = j;
  }
}
// The data of an entity field by field, by its form's catalogue, as the
// source's field statements give them: texts quoted, binary fields as
// numbers; empty fields are left out, and bytes that lie in no field follow
// as runs.
void dump_fields(const unsigned char *rec, int len, const std::vector<FORMCAT> &cat, std::string &out) {
  // Marks by record offset the bytes that belong to a field, so that dump_data afterwards shows
  // only the rest.
  std::vector<bool> covered(static_cast<size_t>(len), false);
  char h[48];
  for (const FORMCAT &c : cat) {
    const int n = c.occurs > 0 ? c.occurs : 1;
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(c.type)));
    const std::string name = field_text(c.name, FORM_NAME_LEN);
    for (int k = 0; k < n; ++k) {
      const int off = ENT_DATA_OFF + c.dataoff + k * c.stride;
      // Fields that start past the stored length are empty and have no line.
      if (c.size <= 0 || off < ENT_DATA_OFF || off >= len)
        continue;
      // The stored record ends at its last significant byte: a field may
      // reach past it, its remaining bytes zero.
      std::vector<unsigned char> f(static_cast<size_t>(c.size), 0);
      for (int b = 0; b < c.size && off + b < len; ++b) {
        f[static_cast<size_t>(b)] = rec[off + b];
        covered[static_cast<size_t>(off + b)] = true;
      }
      std::string value;
      if (type == 'B' && (c.size == 1 || c.size == 2 || c.size == 4)) {
        // One byte is shown unsigned, two and four bytes signed: FF gives 255, FFFF gives -1.
        long v = c.size == 1 ? f[0] : c.size == 2 ? static_cast<int16_t>(ent_get16(f.data()))
                                                  : ent_get32(f.data());
        if (v == 0)
          continue;
        value = std::to_string(v);
      } else {
        value = printable(f.data(), c.size);
        if (value.empty())
          continue;
        std::string q = "\"";
        // Quotes and backslashes get a backslash in front, so that a quote within the value does
        // not end the text.
        for (char ch : value)
          q += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
        value = q + "\"";
      }
      // The occurrence number appears only for a repeated field. For a single one the format uses
      // no argument, and the extra one is ignored.
      std::snprintf(h, sizeof h, n > 1 ? " %d " : " ", k);
      out += "    field \"" + name + "\"" + h + value + "\n";
    }
  }
  dump_data(rec, len, out, &covered);
}

}  // namespace

// Lists the set in key order and appends to the output, which is not cleared. Without a readable
// form catalogue, an entity's data is shown by offset instead of by field.
int db_dump(const char *setpath, std::string &out, std::string &err, const char *formsdir) {
  FormCatalogs forms;
  forms.set_dir(formsdir);
  SetHandle s;
  // This status stands when no handle can be had, because the open is then not tried.
  int st = KF_NOMEM;
  // Only read: the set is never written, not even its header.
  if (kf_handle_new(&s.h) != KF_OK || (st = kf_open_readonly(s.h, setpath, KF_KIND_VAR)) != KF_OK) {
    err = kf_error_words(setpath, st);
    return 0;
  }
  std::vector<unsigned char> buf(65536);
  unsigned char intent[INTENT_LEN] = {};
  // When the intent record cannot be read its line is left out, and the dump goes on.
  if (kf_raw_read(s.h, INTENT_POS, intent, INTENT_LEN) == KF_OK) {
    char h[160];
    std::snprintf(h, sizeof h, "intent flag %u id %d operation %u name \"%s\"\n",
                  ent_get16(intent), ent_get32(intent + 2), ent_get16(intent + 6),
                  printable(intent + 8, ENT_NAME_LEN).c_str());
    out += h;
  }
  // The walk starts at class 0, the lowest, and then follows the key order to the end.
  const unsigned char first[1] = {0};
  st = kf_read_key(s.h, buf.data(), static_cast<int>(buf.size()), first, 1, 0, 4);
  while (st == KF_OK) {
    const unsigned char *r = buf.data();
    // The buffer is reused and may hold the end of a longer earlier record, so this length bounds
    // what is shown below.
    const int len = kf_current_length(s.h);
    const TYPEDESC *t = type_by_number(r[1]);
    char h[256];
    std::snprintf(h, sizeof h, "%u %3s %-32.32s id %d length %d\n", r[0],
                  r[0] == KEY_CONTROL ? "---" : (t ? t->code : "???"),
                  printable(r + 2, ENT_NAME_LEN).c_str(), ent_get32(r + ENT_ID_OFF), len);
    out += h;
    if (r[0] == KEY_CONTROL && len >= LOGREC_LEN) {
      std::snprintf(h, sizeof h, "    status %u last id %d\n", r[LOG_STATUS_OFF],
                    ent_get32(r + LOG_ID_OFF));
      out += h;
    } else if (r[0] == KEY_ENTITY || r[0] == KEY_RENAME) {
      std::snprintf(h, sizeof h, "    added by \"%s\" %d, modified by \"%s\" %d, count %d\n",
                    printable(r + ENT_ADDBY_OFF, 16).c_str(), ent_get32(r + ENT_ADDDATE_OFF),
                    printable(r + ENT_MODBY_OFF, 16).c_str(), ent_get32(r + ENT_MODDATE_OFF),
                    static_cast<int16_t>(ent_get16(r + ENT_MODCOUNT_OFF)));
      out += h;
      if (r[ENT_LOCKFLAG_OFF] != 0) {
        std::snprintf(h, sizeof h, "    locked by \"%s\" %d, flag %02X\n", printable(r + ENT_LOCKBY_OFF, 16).c_str(),
                      ent_get32(r + ENT_LOCKDATE_OFF), r[ENT_LOCKFLAG_OFF]);
        out += h;
      }
      const std::vector<FORMCAT> *cat = t ? forms.of(t) : nullptr;
      if (cat)
        dump_fields(r, len, *cat, out);
      else
        dump_data(r, len, out);
    } else {
      // Relationship records: the entry count and the 13-byte entries.
      const unsigned n = ent_get16(r + REL_COUNT_OFF);
      std::snprintf(h, sizeof h, "    entries %u\n", n);
      out += h;
      for (unsigned i = 0; i < n; ++i) {
        // Entry i starts at 123 + 13 * i, so entry 2 covers bytes 149 to 161. The count comes from
        // the record, so each entry is checked against the stored length before it is read.
        const int off = 123 + static_cast<int>(i) * REL_ENTRY_LEN;
        if (off + REL_ENTRY_LEN > len) {
          out += "    (entries beyond the stored length)\n";
          break;
        }
        const unsigned char *e = r + off;
        // An entry is two ids of four bytes, each followed by its type byte, and then one byte
        // each for verb, direction and origin.
        std::snprintf(h, sizeof h, "    id %d type %u, id %d type %u, verb %u direction %u origin %u\n",
                      ent_get32(e), e[4], ent_get32(e + 5), e[9], e[10], e[11], e[12]);
        out += h;
      }
    }
    st = kf_read_next(s.h, buf.data(), static_cast<int>(buf.size()), 0);
  }
  // Running out of records is the normal end, and so is finding none at the start. Any other
  // status is an error, though the output keeps what was read before it.
  if (st != KF_END && st != KF_NOTFOUND) {
    err = kf_error_words(setpath, st) + ", found while reading it";
    return 0;
  }
  return 1;
}

// Returns 1 only when the whole file has been read.
int db_read_file(const char *path, std::string &text) {
  const int h = pf_open(path, PF_READ);
  if (h < 0)
    return 0;
  const int64_t n = pf_size(h);
  // The limit is 16,777,216 bytes. A larger file is refused before any memory is taken for it.
  if (n < 0 || n > (1 << 24)) {
    pf_close(h);
    return 0;
  }
  text.assign(static_cast<size_t>(n), 0);
  // An empty file is not read at all and counts as success with an empty text, which db_parse then
  // refuses.
  const long got = n ? pf_read_at(h, 0, text.data(), static_cast<size_t>(n)) : 0;
  pf_close(h);
  return got == n;
}
