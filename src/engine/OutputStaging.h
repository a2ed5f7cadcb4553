#pragma once
// TOutputStaging: the output files of one writer on their way to their
// names. Each file is written as a work file without a name; an export that
// completes gives its files their names (an earlier file replaced in one
// rename), one that fails or stops drops them, so an earlier file stays as
// it was and nothing is left under the name, nor anything at all when the
// process dies. Files shared by all objects of a run (one workbook, one XML
// document) are named or dropped apart from an export's own, when the run
// ends: named when at least one object completed into them and no failed
// object left a part in them. Also the run's record of which object wrote
// which file, and the process-wide lock under which a name is decided.
//
// A folder set (BeginFolderSet) holds the files of one export that are as
// many as its rows (BLOB files, the parts of a split export), all in one
// folder: they are switched in all together or not at all. Several files of one export in one folder (a table and its
// memo file, a document and its schema) are committed the same way: they
// are written as work files without a name and, when the export is
// complete, given their names in a staging folder and switched in as one
// set.
// - The files of a folder set are each written at their own size into a
//   private staging folder ".tarnwick-staging-XXXXXX" inside that folder
//   (so on the same file system); nothing is ever copied, so no work file is
//   larger than the file it becomes, and none stays open.
// - A complete export switches them in: for each file, an earlier file of
//   its name is first kept as a hard link in "old/" of the staging folder
//   (moved there where the file system has no hard links; a marker in
//   "none/" says there was none), the new file is recorded as the one the
//   name gets (its device, inode, size and time in the list "switched/"),
//   then renamed from "new/" over the name. The switch stands once the
//   staging folder has taken the name ".tarnwick-ended-XXXXXX", which is
//   then removed. When a step fails, every earlier file is put back from
//   its link and every new name removed: the folder holds the earlier files
//   byte for byte and none of the export's.
// - A failed or stopped export only removes its staging folder.
// - A process killed meanwhile leaves its staging folder, which says what to
//   undo; the next export into that folder puts the earlier set back and
//   removes it, and removes an ended folder a kill left. One rule for every
//   set: each earlier file comes back where its name is free or still holds
//   what the switch left there; a name someone wrote, replaced or made after
//   the kill stays as they left it, and its earlier file is kept beside it
//   ("<name> (earlier)<ext>"), as no earlier file is removed while it is
//   the only copy; the names that belong with it (a table's memo file under
//   the table's name with another extension) are left with it, their
//   earlier files kept beside it under the matching names. The export's
//   notes name each name left, and each name put back or freed, or, when
//   they are many, how many (its log names them). A staging folder is
//   locked (flock) while its process uses it, so a live one is never
//   touched.
// - Only what this account's exports made is undone or removed: a folder
//   of its own (opened as itself, never through a link) whose lists are
//   files of its own; what the lists name is reached from the output
//   folder's descriptor without following a link on the way. An entry of
//   those names that is anything else (a link, another account's folder)
//   is left as it is, and the export's notes name it.
//
// A file committed alone is given its name in one rename; an export that
// commits a name removes the hidden work names a killed process left of it
// (IsWorkFileNameOf). What killed exports left in a folder is looked for
// once a run (TFolderTidying), so that neither an export split into many
// files nor a run of many objects reads the folder for each.
//
// Threads: one TOutputStaging serves its writer's worker thread only;
// TRunOutputFiles and FileOpenMutex are shared by the workers of a run.

#include "platform/sys/Exception.h"
#include "platform/sys/Files.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Failures of the writer framework and of writers (existing files, bad
// settings, values a format cannot hold).
class EDataWriterError : public Exception {
public:
    using Exception::Exception;
};

// The folders exports write into, each looked at once for what killed
// exports left there (put right then), however many objects go into it: a
// run of many objects into a folder of many files reads that folder once.
// Keeps the hidden files found in each that may be left-over work files
// (IsWorkFileNameOf), until a file of theirs is named. Thread-safe.
class TFolderTidying {
public:
    // Unless the folder (with "/") was looked at, `look` looks at it and
    // gives those hidden names.
    void Tidy(const std::string& folder, const std::function<std::vector<std::string>()>& look);
    // The work files of the file (a full name) found in its folder, taken
    // from the list.
    std::vector<std::string> TakeLeftoversOf(const std::string& fullName);
    // Every folder is looked at again when next written into; until then
    // the hidden names found stay known.
    void LookAgain();

private:
    std::mutex lock_;
    std::set<std::string> looked_;
    std::map<std::string, std::vector<std::string>> leftovers_;  // by folder
};

