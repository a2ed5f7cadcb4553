#pragma once
// The writer framework: the settings base class of every writer
// (TDataWriterProperties), its value formats (TDataWriterFormats), the four
// capability interfaces by which a settings object says what it supports,
// the writer base class TCoreDataWriter with the value formatting
// (FieldToString) and the life of the output files, and the registry that
// finds a writer by export type.
//
// A capability is looked up by its identity, never by the class:
//
//   if (IFileWritable* file = Supports<IFileWritable>(props)) file->SetFileName(name);
//
// A settings class creates the implementation objects it answers for and
// registers each with Implements(...) in its constructor.
//
// Writing a writer: derive from TCoreDataWriter, override CreateProperties
// (your settings class), OpenFile, CloseFile (must tolerate a file that was
// never opened) and WriteRecord; format values with FieldToString into a
// buffer the writer keeps, so no row allocates. Settings that cannot work
// are refused in CheckSettings, before any file is touched.
//
// Output files are committed, never written in place. OpenFile gets the
// path of a work file that has no name yet (see CreateUnnamedFile): open it
// by that path (create/truncate, read, write, seek all work), and close it in
// CloseFile; never rename it, write beside it or build other names from it
// (it may be "/proc/self/fd/N"). Take the real name from CurrentFileName().
// The framework gives the file its real name when the export is complete
// (after EndWrite; a split export part by part), replacing an earlier file
// in one rename; after a failure or a stop it drops the work file, so the
// earlier file stays as it was and nothing is left under the real name, and
// nothing at all when the process dies. A writer that appends to an existing
// file (CanAppendToExistingFile) gets a work file holding a copy of it. A
// further file beside the main one (a schema, a memo file) comes from
// StageOutputFile and is committed with the rest, the files of one folder
// switched in as one set; a writer of as many files as rows stages them as a
// folder set (StageFilesInFolder), switched in all together or not at all (a
// killed process leaves a staging folder there, which the next export into
// that folder puts right). A file shared by all objects of a run is named at the end of the run
// when an object completed into it: a failed object's part must be taken
// out of it (DropPartFromSharedFiles), else the whole file is dropped.
// TOutputStaging (OutputStaging.h) does this staging for every writer.
// Messages about a work file name the real file (FileNameForMessages).
//
// What a writer's settings class declares, so that neither the engine nor
// the project nor the predicates name the writer:
//
//   class TExcelWriterProperties : public TDataWriterProperties {
//   public:
//       // A file per object with a sheet the object names; split by rows;
//       // no data formats.
//       static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject,
//                                                 .DestTableName = true, .SplitFiles = true,
//                                                 .DataFormats = false};
//       // The object's values the worker hands over before each object.
//       void TakeObjectValues(const TExportObjectContext& context) override;
//   };
//
// Traits (ExportCommon.h) say where the output goes (a file per object, one
// shared file, a folder), whether objects may share one file on request,
// whether an object names a destination table, splits, selects fields, and
// takes data formats and performance options. The capability interfaces
// below stay the way the worker sets file names and splitting;
// TakeObjectValues is the one place for everything else an object gives.
//
// Registering a writer: the engine never links the libraries of the other
// writers (xls, dbf, office). Each library offers one plain function that
// registers its writers, e.g.
//
//   void RegisterExcelDataWriters()
//   {
//       RegisterDataWriter<TExcelDataWriter, TExcelWriterProperties>(TExportTypeCode::XLS);
//   }
//
// and adds that function to the one list in src/writers/Writers.cpp
// (RegisterAllWriters), which the program, the tests and the benchmarks call
// once at start. Registration through static initialisers is avoided on
// purpose: the linker drops unreferenced objects of static libraries, and
// with them the registration. RegisterEngineDataWriters (EngineDataWriters.h)
// registers the writers of this library and the settings of the types whose
// writers live elsewhere, so projects keep those settings; registering a
// code again replaces its entry.
//
// Threads: a writer and its settings belong to the one worker thread that
// made them; nothing else touches them while an export runs, and
// OnFileCreated is called on that thread. Settings shared by the workers (the
// project's ExportOptions, which each worker copies into its own writer) are
// only read while a run lasts and must not change then. The registry
// functions may be called from any thread; FileOpenMutex is shared by all
// workers.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/CommonStorage.h"
#include "engine/ExportCommon.h"
#include "engine/OutputStaging.h"
#include "platform/db/DataSet.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/sys/FormatSettings.h"

