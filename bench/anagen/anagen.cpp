// The dictionary generator of the analysis benchmarks (see anagen.h).
#include "bench/anagen/anagen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/analyses/floc.h"
#include "dict/graphfile.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "tools/dictbuild/dictbuild.h"
#include "tools/graphc/graphsrc.h"
#include "tools/toolio/toolio.h"
#include "ui/msg.h"
#include "vstore/matrix.h"
#include "vstore/vstore.h"

namespace {

// Repeats of the same stem and number give the same string, which is how one entity's fields refer
// to another. The padding to five digits keeps names in number order when sorted as text:
// RECORD-00009 comes before RECORD-00010.
std::string name(const char *stem, int i) {
  char b[40];
  std::snprintf(b, sizeof b, "%s-%05d", stem, i);
  return b;
}

// Nothing is escaped, so s must hold no quote of its own.
std::string q(const std::string &s) { return "\"" + s + "\""; }

// The sizes of the other types, from the records.
struct Plan {
  // Records and elements are taken straight from ANAGEN. One of designs stands for a pair, a
  // screen and a report, so ANAGENSTATS::designs ends at twice this number.
  int processes, flows, stores, designs, dars, dnrs, entities, dfds, dmds, eras;
};

// Both anagen_source and anagen_diagrams size themselves from here, so a diagram picks names only
// within the counts the dictionary is written with. The added 1 or 2 keeps every count above zero,
// as pick needs. 100 records give 11 processes, 26 flows, 21 binary and 6 n-ary relationships, 14
// entities and one diagram of each type.
Plan plan(const ANAGEN &g) {
  const int r = g.records < 1 ? 1 : g.records;
  Plan p{r / 10 + 1, r / 4 + 1, r / 10 + 1, r / 20 + 1, r / 5 + 1, r / 20 + 1,
         r / 8 + 2, r / 200 + 1, r / 400 + 1, r / 400 + 1};
  if (g.graphs > 0)
    p.dfds = p.dmds = p.eras = g.graphs;
  if (g.processes > 0) p.processes = g.processes;
  if (g.flows > 0) p.flows = g.flows;
  return p;
}

// Labels of entity-relationship connections, of every form.
const char *const k_labels[] = {"1", "M", "0,1", "0,M role", "1,M", "12345", "", "0 owner", "n:m"};

// The numbers of the objects of a large diagram k connects: a ring and a
// chord every third object.
std::vector<std::pair<int, int>> links(int n) {
  // For n = 6 this gives the ring 1-2, 2-3, 3-4, 4-5, 5-6, 6-1 and the chords 1-4 and 4-1.
  std::vector<std::pair<int, int>> v;
  for (int k = 0; k < n; ++k) {
    // Objects are numbered from 1; the remainder brings the last one back to the first.
    v.emplace_back(k + 1, (k + 1) % n + 1);
    // With two or three objects a chord would only repeat a ring connection, so small rings get
    // none.
    if (k % 3 == 0 && n > 4) v.emplace_back(k + 1, (k + n / 2) % n + 1);
  }
  return v;
}

}  // namespace