// The output files of one export run and the object that wrote each. A file
// that existed before the run may be replaced; one written by an earlier
// object of the same run never is. Thread-safe.
class TRunOutputFiles {
public:
    // Claims the file (a full name) for an object; true when newly claimed.
    // EDataWriterError when another object of the run claimed it and
    // `overwrites`: the writer would replace or refuse it, not add to it.
    bool Claim(const std::string& fileName, int owner, const std::string& ownerName, bool overwrites);
    // A claim whose file was never written.
    void Release(const std::string& fileName, int owner);
    void MarkWritten(const std::string& fileName);
    // Whether the run gave the file its final name already.
    bool WasWritten(const std::string& fileName) const;
    // The files given their final names, sorted.
    std::vector<std::string> WrittenFiles() const;
    // The folders the run writes into, each looked at once a run.
    TFolderTidying& Folders() { return folders_; }

private:
    // What the run knows of a file: the object that claimed it (-1: none
    // now) and whether it has its name.
    struct TFile {
        int Owner = -1;
        bool Written = false;
    };
    using TFolderFiles = std::map<std::string, TFile, std::less<>>;
    TFile* Find(const std::string& fileName);
    const TFile* Find(const std::string& fileName) const;
    TFile& FindOrAdd(const std::string& fileName);

    mutable std::mutex lock_;
    // By folder (with "/"), then by name in it: a set of as many files as
    // rows in one folder costs little more than their names, and lookups
    // take time that grows with the log of their number.
    std::map<std::string, TFolderFiles, std::less<>> files_;
    std::map<int, std::string> ownerNames_;
    TFolderTidying folders_;
};

// An output file that a failed or stopped export did not write.
struct TDroppedOutputFile {
    std::string FileName;
    bool KeptEarlierFile = false;  // a file of that name stays as it was
};

// The process-wide lock held while an output file is named, checked, deleted
// or refused, created and reported, so that two workers never both decide
// that a name is free.
std::recursive_mutex& FileOpenMutex();

class TOutputStaging {
public:
    // A work file: where to write, and what stood under its name.
    struct TWorkFile {
        std::string Path;
        bool Existed = false;
        bool Appends = false;
    };

    TOutputStaging() = default;
    TOutputStaging(const TOutputStaging&) = delete;
    TOutputStaging& operator=(const TOutputStaging&) = delete;
    // Discards what is still staged: nothing gets a name here.
    ~TOutputStaging();

    // The run the files belong to and the object being exported (index and
    // name for messages); no run: nothing is checked across objects.
    void SetRun(TRunOutputFiles* files, int owner, std::string ownerName);

    // Decides on the output file `fileName` under FileOpenMutex (refused when
    // it exists and may be neither replaced nor added to, when an earlier
    // object of the run wrote it, or when it is, or leads to, no file: a
    // device, a FIFO or a socket, whatever `replace` says) and returns its
    // work file. `canAppend`: the
    // writer adds to an existing file (the work file starts as a copy of it).
    // `shared`: the file outlives this export (CommitShared). While a folder
    // set is open, the export's own files join it (never appended to).
    TWorkFile Stage(const std::string& fileName, bool replace, bool shared, bool canAppend);
    // The shared work file of that name when one is held, else a new one.
    TWorkFile SharedOrStage(const std::string& fileName, bool replace, bool canAppend);
    // Until the export's files are named or dropped, they form a folder set
    // in `folder` (the current folder when empty; see the top of this file).
    // First puts right what killed processes left in that folder.
    void BeginFolderSet(const std::string& folder);
    // An existing output file that a complete export removes (with the
    // folder set, while one is open); refused as Stage refuses what is no
    // file.
    void StageRemoval(const std::string& fileName);

    // A file the writer's own format writes in place: claimed for the run
    // (refused as Stage refuses what is no file), and marked written once
    // the export that wrote into it is complete. Gives the file found under
    // the name, the only one the writer may then open (none: no file yet).
    std::optional<TFileId> ClaimInPlace(const std::string& fullName);
    void MarkWrittenInPlace(const std::string& fullName);

    // Names the export's own files (or the shared ones); a folder set all
    // or none. Other files are each tried; the first failure is thrown after
    // the others were named or dropped.
    void Commit(bool shared);
    // Drops the export's own files (or the shared ones), reporting each.
    void Drop(bool shared);
    // Drops the export's own files without reporting them (an empty file
    // not wanted).
    void DropPart();
    // A complete export wrote into the shared files: they hold an object.
    void SharedPartComplete();
    // A failed export left a part in the shared files that could not be
    // taken out: they are dropped at CommitShared.
    void SpoilShared();
    // Names the shared files when `complete`, they hold an object and were
    // not spoiled; else drops them.
    void CommitShared(bool complete);

