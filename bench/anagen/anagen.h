// A seeded generator of project dictionaries for the analysis benchmarks:
// every entity type the analyses scan, with the diagram files that the
// diagram entities name. The same size and seed give the same dictionary.
//
//   ANAGEN g{records, elements, seed};
//   anagen_write(dir, g, formsdir, err);   // dir/pcqdd and the diagrams
//
// Records name 1 to 12 members each (the first one or two as keys, some
// records as members, some members listed twice, some without a record of
// their own, about one record in twenty empty); there are processes, data
// flows (exploding to records, to elements, or to nothing), data stores with
// their records and index elements, screen and report designs, data
// relationships between data entities (some with an end left blank, some
// empty), n-ary relationships exploding to records (most with participants,
// the others empty), and data flow, data model and entity-relationship
// diagrams with their files. Large diagrams (ANAGEN::graph_objects) draw
// every direction code, end marks, unnamed connections and names no entity
// has; n-ary relationship symbols with several participants and labels of
// every form.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct ANAGEN {
  int records = 100;
  int elements = 250;
  uint32_t seed = 1;
  // Diagrams of each of the three types and objects on each; 0 for the
  // default: a few small diagrams, by the number of records.
  int graphs = 0;
  int graph_objects = 0;
  // Processes and data flows; 0 for the default, by the number of records.
  int processes = 0;
  int flows = 0;
};

// Counts of what a generated dictionary holds.
struct ANAGENSTATS {
  int records = 0, elements = 0, members = 0, processes = 0, flows = 0, stores = 0;
  int designs = 0, relationships = 0, nary = 0, diagrams = 0;
};

// The dictionary builder's source of the dictionary (tools/dictbuild).
std::string anagen_source(const ANAGEN &g, ANAGENSTATS *stats = nullptr);
// The diagram files' sources (tools/graphc), by file name.
struct ANAGENDIAGRAM {
  std::string file, source;
};
std::vector<ANAGENDIAGRAM> anagen_diagrams(const ANAGEN &g);
// Writes dir/pcqdd (its field statements read the forms in formsdir) and
// the diagram files into dir. 1, or 0 with the reason in err.
int anagen_write(const std::string &dir, const ANAGEN &g, const std::string &formsdir,
                 std::string &err, ANAGENSTATS *stats = nullptr);

// ---- a benchmark's run --------------------------------------------------------

struct ANABENCH {
  bool tiny = false;
  std::filesystem::path work;  // the run directory, absolute
  std::string start;           // the current directory the run began in
};
// Starts the analysis benchmark NAME: --tiny among the arguments, or the
// environment variable tiny_env set to "1", asks for the tiny sizes. The run
// directory (NAME and the process id below the one TMP names, the current
// one without it) is made afresh and becomes the current directory and TMP.
// With a system directory sysdir, a copy of it goes in the run directory's
// "s" and FORM names that (at most 60 characters with its slash). The
// analysis program runs as a quiet batch request without a screen, on a
// clock that stands still. False after the reason on standard error.
bool anagen_begin(ANABENCH &b, const char *name, const char *tiny_env, int argc, char **argv,
                  const std::string &sysdir = {});
// Goes back to where the run began and removes the run directory. The exit
// code: 0 when ok.
int anagen_end(const ANABENCH &b, bool ok);
// The record counts of a run: two small ones when tiny, else 125 to 2,000.
std::vector<int> anagen_sizes(const ANABENCH &b);

// A generated project as the analysis program's dictionary: dir becomes
// the current directory and TMP, its pcqdd is opened as the analysis
// dictionary and its file locations resolved. 1, or 0 after the reason on
// standard error. anagen_make first writes the project g into dir (made if
// need be), with the forms of sysdir. anagen_leave closes the dictionary
// and goes back to the run directory.
int anagen_enter(const char *name, const std::string &dir);
int anagen_make(const char *name, const std::string &dir, const ANAGEN &g,
                const std::string &sysdir, ANAGENSTATS *stats = nullptr);
void anagen_leave(const ANABENCH &b);

// ---- measures -------------------------------------------------------------------

using ANACLOCK = std::chrono::steady_clock;
// Milliseconds since t (the benchmarks' timings).
double anagen_ms_since(ANACLOCK::time_point t);
// Milliseconds that body takes (the in-memory versions' timings).
template <class F>
double anagen_timed(F &&body) {
  const auto t = ANACLOCK::now();
  body();
  return anagen_ms_since(t);
}
// The cost of one step: its time, the matrix cells it read, the page
// store's page loads and write-backs.
struct ANASTEP {
  double ms = 0;
  long cells = 0, loads = 0, writebacks = 0;
};
ANASTEP anagen_measure(const std::function<void()> &body);
