#pragma once
// TOutputStaging: the output files of one writer on their way to their
// names. Each file is written as a work file without a name; an export that
// completes gives its files their names (an earlier file replaced in one
// rename), one that fails or stops drops them, so an earlier file stays as
// it was and nothing is left under the name, nor anything at all when the
// process dies. Files shared by all objects of a run (one workbook, one XML
// document) are named or dropped apart from an export's own. Also the
// run's record of which object wrote which file, and the process-wide lock
// under which a name is decided.
//
// Threads: one TOutputStaging serves its writer's worker thread only;
// TRunOutputFiles and FileOpenMutex are shared by the workers of a run.

#include "platform/sys/Exception.h"
#include "platform/sys/Files.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// Failures of the writer framework and of writers (existing files, bad
// settings, values a format cannot hold).
class EDataWriterError : public Exception {
public:
    using Exception::Exception;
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

private:
    struct Entry {
        int Owner;
        std::string OwnerName;
    };
    mutable std::mutex lock_;
    std::map<std::string, Entry> claims_;
    std::vector<std::string> written_;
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
    // it exists and may be neither replaced nor added to, or when an earlier
    // object of the run wrote it) and returns its work file. `canAppend`: the
    // writer adds to an existing file (the work file starts as a copy of it).
    // `shared`: the file outlives this export (CommitShared).
    TWorkFile Stage(const std::string& fileName, bool replace, bool shared, bool canAppend);
    // The shared work file of that name when one is held, else a new one.
    TWorkFile SharedOrStage(const std::string& fileName, bool replace, bool canAppend);
    // An existing output file that a complete export removes.
    void StageRemoval(const std::string& fileName);
    // The writer is done with a work file (closed, never written again). Only
    // a few such files stay open: the others wait, without a descriptor, in
    // one unnamed spool file until they are named.
    void FileWritten(const std::string& workPath);

    // A file the writer's own format writes in place: claimed for the run,
    // and marked written once open.
    void ClaimInPlace(const std::string& fullName);
    void MarkWrittenInPlace(const std::string& fullName);

    // Names the export's own files (or the shared ones); every file is tried,
    // the first failure is thrown after the others were named or dropped.
    void Commit(bool shared);
    // Drops the export's own files (or the shared ones), reporting each.
    void Drop(bool shared);
    // Drops the export's own files without reporting them (an empty file
    // not wanted).
    void DropPart();
    // A failed export spoils the shared files it wrote into: they are
    // dropped at CommitShared.
    void SpoilShared();
    // Names (or, when `complete` is false or they were spoiled, drops) the
    // shared files.
    void CommitShared(bool complete);

    // The files the last export dropped; cleared when an export begins.
    const std::vector<TDroppedOutputFile>& Dropped() const { return dropped_; }
    void ClearDropped() { dropped_.clear(); }

private:
    struct TStagedFile {
        std::string FileName;
        TUnnamedFile File;
        bool Existed = false;
        bool Appends = false;
        bool Claimed = false;
        bool Shared = false;
        bool Remove = false;
        bool Written = false;  // FileWritten
        // Set aside: where its bytes are in the spool, and its mode.
        int64_t SpoolOffset = -1;
        uint64_t SpoolLength = 0;
        unsigned Mode = 0;
    };
    void SetAside(TStagedFile& staged);
    // Back from the spool into a work file of its own, ready to be named.
    void TakeBack(TStagedFile& staged);
    void ReleaseSpoolWhenUnused();
    void Release(const TStagedFile& staged);

    std::vector<TStagedFile> staged_;
    TUnnamedFile spool_;
    uint64_t spoolEnd_ = 0;
    bool sharedSpoiled_ = false;
    std::vector<TDroppedOutputFile> dropped_;
    TRunOutputFiles* runFiles_ = nullptr;
    int runOwner_ = -1;
    std::string runOwnerName_;
};