    // An export begins: the files the last one dropped are forgotten.
    // Without a run, the folders the last export looked at are looked at
    // again; a run looks at each once.
    void BeginExport();
    // The files the last export dropped.
    const std::vector<TDroppedOutputFile>& Dropped() const { return dropped_; }
    // What putting right a killed export's files did (names put back, freed,
    // or left as someone changed them); emptied here.
    std::vector<std::string> TakeNotes() { return std::exchange(notes_, {}); }
    // The names put back or freed that the notes only count (many of them):
    // for the export's log; emptied here.
    std::vector<std::string> TakeLog() { return std::exchange(log_, {}); }

private:
    struct TStagedFile {
        std::string FileName;
        TUnnamedFile File;
        bool Existed = false;
        bool Appends = false;
        bool Claimed = false;
        bool Shared = false;
        bool Remove = false;
    };
    // A file of the folder set, as the set's journal keeps it: its name
    // below the set's folder and what the set knows of it. Nothing of a file
    // stays in memory once it is staged, so a set of as many files as rows
    // costs no memory for each.
    struct TSetFile {
        std::string Relative;
        bool Existed = false;
        bool Claimed = false;
        bool Remove = false;
    };
    // The set's staging folder, made and locked with its first file.
    void MakeSetFolder(const std::string& forFile);
    TWorkFile StageInFolderSet(const std::string& fullName, bool existed, bool claimed);
    // Adds a file to the set's journal.
    void AddToSet(const TSetFile& file);
    void FlushJournal();
    // The folder sets open in this process, guarded by FileOpenMutex.
    static std::set<const TOutputStaging*>& OpenSets();
    // Calls `each` with every file of the set, in the order they were added.
    void ForEachSetFile(const std::function<void(const TSetFile&)>& each);
    std::string SetFileName(const TSetFile& file) const { return setBase_ + file.Relative; }
    // Whether an open folder set of this process stages the name (taken,
    // although no file of that name exists yet).
    static bool StagedInOpenSet(const std::string& fullName);
    // Gives the file its name in `folder`, the open folder that name lies in.
    void SwitchIn(const TSetFile& file, int folder);
    // Adds the file `staged`, about to get the name of `file`, to the set's
    // list of switched files.
    void RecordSwitchedIn(const TSetFile& file, const std::string& staged);
    void CommitFolderSet();
    // Commits the export's own files (or the shared ones) as a folder set
    // when they are several in one folder; false when they are not.
    bool CommitTogether(bool shared);
    // Forgets the set's files, noting them as dropped with `report`, and
    // ends the set (EndFolderSet).
    void DropFolderSet(bool report, bool keepStagingFolder = false);
    // Removes the staging folder (unless it must stay to be undone later)
    // and forgets the set.
    void EndFolderSet(bool keepStagingFolder = false);
    void Release(const std::string& fileName, bool claimed);
    // Puts right what killed exports left in the folder (with "/"), once a
    // run (once an export without one), and notes the hidden files there
    // that may be left-over work files. Under FileOpenMutex.
    void TidyFolder(const std::string& folder);
    TFolderTidying& Folders() { return runFiles_ ? runFiles_->Folders() : ownFolders_; }
    // Removes the left-over work files of the file (a full name) noted in
    // its folder.
    void RemoveLeftovers(const std::string& fullName);

    std::vector<TStagedFile> staged_;
    std::string setBase_;  // the folder set's folder, with "/"; "" without a set
    std::string setFolder_;  // its staging folder, made with the first file
    int setBaseFolder_ = -1;  // the set's folder, open once its staging folder is made
    int setLock_ = -1;  // the staging folder, open and locked
    int setRecord_ = -1;  // the current file of its list of switched files
    size_t setRecordBytes_ = 0;
    int setRecordFiles_ = 0;
    int setJournal_ = -1;  // the current part of its journal
    size_t setJournalBytes_ = 0;
    int setJournalFiles_ = 0;
    std::string setJournalBuffer_;  // whole lines not written to the journal yet
    size_t setFileCount_ = 0;
    std::string setFirstFile_;  // the first file's name, for messages
    bool sharedSpoiled_ = false;
    bool sharedHeld_ = false;
    std::vector<TDroppedOutputFile> dropped_;
    std::vector<std::string> notes_;
    std::vector<std::string> log_;
    TFolderTidying ownFolders_;  // the folders an export without a run looked at
    TRunOutputFiles* runFiles_ = nullptr;
    int runOwner_ = -1;
    std::string runOwnerName_;
};