// All draws come from one generator in the order of the statements, so adding, removing or moving
// a pick changes everything generated after it for the same seed.
std::string anagen_source(const ANAGEN &g, ANAGENSTATS *stats) {
  std::mt19937 rng(g.seed);
  // A plain remainder of the raw draw: the sequence of mt19937 is fixed by the standard, while the
  // results of std::uniform_int_distribution differ between libraries. n must be above zero.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const Plan p = plan(g);
  ANAGENSTATS st;
  std::string s = "stamp \"BENCH\" 261226\n";
  for (int i = 0; i < g.elements; ++i) {
    s += "entity ELE " + q(name("ELEMENT", i)) + "\n";
    s += std::string("field \"Base or Derived\" ") + (pick(3) ? "\"B\"" : "\"D\"") + "\n";
    ++st.elements;
  }
  for (int i = 0; i < g.records; ++i) {
    s += "entity REC " + q(name("RECORD", i)) + "\n";
    ++st.records;
    if (pick(4) == 0) s += "field \"Normalized\" \"Y\"\n";
    // The record keeps its entity line and is counted, but gets no member fields.
    if (pick(20) == 0) continue;  // empty
    const int n = 1 + pick(12);
    // The members of this record so far, with their flags, for the branch that lists one again.
    std::vector<std::pair<std::string, std::string>> named;
    for (int k = 0; k < n; ++k) {
      std::string member, flag;
      // From the fourth member on. named holds exactly k entries here, so pick(k) is a valid
      // index.
      if (k > 2 && pick(15) == 0) {  // one listed once more
        const auto &again = named[static_cast<size_t>(pick(k))];
        member = again.first;
        // Only the record flag is carried over: a member first listed as a key comes back as a
        // plain element.
        flag = again.second == "R" ? "R" : "E";
      } else if (k > 1 && i > 0 && pick(8) == 0) {
        // Only records with a lower number are chosen, so records can nest but never contain
        // themselves through a cycle. The test i > 0 also keeps pick from a zero range.
        member = name("RECORD", pick(i));
        flag = "R";
      } else if (k > 0 && pick(10) == 0) {
        // Numbers from g.elements up have no ELE entity: with 250 elements these are ELEMENT-00250
        // to ELEMENT-00299.
        member = name("ELEMENT", g.elements + pick(50));  // no record of its own
        flag = "E";
      } else {
        member = name("ELEMENT", pick(g.elements > 0 ? g.elements : 1));
        // The first member is always a key, because each branch above needs k > 0. The second is a
        // key when pick(2) gives 1, and later ones never are.
        flag = k < 1 + pick(2) ? "K" : "E";
      }
      named.emplace_back(member, flag);
      // The same occurrence number on the three fields ties name, count and flag to one member.
      const std::string o = std::to_string(k);
      s += "field \"ELE/REC Name\" " + o + " " + q(member) + "\n";
      s += "field \"Occurs\" " + o + " " + std::to_string(1 + pick(3)) + "\n";
      s += "field \"E/R Flag\" " + o + " " + q(flag) + "\n";
      ++st.members;
    }
  }
  for (int i = 0; i < p.processes; ++i) {
    s += "entity PRC " + q(name("PROCESS", i)) + "\n";
    ++st.processes;
  }
  for (int i = 0; i < p.flows; ++i) {
    s += "entity DAF " + q(name("FLOW", i)) + "\n";
    s += "field \"Label\" " + q("flow label " + std::to_string(i)) + "\n";
    // Two values of four explode to a record, one to an element, and 3 writes no explosion at all.
    const int kind = pick(4);
    if (kind == 0 || kind == 1) {
      s += "field \"Explosion Type\" \"REC\"\n";
      s += "field \"Explosion Name\" " + q(name("RECORD", pick(g.records))) + "\n";
    } else if (kind == 2) {
      s += "field \"Explosion Type\" \"ELE\"\n";
      s += "field \"Explosion Name\" " + q(name("ELEMENT", pick(g.elements > 0 ? g.elements : 1))) + "\n";
    }
    ++st.flows;
  }
  for (int i = 0; i < p.stores; ++i) {
    s += "entity DAS " + q(name("STORE", i)) + "\n";
    // About one store in five names no record.
    if (pick(5)) s += "field \"Record\" " + q(name("RECORD", pick(g.records))) + "\n";
    const int n = pick(10);
    for (int k = 0; k < n; ++k)
      s += "field \"Index Elements\" " + std::to_string(k) + " " +
           q(name("ELEMENT", pick(g.elements > 0 ? g.elements : 1))) + "\n";
    ++st.stores;
  }
  for (int i = 0; i < p.designs; ++i) {
    for (const char *type : {"SCD", "RED"}) {
      // The first letter of the type tells the two apart, so the screen and the report of one
      // round share the number i.
      s += std::string("entity ") + type + " " + q(name(type[0] == 'S' ? "SCREEN" : "REPORT", i)) + "\n";
      const int n = 1 + pick(20);
      for (int k = 0; k < n; ++k)
        s += "field \"Element Name\" " + std::to_string(k) + " " +
             q(name("ELEMENT", pick(g.elements > 0 ? g.elements : 1))) + "\n";
      ++st.designs;
    }
  }
  for (int i = 0; i < p.entities; ++i) s += "entity DAE " + q(name("ENTITY", i)) + "\n";
  for (int i = 0; i < p.dars; ++i) {
    s += "entity DAR " + q(name("RELATES", i)) + "\n";
    if (pick(20) == 0) {  // empty: a data model diagram completes it
      ++st.relationships;
      continue;
    }
    // Only the first end may be blank here; the second is always written. Both may name the same
    // entity.
    if (pick(10)) s += "field \"First Element\" " + q(name("ENTITY", pick(p.entities))) + "\n";
    s += "field \"Second Element\" " + q(name("ENTITY", pick(p.entities))) + "\n";
    s += std::string("field \"1st DAE Quantity\" ") + (pick(2) ? "\"1\"" : "\"M\"") + "\n";
    s += std::string("field \"2nd DAE Quantity\" ") + (pick(2) ? "\"1\"" : "\"M\"") + "\n";
    ++st.relationships;
  }
  for (int i = 0; i < p.dnrs; ++i) {
    s += "entity DNR " + q(name("NARY", i)) + "\n";
    if (pick(3)) {
      s += "field \"Explosion Type\" \"REC\"\n";
      s += "field \"Explosion Name\" " + q(name("RECORD", pick(g.records))) + "\n";
    }
    // About a third have no participants. This draw is apart from the one for the explosion, so a
    // relationship may have either, both or neither.
    const int parts = pick(3) ? 1 + pick(4) : 0;  // none: a diagram completes it
    for (int k = 0; k < parts; ++k) {
      const std::string o = std::to_string(k);
      s += "field \"DAE or DNR Type\" " + o + " \"DAE\"\n";
      s += "field \"Related DAE/DNR\" " + o + " " + q(name("ENTITY", pick(p.entities))) + "\n";
      s += "field \"How many DNR's?\" " + o + (pick(2) ? " \"1\"" : " \"0\"") + "\n";
      s += "field \"How many DAE's?\" " + o + (pick(2) ? " \"1\"" : " \"M\"") + "\n";
    }
    ++st.nary;
  }
  // Diagram entities (DFD is type 20, DMD 23, ERA 24 by the metamodel).
  for (const ANAGENDIAGRAM &d : anagen_diagrams(g)) {
    // The last three characters are the extension, which the file names of anagen_diagrams always
    // end in. That call repeats the one in anagen_write with the same g, so the entities name
    // exactly the files written there.
    const std::string ext = d.file.substr(d.file.size() - 3);
    const char *num = ext == "DFD" ? "20" : ext == "DMD" ? "23" : "24";
    s += std::string("entity ") + num + " " + q("DIAGRAM " + d.file) + "\n";
    s += "field \"File\" " + q(d.file) + "\n";
    ++st.diagrams;
  }
  if (stats) *stats = st;
  return s;
}