// A persistent object that answers interface lookups from its own list of
// implemented interfaces (no reference counting: the owner frees it).
class TUnknownBase : public TPersistent {
public:
    // The implementation of the interface with that identity, or null.
    void* QueryInterface(std::string_view iid) const;

protected:
    template <class I>
    void Implements(I* implementation)
    {
        interfaces_.emplace_back(I::IID, implementation);
    }

private:
    std::vector<std::pair<std::string_view, void*>> interfaces_;
};

template <class I>
I* Supports(const TUnknownBase* object)
{
    return object ? static_cast<I*>(object->QueryInterface(I::IID)) : nullptr;
}

class IFileWritable {
public:
    static constexpr std::string_view IID = "{1532310A-7179-4579-B8D9-4D4DCBAB9D68}";
    virtual ~IFileWritable() = default;
    virtual std::string GetFileName() const = 0;
    virtual void SetFileName(const std::string& value) = 0;
    virtual bool GetDropFileIsExist() const = 0;
    virtual void SetDropFileIsExist(bool value) = 0;
    virtual bool CanAppendToExistingFile() const = 0;
    virtual bool GetDontCreateEmptyFiles() const = 0;
    virtual void SetDontCreateEmptyFiles(bool value) = 0;
};

class IMultipleFileWritable {
public:
    static constexpr std::string_view IID = "{ED9DD328-6026-4BE1-AB24-96390FA88A67}";
    virtual ~IMultipleFileWritable() = default;
    virtual int32_t GetRecordsPerFile() const = 0;
    virtual bool GetUseMultipleFiles() const = 0;
    virtual void SetRecordsPerFile(int32_t value) = 0;
    virtual void SetUseMultipleFiles(bool value) = 0;
};

class ICaptionWritable {
public:
    static constexpr std::string_view IID = "{EADF37DA-FAD0-4C89-B000-4F910631E0AF}";
    virtual ~ICaptionWritable() = default;
    virtual bool GetWriteCaptions() const = 0;
    virtual void SetWriteCaptions(bool value) = 0;
};

// Extends ICaptionWritable; still looked up by its own identity only.
class ITextWritable : public ICaptionWritable {
public:
    static constexpr std::string_view IID = "{11E64F3C-E06F-403D-9955-1F23614F8207}";
    virtual bool GetQuoteText() const = 0;
    virtual void SetQuoteText(bool value) = 0;
    // One character (one code point, as its UTF-8 bytes).
    virtual std::string GetQuoteChar() const = 0;
    virtual void SetQuoteChar(const std::string& value) = 0;
};

// Writing all objects of a run into one file: the engine calls BeginObjects
// before the first object's rows and EndObjects after the last object.
// Answered by the writer itself, not by its settings.
class IMultiObjectWritable {
public:
    static constexpr std::string_view IID = "{4C0E3A52-8F1D-4B6E-9A27-6D5B1E8F3C90}";
    virtual ~IMultiObjectWritable() = default;
    virtual void BeginObjects() = 0;
    // Finishes the shared file; safe to call when BeginObjects failed or was
    // never called.
    virtual void EndObjects() = 0;
};

// Published: FileName, DropFileIsExist, DontCreateEmptyFiles.
class TFileWritableImplClass : public TPersistent, public IFileWritable {
public:
    std::string FileName;
    bool DropFileIsExist = false;
    bool DontCreateEmptyFiles = false;

    std::string GetFileName() const override { return FileName; }
    void SetFileName(const std::string& value) override { FileName = value; }
    bool GetDropFileIsExist() const override { return DropFileIsExist; }
    void SetDropFileIsExist(bool value) override { DropFileIsExist = value; }
    bool CanAppendToExistingFile() const override { return false; }
    bool GetDontCreateEmptyFiles() const override { return DontCreateEmptyFiles; }
    void SetDontCreateEmptyFiles(bool value) override { DontCreateEmptyFiles = value; }

    void PublishProperties(TPublishedProperties& p) override;
};

// Published: RecordsPerFile, UseMultipleFiles.
class TMultipleFileWritableImplClass : public TPersistent, public IMultipleFileWritable {
public:
    int32_t RecordsPerFile = 0;
    bool UseMultipleFiles = false;

