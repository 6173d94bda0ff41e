// The handler's errors in words (see kferr.h).
#include "keyfile/kferr.h"

#include "keyfile/isam.h"
#include "keyfile/setlock.h"
#include "platform/pfile.h"

namespace {

struct Words {
  int error;
  const char *text;
};

// Each text completes a sentence that starts with the set's name, so it begins with a verb. The
// two entries damage() accepts must end in their kfrecover clause, because a condition may be
// appended directly after it.
constexpr Words k_words[] = {
    {IE_DUPKEY, "holds that key already"},
    {IE_NOMEM, "cannot be worked on: out of memory"},
    {IE_FILETYPE, "is not a keyed file of the kind expected"},
    {IE_NOTCLOSED, "was left open by a program that did not end; kfrecover repairs it"},
    {IE_FLAG63, "was left in the middle of a change; kfrecover repairs it"},
    {IE_IDXEXISTS, "cannot be made: its index file exists already"},
    {IE_DATEXISTS, "cannot be made: its data file exists already"},
    {IE_RECLEN, "has records of another length than expected"},
    {IE_MEMBERS, "has an index file whose headers do not agree with the data file"},
    {IE_BEYOND, "is damaged: a position lies beyond the end of its file"},
    {IE_READ, "cannot be read (an input error)"},
    {IE_WRITE, "cannot be written (an output error, or the disk is full)"},
    {IE_NODESIZE, "has index files of differing node sizes"},
    {IE_FORMAT, "is not a keyed file (its header is not one)"},
    {IE_KEYLEN, "has a key longer than the handler takes"},
    {IE_BUSY, "is open already"},
    {IE_RDONLY, "is open for reading only"},
    {KF_ERR_CUT, "has a record longer than the buffer it was read into"},
    {KF_ERR_DELMARK, "has a record that bears the deleted mark"},
    {KF_ERR_UNDO, "is inconsistent after a change failed and could not be undone; kfrecover repairs it"},
    {KF_ERR_DAMAGED, "is damaged: its records, indexes or header contradict each other; kfrecover rebuilds it"},
    {KF_ERR_INUSE, "is in use by a running program; end the program first"},
};

// The marks a program's open and its changes set. On a set whose lock a
// live program holds they say only that it is open: no repair is due.
bool open_mark(int error) { return error == IE_NOTCLOSED || error == IE_FLAG63; }
// Damage that kfrecover repairs, but only once no program has the set open.
bool damage(int error) { return error == KF_ERR_UNDO || error == KF_ERR_DAMAGED; }

}  // namespace

// Errors about opening or creating files are explained by looking at the disk; all others are
// looked up in k_words, after the set's lock has been consulted where it changes the meaning. A
// null set is treated as an empty name.
std::string kf_error_words(const char *set, int error) {
  const std::string name = set ? set : "";
  if (error == IE_OPEN || error == IE_CRDAT || error == IE_CRIDX) {
    // Which file, and why it would not open.
    for (const char *ext : {".dat", ".idx"}) {
      const std::string file = name + ext;
      // The data file is tested first, so it is the one named when both are absent. Absence
      // explains a failed open only; for a creation error it is no cause.
      if (!pf_exists(file.c_str()) && error == IE_OPEN) return file + " does not exist";
    }
    // Only the success of the conversion matters here; the host name itself is not used.
    std::string host;
    if (!pf_host_name((name + ".dat").c_str(), host)) return name + ": the name cannot be used as a file name";
    return name + (error == IE_OPEN ? " cannot be opened (no permission, or not a file)"
                                    : " cannot be made (no permission, no such directory, or the disk is full)");
  }
  // The lock is queried only for errors whose wording depends on it. This must come before the
  // next line replaces the code.
  const bool in_use = (open_mark(error) || damage(error)) && kf_set_in_use(name.c_str());
  // The replacement changes the printed number too, and keeps the clause for damaged sets from
  // being added.
  if (in_use && open_mark(error)) error = KF_ERR_INUSE;
  for (const Words &w : k_words)
    if (w.error == error)
      return name + " " + w.text + (in_use && damage(error) ? ", once the running program that has it open ends" : "") +
             " (error " + std::to_string(error) + ")";
  // A code without an entry in k_words still reaches the user as a bare number.
  return name + ": keyed-file error " + std::to_string(error);
}