// Called once for the diagram entities and once for the files, so its result must depend on g
// alone. Its generator is separate from that of anagen_source: a new draw there leaves the
// diagrams as they were.
std::vector<ANAGENDIAGRAM> anagen_diagrams(const ANAGEN &g) {
  std::mt19937 rng(g.seed ^ 0x5bd1e995u);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const Plan p = plan(g);
  std::vector<ANAGENDIAGRAM> out;
  // Three digits after a four-letter stem make names of eight characters and an extension, such as
  // GDFD007.DFD. Names repeat from the thousandth diagram of a type on.
  auto file = [](const char *stem, int i, const char *ext) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%03d.%s", stem, i % 1000, ext);
    return std::string(b);
  };
  // Above 1 this sets the objects of each diagram; 0 and 1 both give the small diagrams.
  const int big = g.graph_objects;
  for (int i = 0; i < p.dfds; ++i) {
    std::string s = "graph DFD\n";
    if (big > 1) {
      for (int k = 0; k < big; ++k) {
        // Every fourth object is a store and the others are processes, whose number after the
        // object's own alternates: k = 0, 1, 2, 3 writes 0, 37, 0, 1.
        const bool store = k % 4 == 3;
        s += "object " + std::to_string(k + 1) + (store ? " 1 " : k % 2 ? " 37 " : " 0 ") +
             q(store ? name("STORE", pick(p.stores)) : name("PROCESS", pick(p.processes))) +
             (store ? " entity DAS\n" : " entity PRC\n");
      }
      // Connections are numbered from 1 without gaps, chords included.
      int c = 0;
      for (const auto &[from, to] : links(big))
        s += "conn " + std::to_string(++c) + " " + std::to_string(from) + " " + std::to_string(to) +
             " 0 dir " + std::to_string(pick(3)) +
             (pick(10) ? " name " + q(name("FLOW", pick(p.flows))) + " entity DAF" : "") + "\n";
      out.push_back({file("GDFD", i, "DFD"), s});
      continue;
    }
    // Two to nine processes in one row, eight columns apart, joined in a ring.
    const int n = 2 + pick(8);
    for (int k = 0; k < n; ++k)
      s += "object " + std::to_string(k + 1) + " 0 " + q(name("PROCESS", pick(p.processes))) +
           " at " + std::to_string(2 + 8 * k) + " 4 entity PRC\n";
    for (int k = 0; k < n; ++k)
      s += "conn " + std::to_string(k + 1) + " " + std::to_string(k + 1) + " " +
           std::to_string((k + 1) % n + 1) + " 0 name " + q(name("FLOW", pick(p.flows))) +
           " entity DAF\n";
    out.push_back({file("GDFD", i, "DFD"), s});
  }
  for (int i = 0; i < p.dmds; ++i) {
    std::string s = "graph DMD\n";
    if (big > 1) {
      // About one object in twenty has a GHOST name, which no entity of the dictionary carries.
      for (int k = 0; k < big; ++k)
        s += "object " + std::to_string(k + 1) + " 0 " +
             q(pick(20) ? name("ENTITY", pick(p.entities)) : name("GHOST", k)) + "\n";
      int c = 0;
      // The end marks refer to connections by number. They are gathered apart and added after the
      // last connection, so the conn lines stay together.
      std::string marks;
      for (const auto &[from, to] : links(big)) {
        ++c;
        // One connection in twenty is unnamed and one in twenty has a name without a relationship
        // in the dictionary; the rest name a generated one.
        const int kind = pick(20);
        s += "conn " + std::to_string(c) + " " + std::to_string(from) + " " + std::to_string(to) +
             " 0 dir " + std::to_string(pick(3));
        if (kind == 0) {
          s += "\n";  // unnamed
        } else if (kind == 1) {
          s += " name " + q(name("UNDESCRIBED", c)) + "\n";
        } else {
          s += " name " + q(name("RELATES", pick(p.dars))) + "\n";
        }
        if (pick(4) == 0)
          marks += "F 0 1 " + std::to_string(c) + " 0 0 " + std::to_string(pick(2)) + " 0 0 0 0\n";
      }
      out.push_back({file("GDMD", i, "DMD"), s + marks});
      continue;
    }
    const int n = 2 + pick(6);
    for (int k = 0; k < n; ++k)
      s += "object " + std::to_string(k + 1) + " 0 " + q(name("ENTITY", pick(p.entities))) +
           " at " + std::to_string(2 + 8 * k) + " 8 entity DAE\n";
    // A chain, not a ring: n objects get n - 1 connections.
    for (int k = 0; k + 1 < n; ++k)
      s += "conn " + std::to_string(k + 1) + " " + std::to_string(k + 1) + " " +
           std::to_string(k + 2) + " 0 dir 1 name " + q(name("RELATES", pick(p.dars))) +
           " entity DAR\n";
    s += "F 0 1 2 0 0 1 0 0 0 0\n";
    out.push_back({file("GDMD", i, "DMD"), s});
  }
  for (int i = 0; i < p.eras; ++i) {
    std::string s = "graph ERA\n";
    if (big > 1) {
      // Every fifth object an n-ary relationship; each connects the four
      // entities behind it, and every other one also the next relationship.
      for (int k = 0; k < big; ++k) {
        // Relationships at k = 0, 10, 20 get the number 44 and those at 5, 15, 25 get 42. About
        // one in fifteen has an empty name.
        if (k % 5 == 0)
          s += "object " + std::to_string(k + 1) + (k % 10 ? " 42 " : " 44 ") +
               q(pick(15) ? name("NARY", pick(p.dnrs)) : "") + "\n";
        else
          s += "object " + std::to_string(k + 1) + " 0 " + q(name("ENTITY", pick(p.entities))) + "\n";
      }
      int c = 0;
      // With 12 objects, object 1 connects to 2 to 5 and to 6, object 6 to 7 to 10, and object 11
      // only to 12, because the tests against big stop at the last object.
      for (int k = 0; k < big; k += 5) {
        for (int e = k + 1; e < k + 5 && e < big; ++e)
          s += "conn " + std::to_string(++c) + " " + std::to_string(k + 1) + " " +
               std::to_string(e + 1) + " 0 label " +
               q(k_labels[pick(static_cast<int>(sizeof k_labels / sizeof k_labels[0]))]) + "\n";
        if (k % 10 == 0 && k + 5 < big)
          s += "conn " + std::to_string(++c) + " " + std::to_string(k + 1) + " " +
               std::to_string(k + 6) + " 0 label \"0,M\"\n";
      }
      out.push_back({file("GERA", i, "ERA"), s});
      continue;
    }
    s += "object 1 0 " + q(name("ENTITY", pick(p.entities))) + " at 4 8 entity DAE\n";
    s += "object 2 0 " + q(name("ENTITY", pick(p.entities))) + " at 56 8 entity DAE\n";
    s += "object 3 44 " + q(name("NARY", pick(p.dnrs))) + " at 30 8 entity DNR\n";
    // Both connections start at object 3, the relationship, as in the large diagrams.
    s += "conn 1 3 1 0 label \"1\"\nconn 2 3 2 0 label \"0,M\"\n";
    out.push_back({file("GERA", i, "ERA"), s});
  }
  return out;
}