    int32_t GetRecordsPerFile() const override { return RecordsPerFile; }
    bool GetUseMultipleFiles() const override { return UseMultipleFiles; }
    void SetRecordsPerFile(int32_t value) override { RecordsPerFile = value; }
    void SetUseMultipleFiles(bool value) override { UseMultipleFiles = value; }

    void PublishProperties(TPublishedProperties& p) override;
};

// Published: WriteCaptions.
class TCaptionWritableImplClass : public TPersistent, public ICaptionWritable {
public:
    bool WriteCaptions = false;

    bool GetWriteCaptions() const override { return WriteCaptions; }
    void SetWriteCaptions(bool value) override { WriteCaptions = value; }

    void PublishProperties(TPublishedProperties& p) override;
};

// Published: WriteCaptions, QuoteText, QuoteChar (stored as the code of
// its character).
class TTextWritableImplClass : public TPersistent, public ITextWritable {
public:
    bool WriteCaptions = false;
    bool QuoteText = false;
    // One character as its UTF-8 bytes; the writers quote and double it as
    // a whole.
    std::string QuoteChar = "\"";

    bool GetWriteCaptions() const override { return WriteCaptions; }
    void SetWriteCaptions(bool value) override { WriteCaptions = value; }
    bool GetQuoteText() const override { return QuoteText; }
    void SetQuoteText(bool value) override { QuoteText = value; }
    std::string GetQuoteChar() const override { return QuoteChar; }
    void SetQuoteChar(const std::string& value) override { QuoteChar = value; }

    void PublishProperties(TPublishedProperties& p) override;
};

struct TFormatSettings;

// Value formats of a writer. The separators are one character each, held as
// UTF-8 text (a locale's thousand separator may be a no-break space); they
// are stored as character codes. Defaults come from the given locale
// settings, the user's locale by default; the time and date-time patterns
// are the long time, so a value keeps its seconds.
class TDataWriterFormats : public TPersistent {
public:
    TDataWriterFormats();
    explicit TDataWriterFormats(const TFormatSettings& locale);

    std::string DecimalSeparator;
    std::string DecimalThousandSeparator;
    std::string DateFormat;
    std::string TimeFormat;
    // Short date and long time: a date-and-time value keeps its time of day.
    std::string DateTimeFormat;
    std::string CurrencyString;
    std::string CurrencyDecimalSeparator;
    int32_t CurrencyDigits = 2;
    std::string CurrencyThousandSeparator;
    std::string BooleanTrue = "true";
    std::string BooleanFalse = "false";
    std::string NullValue = "null";

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

// The one set of data formats a new export starts from, whether the wizard's
// page is reached in a fresh session or after loading a project whose file
// holds none: the locale's decimal separator, currency and date patterns (a
// date and time keeps its seconds: short date and long time), no digit
// grouping, "true", "false" and "NULL". Turns formats made from the locale
// into them.
void MakeDefaultDataFormats(TDataWriterFormats& fromLocale);

// What the worker hands a writer's settings for each object.
struct TExportObjectContext {
    const TExportedObjectInfo& Object;
    // The project's export folder.
    const std::string& ExportDir;
    // The object's own folder resolved against the export folder (a
    // relative name never depends on where the program started); empty
    // when the object has none.
    const std::string& ObjectExportDir;
};

// Base of every writer's settings. DataFormats is not published here; the
// settings classes that store it publish it as their first property.
class TDataWriterProperties : public TUnknownBase {
public:
    TDataWriterProperties();

    TDataWriterFormats& DataFormats() { return *dataFormats_; }
    const TDataWriterFormats& DataFormats() const { return *dataFormats_; }
    // Blob fields are written as their raw bytes while on.
    bool ReadBlobs = true;

    // From another writer's settings: DataFormats, ReadBlobs and the values
    // of every capability both answer (FileName and DropFileIsExist; the
    // caption and quoting values; splitting). Descendants copy their own
    // properties first, then call this.
    void Assign(const TPersistent& source) override;

    // Takes the values of the object about to be exported that the writer
    // needs beyond its file name and splitting (destination table, folder,
    // column widths...); called by the worker before each object. The
    // default takes nothing.
    virtual void TakeObjectValues(const TExportObjectContext& context) {}
    // The folder (ending with "/") into which a writer that names its own
    // files writes them, once the object's values are taken; "" for a
    // writer of one named file (IFileWritable). Locked while it is written.
    virtual std::string OutputFolder() const { return {}; }

private:
    std::unique_ptr<TDataWriterFormats> dataFormats_;
};

class EBcdOverflowException : public Exception {
public:
    using Exception::Exception;
};

// The date-time text of a pattern in which an upper-case "T" is a literal
// (ISO style yyyy-mm-ddThh:nn:ss); lower-case "t" keeps its meaning.
void FormatDateTimeText(std::string_view pattern, std::string& result, TDateTime value,
                        const TFormatSettings& fs);
// The text of a packed decimal with the settings' decimal separator, leading
// zeros dropped and trailing zeros of the places trimmed. EBcdOverflowException
// "BCD overflow" for a precision of 0 or above 64.
void BcdToText(const TBcd& bcd, const TFormatSettings& fs, std::string& result);
void AppendBcdText(std::string& out, const TBcd& bcd, const TFormatSettings& fs);
// The text between two quote characters, each quote inside doubled.
std::string WideQuotedStr(std::string_view text, char quote);
// The text between two quotes, each quote inside doubled; the quote may be
// a character of several UTF-8 bytes.
void AppendQuoted(std::string& out, std::string_view text, std::string_view quote);

// The rows a part of a split export holds; 0 when the export writes one file.
int32_t SplitRecordsPerFile(const TDataWriterProperties& props);
// The name of part `index` of a split export of `fileName`: the index before
// the extension (Orders.csv, part 2: Orders2.csv).
std::string SplitPartFileName(std::string_view fileName, int index);
// The names (in the folder of `fileName`) of the split exports one of whose
// parts could be `fileName`: Orders12.csv could be part 12 of Orders.csv or
// part 2 of Orders1.csv.
std::vector<std::string> SplitBaseFileNames(std::string_view fileName);

// A file name made from a database object's name that stays inside the
// export folder: "/" and "\" become "_", control characters are dropped, a
// name of only dots or an empty one becomes "_", and leading dots are
// replaced (no hidden files, no "..").
std::string ObjectNameToFileName(std::string_view objectName);

// How many values, or characters of values, of each column an export wrote
// otherwise than they are (a character the file cannot hold, a number
// rounded to its field), for the note that tells the user which columns.
class TColumnTally {
public:
    void Add(const TField& field, size_t count);
    void Clear() { columns_.clear(); }
    int64_t Total() const;
    // The columns with a count, in column order: "2 in column "a", 1 in
    // column "b"".
    std::string Columns() const;

private:
    // By column index: the column's name and its count.
    std::vector<std::pair<std::string, int64_t>> columns_;
};

class TCoreDataExport;

// Base of every export writer. One writer serves one worker thread and may
// run several exports in a row; it is called only on that thread, which also
// owns its settings (see "Threads" at the top of this file):
//   BeginExport -> ExportRecord per row (or Iterate) -> CompleteExport
//   unless aborted -> EndExport (also after a failure). Only an export that
//   reached CompleteExport gives its files their names.
class TCoreDataWriter : public TUnknownBase {
public:
    TCoreDataWriter();
    ~TCoreDataWriter() override;

    // The settings, made by CreateProperties on first use.
    TDataWriterProperties& Properties();
    const TDataWriterProperties& Properties() const;

    virtual std::unique_ptr<TDataWriterProperties> CreateProperties();
    // The text of the current value of a field, by the rules of the writer's
    // formats; replaces `text`, keeping its capacity.
    virtual void FieldToString(const TField& field, std::string& text);
    virtual void OpenFile(const std::string& fileName, TDataSet& dataSet) = 0;
    // Must tolerate being called when nothing is open.
    virtual void CloseFile() = 0;
    virtual void BeginWrite(TDataSet& dataSet) {}
    virtual void EndWrite() {}
    // The finish step, run only when the export was not stopped.
    virtual void Commit() {}
    virtual void WriteRecord(TDataSet& dataSet) = 0;
    // A self-iterating writer walks the data set here and calls
    // exporter.RecordExported(abort) once per written row, stopping when abort
    // comes back true.
    virtual void Iterate(TDataSet& dataSet, TCoreDataExport& exporter) {}
    virtual void DeleteEmptyFile();
    virtual bool IsSelfIterating() const { return false; }
    // A writer whose file format commits by itself (the Access database keeps
    // its old table until the new one commits) writes the real file; every
    // other writer writes work files (see the top of this header).
    virtual bool WritesFileInPlace() const { return false; }
    // The other files an export into `fileName` writes or replaces beside it
    // (a table's memo file, a document's schema): each is locked by its own
    // name, as the file is, so that no other export writes it meanwhile.
    virtual std::vector<std::string> SideFileNames(const std::string& fileName) const { return {}; }
    // Whether an existing output file is locked by itself too (beside the
    // lock file in its folder): the writer adds to it where it lies, which
    // an account may do that may write the file but not its folder.
    virtual bool LocksExistingFileItself() const { return false; }
    // Refuses settings that cannot give a correct file (EDataWriterError);
    // runs before the first file of an export is touched.
    virtual void CheckSettings() {}
    // An export that failed or stopped after its output file was opened
    // takes what it wrote out of the files shared by all objects; false when
    // the format cannot, and the shared files are then dropped at the end of
    // the run.
    virtual bool DropPartFromSharedFiles() { return false; }