// Stops at the first failure and leaves the files written until then. The statistics are filled
// before the source is parsed, so they are set even when a later step fails.
int anagen_write(const std::string &dir, const ANAGEN &g, const std::string &formsdir,
                 std::string &err, ANAGENSTATS *stats) {
  DBSOURCE src;
  if (db_parse(anagen_source(g, stats), src, err, formsdir.c_str()) != 1) return 0;
  if (db_write(src, (dir + "/pcqdd").c_str(), err) != 1) return 0;
  for (const ANAGENDIAGRAM &d : anagen_diagrams(g)) {
    GRSOURCE gs;
    std::vector<std::string> errors;
    if (graphsrc_parse(d.source, gs, errors) != 1) {
      // The parser may report several errors; only the first is passed on, with the diagram's file
      // name before it.
      err = d.file + ": " + (errors.empty() ? "" : errors[0]);
      return 0;
    }
    std::vector<uint8_t> bytes;
    if (graph_encode(gs.doc, GRWRITE{}, bytes, err) != 1) return 0;
    // Success is 0 here, unlike the calls above, which return 1.
    if (tool_write_file((dir + "/" + d.file).c_str(), bytes, err) != 0) return 0;
  }
  return 1;
}

// The order matters: TMP is read before it is replaced, and the system files are copied before the
// directory changes, so a relative sysdir still counts from where the run began.
bool anagen_begin(ANABENCH &b, const char *name, const char *tiny_env, int argc, char **argv,
                  const std::string &sysdir) {
  namespace fs = std::filesystem;
  const char *env = std::getenv(tiny_env);
  b.tiny = env && std::strcmp(env, "1") == 0;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--tiny") == 0) b.tiny = true;
  b.start = psys_cwd();
  // An empty TMP counts as unset.
  const char *t = std::getenv("TMP");
  // Absolute: the benchmarks change into their projects' directories.
  b.work = fs::absolute(fs::path(t && *t ? t : ".") / (name + std::to_string(psys_pid())));
  // Errors of these calls are not tested one by one; with a system directory, a run directory that
  // could not be made shows as a failed copy below. Removing first clears what an earlier process
  // with the same id left.
  std::error_code ec;
  fs::remove_all(b.work, ec);
  fs::create_directories(b.work, ec);
  if (!sysdir.empty()) {
    fs::create_directories(b.work / "s", ec);
    for (const char *f : {"formsys.dat", "formsys.idx", "sld.dat", "sld.idx", "sld.cmp", "qdd190.msg"})
      if (!fs::copy_file(sysdir + "/" + f, b.work / "s" / f, ec)) {
        std::fprintf(stderr, "%s_bench: cannot copy %s/%s\n", name, sysdir.c_str(), f);
        return false;
      }
    // The slash is part of the value, so it counts towards the limit.
    const std::string form = (b.work / "s").string() + "/";
    if (form.size() > 60) {
      std::fprintf(stderr, "%s_bench: %s is longer than the 60 characters FORM may be\n", name,
                   form.c_str());
      return false;
    }
    psys_setenv("FORM", form.c_str(), true);
  }
  psys_chdir(b.work.c_str());
  psys_setenv("TMP", b.work.c_str(), true);
  msg_line_off = true;
  ana_batch = 1;
  pk_set_batch(true);
  pt_set(PTIME{2026, 12, 26, 9, 30, 0, 0}, 0);
  return true;
}

// The directory is left before it is removed, since some systems refuse to remove a current
// directory.
int anagen_end(const ANABENCH &b, bool ok) {
  psys_chdir(b.start.c_str());
  std::error_code ec;
  std::filesystem::remove_all(b.work, ec);
  return ok ? 0 : 1;
}

std::vector<int> anagen_sizes(const ANABENCH &b) {
  return b.tiny ? std::vector<int>{60, 125} : std::vector<int>{125, 250, 500, 1000, 2000};
}

// dir should be absolute, because TMP is set to the same text after the change into it. The change
// comes before the open, which names the dictionary without a directory. Field locations come from
// the open dictionary, so they are resolved last.
int anagen_enter(const char *name, const std::string &dir) {
  psys_chdir(dir.c_str());
  psys_setenv("TMP", dir.c_str(), true);
  if (const int st = adict_open(&ana_dict, "PCQDD", 1); st != 1) {
    std::fprintf(stderr, "%s_bench: the generated dictionary does not open (%d)\n", name, st);
    return 0;
  }
  floc_resolve(&ana_dict);
  return 1;
}

int anagen_make(const char *name, const std::string &dir, const ANAGEN &g,
                const std::string &sysdir, ANAGENSTATS *stats) {
  std::error_code ec;
  // A failure here is not reported by itself; it shows when anagen_write cannot write into dir.
  std::filesystem::create_directories(dir, ec);
  std::string err;
  if (anagen_write(dir, g, sysdir + "/", err, stats) != 1) {
    std::fprintf(stderr, "%s_bench: generating %s: %s\n", name, dir.c_str(), err.c_str());
    return 0;
  }
  return anagen_enter(name, dir);
}

// TMP keeps naming the project's directory until the next anagen_enter.
void anagen_leave(const ANABENCH &b) {
  adict_close(&ana_dict);
  psys_chdir(b.work.c_str());
}

double anagen_ms_since(ANACLOCK::time_point t) {
  return std::chrono::duration<double, std::milli>(ANACLOCK::now() - t).count();
}

// Both sets of counters are global and start from zero here, so calls must not be nested: an inner
// one would wipe the counts of the outer. The page counts are taken right after body, before
// anything else can touch the store.
ANASTEP anagen_measure(const std::function<void()> &body) {
  mat_cell_reads_reset();
  vol_stats_reset();
  const auto t = ANACLOCK::now();
  body();
  const VSTATS v = vol_stats();
  return {anagen_ms_since(t), mat_cell_reads(), v.loads, v.writebacks};
}