    void BeginExport(TDataSet& dataSet);
    void ExportRecord(TDataSet& dataSet);
    // Commit, then marks the export complete: EndExport names its files.
    void CompleteExport();
    void EndExport();
    void CloseOutput();
    void OpenNextFile(TDataSet& dataSet);

    // The settings numbers start from at each export: the user's locale unless
    // set otherwise (tests set a fixed one).
    const TFormatSettings& LocaleSettings() const { return localeSettings_; }
    void SetLocaleSettings(const TFormatSettings& settings) { localeSettings_ = settings; }
    // The settings of the current export: the locale with the separators of
    // DataFormats.
    const TFormatSettings& FormatSettings() const { return formatSettings_; }

    int FileIndex() const { return fileIndex_; }
    int64_t RecordCount() const { return recordCount_; }
    int32_t SplitCount() const { return splitCount_; }
    bool FileExisted() const { return fileExisted_; }
    // What a writer that writes in place found under the file's name when
    // it was checked (none: no file): the only file it may open.
    const std::optional<TFileId>& InPlaceFile() const { return inPlaceFile_; }
    const std::string& CurrentFileName() const { return currentFileName_; }

    // Called with the writer and the name of each output file right after
    // it is opened.
    std::function<void(TCoreDataWriter&, const std::string&)> OnFileCreated;

    // The run the files belong to and the object being exported (index and
    // name for messages); no run: nothing is checked across objects.
    void SetRunOutputFiles(TRunOutputFiles* files, int owner, std::string ownerName) {
        staging_.SetRun(files, owner, std::move(ownerName));
    }
    // The files the last export dropped because it failed or was stopped.
    const std::vector<TDroppedOutputFile>& DroppedFiles() const { return staging_.Dropped(); }
    // What the last export wants the user told beside its rows (values the
    // format could not hold and wrote another way); one sentence each.
    const std::vector<std::string>& Notes() const { return notes_; }
    // What the notes only count (the names put back after a killed export,
    // when they are many): for the export's log, one sentence each.
    const std::vector<std::string>& Log() const { return log_; }

protected:
    void AddNote(std::string note) { notes_.push_back(std::move(note)); }
    // Characters of a field's value that the file's XML cannot hold (XML 1.0
    // has no form for U+000B, U+001B and the like) and that were written as
    // U+FFFD; the export's note says how many of which column.
    void CountReplacedCharacters(const TField& field, size_t count)
    {
        if (count != 0) replaced_.Add(field, count);
    }
    // Values with more digits than a spreadsheet's number cell (a double)
    // holds, written as the nearest number it holds so that the column still
    // sums and sorts; the export's note says how many of which column.
    void CountRoundedValues(const TField& field, size_t count)
    {
        if (count != 0) nearest_.Add(field, count);
    }
    // The output files beyond the main one go through the staging (see
    // OutputStaging.h): a further file of this export or, `shared`, one file
    // for all objects (CommitSharedFiles); returns the work file's path.
    std::string StageOutputFile(const std::string& fileName, bool replace, bool shared = false);
    // An existing output file that a complete export removes (a value that
    // gives no file now replaces the file of an earlier run).
    void StageRemoval(const std::string& fileName) { staging_.StageRemoval(fileName); }
    // From here until the export ends, its files from StageOutputFile form a
    // folder set in `folder` (see OutputStaging.h).
    void StageFilesInFolder(const std::string& folder) { staging_.BeginFolderSet(folder); }
    // Names the shared work files when `complete` and an object completed
    // into them, else drops them.
    void CommitSharedFiles(bool complete) { staging_.CommitShared(complete); }

    // Whether FieldToString (the base rules) gives this field's current value
    // already quoted: string and memo kinds with quoting on.
    bool FieldTextIsQuoted(const TField& field) const;
    // A self-iterating writer counts each row it wrote, for the empty-file
    // rule (ExportRecord counts the rows of the others).
    void CountWrittenRecord() { ++recordCount_; }

private:
    void AppendDateTime(std::string& out, const TPreparedDateTime& pattern, TDateTime value);
    // Drops the export's own files and takes its part out of the shared ones.
    void DropUnfinished();
    // The name of the split export's part `index` (SplitPartFileName).
    std::string PartFileName(int index) const;
    // The parts of an earlier split export past this one's last, which go
    // with this export's files when they replace earlier ones and remain
    // otherwise; the notes say which (after a commit that removed them).
    std::vector<std::string> SettleEarlierParts();
    void NoteEarlierParts(const std::vector<std::string>& parts, bool removed);

    mutable std::unique_ptr<TDataWriterProperties> properties_;
    mutable ITextWritable* textWritable_ = nullptr;
    TFormatSettings localeSettings_;
    TFormatSettings formatSettings_;
    // The three date patterns with their literal "T" protected, read once at
    // BeginExport so rows format without reading patterns.
    TPreparedDateTime datePattern_;
    TPreparedDateTime timePattern_;
    TPreparedDateTime dateTimePattern_;
    int fileIndex_ = 0;
    int64_t recordCount_ = 0;
    int32_t splitCount_ = 0;
    bool fileExisted_ = false;
    std::optional<TFileId> inPlaceFile_;
    bool complete_ = false;
    // The parts of a split export form one folder set, named all together
    // when the export completes, so that a set replaces a set whole.
    bool partsInSet_ = false;
    std::string currentFileName_;
    std::vector<std::string> notes_;
    std::vector<std::string> log_;
    // The characters of each column written as U+FFFD.
    TColumnTally replaced_;
    void NoteReplacedCharacters();
    // The values of each column written as the nearest spreadsheet number.
    TColumnTally nearest_;
    void NoteRoundedValues();
    TOutputStaging staging_;
};

// ---- Writers by export type ----

struct TDataWriterClass {
    // Null for a type whose output another program writes, or whose writer
    // lives in a library not linked yet: the type then has settings only.
    std::function<std::unique_ptr<TCoreDataWriter>()> CreateWriter;
    std::function<std::unique_ptr<TDataWriterProperties>()> CreateProperties;
    TExportTypeTraits Traits{};
};

// Registers (or replaces) the writer of an export type; thread-safe.
void RegisterDataWriter(TExportTypeCode code, TDataWriterClass writerClass);

// The usual registration: the writer class, its settings class, and the
// traits the settings class declares (or those given, for a type that
// shares a writer but not all its traits).
template <class Writer, class Settings>
void RegisterDataWriter(TExportTypeCode code, const TExportTypeTraits& traits = Settings::Traits)
{
    RegisterDataWriter(code, {[] { return std::make_unique<Writer>(); },
                              [] { return std::make_unique<Settings>(); }, traits});
}

// Settings and traits of a type without a writer of this program.
template <class Settings>
void RegisterWriterSettings(TExportTypeCode code, const TExportTypeTraits& traits = Settings::Traits)
{
    RegisterDataWriter(code, {nullptr, [] { return std::make_unique<Settings>(); }, traits});
}

// Whether a writer (not only settings) is registered for the code.
bool IsDataWriterRegistered(TExportTypeCode code);
// The traits registered for the code, or none. The predicates of
// ExportCommon.h ask this; everything else asks them.
std::optional<TExportTypeTraits> RegisteredExportTypeTraits(TExportTypeCode code);
// A new writer of the type, or null when none is registered.
std::unique_ptr<TCoreDataWriter> CreateDataWriter(TExportTypeCode code);
// New settings of the type's writer, or null when none is registered.
std::unique_ptr<TDataWriterProperties> CreateDataWriterProperties(TExportTypeCode code);
