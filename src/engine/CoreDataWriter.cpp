#include "engine/CoreDataWriter.h"

#include <algorithm>
#include <set>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/SysUtils.h"

#include <map>

void* TUnknownBase::QueryInterface(std::string_view iid) const
{
    for (const auto& [id, implementation] : interfaces_) {
        if (id == iid) return implementation;
    }
    return nullptr;
}

void TFileWritableImplClass::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.String("FileName", FileName);
    p.Boolean("DropFileIsExist", DropFileIsExist);
    p.Boolean("DontCreateEmptyFiles", DontCreateEmptyFiles);
}

void TMultipleFileWritableImplClass::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Integer("RecordsPerFile", RecordsPerFile);
    p.Boolean("UseMultipleFiles", UseMultipleFiles);
}

void TCaptionWritableImplClass::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Boolean("WriteCaptions", WriteCaptions);
}

void TTextWritableImplClass::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Boolean("WriteCaptions", WriteCaptions);
    p.Boolean("QuoteText", QuoteText);
    p.Char("QuoteChar", QuoteChar);
}

TDataWriterFormats::TDataWriterFormats() : TDataWriterFormats(TFormatSettings::FromUserLocale()) {}

TDataWriterFormats::TDataWriterFormats(const TFormatSettings& locale)
    : DecimalSeparator(locale.DecimalSeparator),
      DecimalThousandSeparator(locale.ThousandSeparator),
      DateFormat(locale.ShortDateFormat),
      TimeFormat(locale.ShortTimeFormat),
      DateTimeFormat(locale.ShortDateFormat + " " + locale.LongTimeFormat),
      CurrencyString(locale.CurrencyString),
      CurrencyDecimalSeparator(locale.DecimalSeparator),
      CurrencyDigits(locale.CurrencyDecimals),
      CurrencyThousandSeparator(locale.ThousandSeparator)
{
}

void TDataWriterFormats::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Char("DecimalSeparator", DecimalSeparator);
    p.Char("DecimalThousandSeparator", DecimalThousandSeparator);
    p.String("DateFormat", DateFormat);
    p.String("TimeFormat", TimeFormat);
    p.String("DateTimeFormat", DateTimeFormat);
    p.String("CurrencyString", CurrencyString);
    p.Char("CurrencyDecimalSeparator", CurrencyDecimalSeparator);
    p.Integer("CurrencyDigits", CurrencyDigits);
    p.Char("CurrencyThousandSeparator", CurrencyThousandSeparator);
    p.String("BooleanTrue", BooleanTrue);
    p.String("BooleanFalse", BooleanFalse);
    p.String("NullValue", NullValue);
}

void TDataWriterFormats::Assign(const TPersistent& source)
{
    const auto* f = dynamic_cast<const TDataWriterFormats*>(&source);
    if (!f) {
        TPersistent::Assign(source);
        return;
    }
    DecimalSeparator = f->DecimalSeparator;
    DecimalThousandSeparator = f->DecimalThousandSeparator;
    DateFormat = f->DateFormat;
    TimeFormat = f->TimeFormat;
    DateTimeFormat = f->DateTimeFormat;
    CurrencyString = f->CurrencyString;
    CurrencyDecimalSeparator = f->CurrencyDecimalSeparator;
    CurrencyDigits = f->CurrencyDigits;
    CurrencyThousandSeparator = f->CurrencyThousandSeparator;
    BooleanTrue = f->BooleanTrue;
    BooleanFalse = f->BooleanFalse;
    NullValue = f->NullValue;
}

TDataWriterProperties::TDataWriterProperties() : dataFormats_(std::make_unique<TDataWriterFormats>()) {}

void TDataWriterProperties::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TDataWriterProperties*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    dataFormats_->Assign(*other->dataFormats_);
    ReadBlobs = other->ReadBlobs;
    if (auto* to = Supports<IFileWritable>(this)) {
        if (auto* from = Supports<IFileWritable>(other)) {
            to->SetFileName(from->GetFileName());
            to->SetDropFileIsExist(from->GetDropFileIsExist());
        }
    }
    if (auto* to = Supports<ITextWritable>(this)) {
        if (auto* from = Supports<ITextWritable>(other)) {
            to->SetWriteCaptions(from->GetWriteCaptions());
            to->SetQuoteText(from->GetQuoteText());
            to->SetQuoteChar(from->GetQuoteChar());
        }
    }
    if (auto* to = Supports<ICaptionWritable>(this)) {
        if (auto* from = Supports<ICaptionWritable>(other)) to->SetWriteCaptions(from->GetWriteCaptions());
    }
    if (auto* to = Supports<IMultipleFileWritable>(this)) {
        if (auto* from = Supports<IMultipleFileWritable>(other)) {
            to->SetUseMultipleFiles(from->GetUseMultipleFiles());
            to->SetRecordsPerFile(from->GetRecordsPerFile());
        }
    }
}

// ---- Free helpers ----

std::recursive_mutex& FileOpenMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

// "T" stands for itself in writer patterns; the date formatting would read it
// as a time, so it travels as "^" and is put back afterwards.
std::string ProtectLiteralT(std::string_view pattern)
{
    std::string result(pattern);
    for (char& c : result) {
        if (c == 'T') c = '^';
    }
    return result;
}

void RestoreLiteralT(std::string& text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '^') text[i] = 'T';
    }
}

bool IsQuotedTextType(TFieldType type)
{
    return type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo;
}

}  // namespace

void FormatDateTimeText(std::string_view pattern, std::string& result, TDateTime value, const TFormatSettings& fs)
{
    result.clear();
    AppendFormatDateTime(result, ProtectLiteralT(pattern), value, fs);
    RestoreLiteralT(result, 0);
}

void AppendBcdText(std::string& out, const TBcd& bcd, const TFormatSettings& fs)
{
    const int precision = bcd.Precision;
    if (precision == 0 || precision > 64) throw EBcdOverflowException("BCD overflow");
    const int places = bcd.Places();
    const int integerDigits = places > 0 ? precision - places : precision + 1;
    const size_t start = out.size();
    const std::string& separator = fs.DecimalSeparator;
    for (int k = 0; k < precision; ++k) {
        if ((integerDigits > 0 && k == integerDigits) || (k == 0 && precision == places)) {
            if (out.size() == start) out += '0';
            out += separator;
        }
        const int digit = bcd.Digit(k);
        if (digit != 0 || out.size() > start) out += static_cast<char>('0' + digit);
    }
    auto text = [&] { return std::string_view(out).substr(start); };
    if (integerDigits > 0 && integerDigits < precision) {
        while (text().size() > 1 && text().back() == '0') out.pop_back();
    }
    if (!separator.empty() && text().ends_with(separator)) out.resize(out.size() - separator.size());
    if (text().empty()) {
        out += '0';
        return;
    }
    if (bcd.IsNegative()) out.insert(start, 1, '-');
    if (text() == "-0" || text() == "0.0" || text() == "-0.0") {
        out.resize(start);
        out += '0';
    }
}

void BcdToText(const TBcd& bcd, const TFormatSettings& fs, std::string& result)
{
    result.clear();
    AppendBcdText(result, bcd, fs);
}

void AppendQuoted(std::string& out, std::string_view text, std::string_view quote)
{
    out += quote;
    size_t start = 0;
    if (!quote.empty()) {
        for (size_t at = text.find(quote); at != std::string_view::npos; at = text.find(quote, start)) {
            out.append(text.substr(start, at + quote.size() - start));
            out += quote;
            start = at + quote.size();
        }
    }
    out.append(text.substr(start));
    out += quote;
}

std::string WideQuotedStr(std::string_view text, char quote)
{
    std::string result;
    result.reserve(text.size() + 2);
    AppendQuoted(result, text, std::string_view(&quote, 1));
    return result;
}

std::string ObjectNameToFileName(std::string_view objectName)
{
    std::string result;
    result.reserve(objectName.size());
    for (char c : objectName) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        result += (c == '/' || c == '\\') ? '_' : c;
    }
    // No "." or "..", and no hidden file either.
    for (char& c : result) {
        if (c != '.') break;
        c = '_';
    }
    if (result.empty()) result.push_back('_');
    return result;
}

namespace {

// Names whose work files some writer holds, guarded by FileOpenMutex: the
// name is taken although no file of that name exists yet.
std::set<std::string>& PendingNames()
{
    static std::set<std::string> names;
    return names;
}

void ReleasePendingName(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    PendingNames().erase(fileName);
}

// Finished work files a writer keeps open before it sets them aside: a
// share of the process's descriptor limit, so every worker fits in it.
size_t MaxOpenWorkFiles()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 64;
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 16), 4, 64);
}

}  // namespace

// ---- TCoreDataWriter ----

TCoreDataWriter::TCoreDataWriter() : localeSettings_(TFormatSettings::FromUserLocale()) {}

TCoreDataWriter::~TCoreDataWriter()
{
    for (TStagedFile& staged : staged_) {
        DiscardUnnamedFile(staged.File);
        if (!staged.Remove) ReleasePendingName(staged.FileName);
    }
    DiscardUnnamedFile(spool_);
}

TDataWriterProperties& TCoreDataWriter::Properties()
{
    if (!properties_) {
        properties_ = CreateProperties();
        // Capabilities are registered by the settings' constructors, so the
        // lookup holds for the settings' whole life.
        textWritable_ = Supports<ITextWritable>(properties_.get());
    }
    return *properties_;
}

const TDataWriterProperties& TCoreDataWriter::Properties() const
{
    return const_cast<TCoreDataWriter*>(this)->Properties();
}

std::unique_ptr<TDataWriterProperties> TCoreDataWriter::CreateProperties()
{
    return std::make_unique<TDataWriterProperties>();
}

bool TCoreDataWriter::FieldTextIsQuoted(const TField& field) const
{
    Properties();
    const ITextWritable* text = textWritable_;
    if (!text || !text->GetQuoteText() || !IsQuotedTextType(field.DataType())) return false;
    return field.IsBlob() || !field.IsNull();
}

void TCoreDataWriter::AppendDateTime(std::string& out, const TPreparedDateTime& pattern, TDateTime value)
{
    const size_t start = out.size();
    pattern.Append(out, value);
    RestoreLiteralT(out, start);
}

void TCoreDataWriter::FieldToString(const TField& field, std::string& text)
{
    text.clear();
    const TDataWriterProperties& props = Properties();
    const TDataWriterFormats& formats = props.DataFormats();
    const TFieldType type = field.DataType();
    if (!field.IsBlob() && field.IsNull()) {
        text += formats.NullValue;
        return;
    }
    const TDbValue& value = field.Value();
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        // 64-bit throughout: a value wider than its declared type is written,
        // not refused.
        AppendIntToStr(text, field.AsLargeInt());
        return;
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo: {
        // A null memo gives an empty text (quoted when quoting is on).
        const ITextWritable* textProp = textWritable_;
        const bool rawText = value.Kind() == TDbValueKind::String || value.Kind() == TDbValueKind::Bytes;
        std::string converted;
        if (!rawText && !value.IsNull()) converted = field.AsString();
        const std::string_view content = rawText ? std::string_view(value.RawText()) : std::string_view(converted);
        if (textProp && textProp->GetQuoteText())
            AppendQuoted(text, content, textProp->GetQuoteChar());
        else
            text += content;
        return;
    }
    case ftBoolean:
        text += field.AsBoolean() ? formats.BooleanTrue : formats.BooleanFalse;
        return;
    case ftFloat:
        AppendFloatToStr(text, field.AsFloat(), formatSettings_);
        return;
    case ftCurrency:
        AppendCurrToStr(text, Currency::FromScaled(field.AsCurrency()), formatSettings_);
        return;
    case ftBCD:
    case ftFMTBcd:
        AppendBcdText(text, field.AsBCD(), formatSettings_);
        return;
    case ftDate:
        AppendDateTime(text, datePattern_, field.AsDateTime());
        return;
    case ftTime:
        AppendDateTime(text, timePattern_, field.AsDateTime());
        return;
    case ftDateTime:
        AppendDateTime(text, dateTimePattern_, field.AsDateTime());
        return;
    default:
        break;
    }
    if (field.IsBlob()) {
        if (!props.ReadBlobs) return;
        const std::string_view bytes = field.BlobData();
        if (!bytes.empty())
            text += bytes;
        else if (field.IsNull())
            text += formats.NullValue;
        return;
    }
    if (value.Kind() == TDbValueKind::String || value.Kind() == TDbValueKind::Bytes)
        text += value.RawText();
    else
        text += field.AsString();
}

void TCoreDataWriter::BeginExport(TDataSet& dataSet)
{
    fileIndex_ = 0;
    recordCount_ = 0;
    fileExisted_ = false;
    complete_ = false;
    droppedFiles_.clear();
    notes_.clear();
    currentFileName_.clear();
    const TDataWriterProperties& props = Properties();
    const auto* multi = Supports<IMultipleFileWritable>(&props);
    splitCount_ = multi && multi->GetUseMultipleFiles() && multi->GetRecordsPerFile() >= 1
                      ? multi->GetRecordsPerFile()
                      : 0;

    const TDataWriterFormats& formats = props.DataFormats();
    // Without a decimal separator 12.5 would read as 125.
    if (formats.DecimalSeparator.empty()) throw EDataWriterError("The decimal separator is not set.");
    formatSettings_ = localeSettings_;
    formatSettings_.DecimalSeparator = formats.DecimalSeparator;
    formatSettings_.ThousandSeparator = formats.DecimalThousandSeparator;
    datePattern_ = TPreparedDateTime(ProtectLiteralT(formats.DateFormat), formatSettings_);
    timePattern_ = TPreparedDateTime(ProtectLiteralT(formats.TimeFormat), formatSettings_);
    dateTimePattern_ = TPreparedDateTime(ProtectLiteralT(formats.DateTimeFormat), formatSettings_);
    CheckSettings();

    OpenNextFile(dataSet);
    BeginWrite(dataSet);
}

void TCoreDataWriter::ExportRecord(TDataSet& dataSet)
{
    if (recordCount_ != 0 && splitCount_ != 0 && recordCount_ % splitCount_ == 0) {
        CloseOutput();
        // A finished part is complete on its own.
        CommitStaged(false);
        OpenNextFile(dataSet);
    }
    WriteRecord(dataSet);
    ++recordCount_;
}

void TCoreDataWriter::CompleteExport()
{
    Commit();
    complete_ = true;
}

void TCoreDataWriter::CloseOutput()
{
    CloseFile();
    DeleteEmptyFile();
}

void TCoreDataWriter::EndExport()
{
    try {
        try {
            CloseOutput();
        } catch (...) {
            try {
                EndWrite();
            } catch (...) {
            }
            throw;
        }
        EndWrite();
    } catch (...) {
        complete_ = false;
        DropStaged(false);
        SpoilSharedFiles();
        throw;
    }
    if (complete_) {
        CommitStaged(false);
    } else {
        DropStaged(false);
        SpoilSharedFiles();
    }
}

void TCoreDataWriter::SpoilSharedFiles()
{
    // Only an export that wrote into a shared file spoils it.
    if (std::any_of(staged_.begin(), staged_.end(), [](const TStagedFile& f) { return f.Shared; }))
        sharedSpoiled_ = true;
}

void TCoreDataWriter::DeleteEmptyFile()
{
    const auto* file = Supports<IFileWritable>(&Properties());
    if (!file || recordCount_ != 0 || !file->GetDontCreateEmptyFiles() || fileExisted_) return;
    if (WritesFileInPlace()) {
        if (!currentFileName_.empty() && FileExists(currentFileName_)) DeleteFile(currentFileName_);
        return;
    }
    DropCurrentPart();
}

void TCoreDataWriter::DropCurrentPart()
{
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared) {
            ++it;
            continue;
        }
        DiscardUnnamedFile(it->File);
        if (!it->Remove) ReleasePendingName(it->FileName);
        if (it->Claimed && runFiles_) runFiles_->Release(it->FileName, runOwner_);
        it = staged_.erase(it);
    }
    ReleaseSpoolWhenUnused();
}

void TCoreDataWriter::OutputFileWritten(const std::string& workPath)
{
    const size_t keep = MaxOpenWorkFiles();
    for (size_t i = staged_.size(); i-- > 0;) {
        if (staged_[i].File.Path != workPath) continue;
        staged_[i].Written = true;
        // Only the last few written files stay open.
        if (i >= keep) {
            TStagedFile& older = staged_[i - keep];
            if (older.Written && older.File.Fd >= 0) SetAside(older);
        }
        return;
    }
}

void TCoreDataWriter::SetAside(TStagedFile& staged)
{
    struct stat st {};
    if (::fstat(staged.File.Fd, &st) != 0)
        throw EInOutError("Unable to read from \"" + staged.FileName + "\". " + SysErrorMessage(errno));
    // The spool has no name either, so nothing is left however the process ends.
    if (spool_.Fd < 0) {
        spool_ = CreateUnnamedFile(staged.FileName);
        spoolEnd_ = 0;
    }
    const auto length = static_cast<uint64_t>(st.st_size);
    CopyFileRange(staged.File.Fd, 0, spool_.Fd, spoolEnd_, length, staged.FileName);
    staged.SpoolOffset = static_cast<int64_t>(spoolEnd_);
    staged.SpoolLength = length;
    staged.Mode = st.st_mode & 07777;
    spoolEnd_ += length;
    DiscardUnnamedFile(staged.File);
}

void TCoreDataWriter::TakeBack(TStagedFile& staged)
{
    staged.File = CreateUnnamedFile(staged.FileName);
    CopyFileRange(spool_.Fd, static_cast<uint64_t>(staged.SpoolOffset), staged.File.Fd, 0, staged.SpoolLength,
                  staged.FileName);
    (void)::fchmod(staged.File.Fd, staged.Mode);
    // The spool gives the space back as its files leave it.
    (void)::fallocate(spool_.Fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, staged.SpoolOffset,
                      static_cast<off_t>(staged.SpoolLength));
    staged.SpoolOffset = -1;
}

void TCoreDataWriter::ReleaseSpoolWhenUnused()
{
    if (spool_.Fd < 0) return;
    if (std::any_of(staged_.begin(), staged_.end(), [](const TStagedFile& f) { return f.SpoolOffset >= 0; })) return;
    DiscardUnnamedFile(spool_);
    spoolEnd_ = 0;
}

void TCoreDataWriter::SetRunOutputFiles(TRunOutputFiles* files, int owner, std::string ownerName)
{
    runFiles_ = files;
    runOwner_ = owner;
    runOwnerName_ = std::move(ownerName);
}

std::string TCoreDataWriter::StageOutputFile(const std::string& fileName, bool replace, bool shared)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const std::string fullName = ExpandFileName(fileName);
    // Another writer is writing that name: as good as an existing file that
    // no one may replace.
    if (PendingNames().count(fullName))
        throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {fileName}));
    const bool exists = FileExists(fullName);
    const auto* file = Supports<IFileWritable>(&Properties());
    // A file this run wrote already is added to, never replaced, by a writer
    // that can add to one (several objects into one workbook).
    const bool earlier = runFiles_ && runFiles_->WasWritten(fullName);
    const bool appends = (!replace || earlier) && exists && file && file->CanAppendToExistingFile();
    bool claimed = false;
    if (runFiles_) claimed = runFiles_->Claim(fullName, runOwner_, runOwnerName_, !appends);
    try {
        if (exists && !replace && !appends)
            throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {fileName}));
        TStagedFile staged;
        staged.FileName = fullName;
        staged.Existed = exists;
        staged.Appends = appends;
        staged.Claimed = claimed;
        staged.Shared = shared;
        staged.File = CreateUnnamedFile(fullName);
        // A new shared file starts unspoiled.
        if (shared && std::none_of(staged_.begin(), staged_.end(), [](const TStagedFile& f) { return f.Shared; }))
            sharedSpoiled_ = false;
        try {
            if (appends) CopyFileInto(fullName, staged.File.Fd);
        } catch (...) {
            DiscardUnnamedFile(staged.File);
            throw;
        }
        staged_.push_back(std::move(staged));
        PendingNames().insert(fullName);
    } catch (...) {
        if (claimed) runFiles_->Release(fullName, runOwner_);
        throw;
    }
    return staged_.back().File.Path;
}

void TCoreDataWriter::StageRemoval(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const std::string fullName = ExpandFileName(fileName);
    TStagedFile staged;
    staged.FileName = fullName;
    staged.Existed = true;
    staged.Remove = true;
    if (runFiles_) staged.Claimed = runFiles_->Claim(fullName, runOwner_, runOwnerName_, true);
    staged_.push_back(std::move(staged));
}

void TCoreDataWriter::CommitStaged(bool shared)
{
    // Every file is tried; the first failure is reported after the others
    // were named or dropped. The name is given up only once the file has it.
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    std::exception_ptr failure;
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared != shared) {
            ++it;
            continue;
        }
        if (failure) {
            DiscardUnnamedFile(it->File);
            if (it->Claimed && runFiles_) runFiles_->Release(it->FileName, runOwner_);
            droppedFiles_.push_back({it->FileName, it->Existed});
        } else {
            try {
                if (!it->Remove) {
                    if (it->SpoolOffset >= 0) TakeBack(*it);
                    LinkUnnamedFile(it->File, it->FileName);
                    if (runFiles_) runFiles_->MarkWritten(it->FileName);
                } else if (!DeleteFile(it->FileName) && FileExists(it->FileName)) {
                    const std::string reason = SysErrorMessage(GetLastError());
                    throw EDataWriterError(FormatLocalizedString(
                        "sUnableDeleteFileFmt", "Unable to delete the file '%s'. %s", {it->FileName, reason}));
                }
            } catch (...) {
                failure = std::current_exception();
                if (it->Claimed && runFiles_) runFiles_->Release(it->FileName, runOwner_);
                droppedFiles_.push_back({it->FileName, it->Existed});
            }
        }
        if (!it->Remove) PendingNames().erase(it->FileName);
        it = staged_.erase(it);
    }
    ReleaseSpoolWhenUnused();
    if (failure) std::rethrow_exception(failure);
}

void TCoreDataWriter::DropStaged(bool shared)
{
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared != shared) {
            ++it;
            continue;
        }
        DiscardUnnamedFile(it->File);
        if (!it->Remove) ReleasePendingName(it->FileName);
        if (it->Claimed && runFiles_) runFiles_->Release(it->FileName, runOwner_);
        if (!it->Remove) droppedFiles_.push_back({it->FileName, it->Existed});
        it = staged_.erase(it);
    }
    ReleaseSpoolWhenUnused();
}

void TCoreDataWriter::CommitSharedFiles(bool complete)
{
    const bool spoiled = sharedSpoiled_;
    sharedSpoiled_ = false;
    if (complete && !spoiled)
        CommitStaged(true);
    else
        DropStaged(true);
}

void TCoreDataWriter::OpenNextFile(TDataSet& dataSet)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const TDataWriterProperties& props = Properties();
    const auto* file = Supports<IFileWritable>(&props);
    if (!file) return;
    std::string name = file->GetFileName();
    const auto* multi = Supports<IMultipleFileWritable>(&props);
    if (multi && multi->GetUseMultipleFiles() && multi->GetRecordsPerFile() > 0) {
        const std::string ext = ExtractFileExt(name);
        name.resize(name.size() - ext.size());
        AppendIntToStr(name, fileIndex_);
        name += ext;
    }
    if (WritesFileInPlace()) {
        // The writer's own format keeps the old content until the new one
        // commits, and adds to the file; replacing the whole file goes
        // through a shared work file. Only the run's claim and the refusal
        // are checked here.
        const std::string fullName = ExpandFileName(name);
        if (runFiles_) runFiles_->Claim(fullName, runOwner_, runOwnerName_, false);
        if (FileExists(name) && !file->CanAppendToExistingFile())
            throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {name}));
        ++fileIndex_;
        currentFileName_ = name;
        fileExisted_ = FileExists(name);
        OpenFile(name, dataSet);
        if (runFiles_) runFiles_->MarkWritten(fullName);
    } else {
        // A file shared by all objects is already held: written into, not again.
        const std::string fullName = ExpandFileName(name);
        auto held = std::find_if(staged_.begin(), staged_.end(),
                                 [&](const TStagedFile& f) { return f.Shared && f.FileName == fullName; });
        if (held == staged_.end()) {
            StageOutputFile(name, file->GetDropFileIsExist());
            held = staged_.end() - 1;
        }
        const std::string workPath = held->File.Path;
        ++fileIndex_;
        currentFileName_ = name;
        fileExisted_ = held->Appends || (held->Existed && !file->GetDropFileIsExist());
        OpenFile(workPath, dataSet);
    }
    if (OnFileCreated) OnFileCreated(*this, name);
}

// ---- Files of one run ----

bool TRunOutputFiles::Claim(const std::string& fileName, int owner, const std::string& ownerName, bool overwrites)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = claims_.find(fileName);
    if (it == claims_.end()) {
        claims_.emplace(fileName, Entry{owner, ownerName});
        return true;
    }
    if (it->second.Owner != owner && overwrites)
        throw EDataWriterError(Format("The file '%s' was written by '%s' earlier in this run and is not replaced.",
                                      {fileName, it->second.OwnerName}));
    return false;
}

void TRunOutputFiles::Release(const std::string& fileName, int owner)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = claims_.find(fileName);
    if (it != claims_.end() && it->second.Owner == owner) claims_.erase(it);
}

void TRunOutputFiles::MarkWritten(const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (std::find(written_.begin(), written_.end(), fileName) == written_.end()) written_.push_back(fileName);
}

bool TRunOutputFiles::WasWritten(const std::string& fileName) const
{
    std::lock_guard<std::mutex> lock(lock_);
    return std::find(written_.begin(), written_.end(), fileName) != written_.end();
}

std::vector<std::string> TRunOutputFiles::WrittenFiles() const
{
    std::vector<std::string> files;
    {
        std::lock_guard<std::mutex> lock(lock_);
        files = written_;
    }
    // Workers finish in any order; the list reads the same every time.
    std::sort(files.begin(), files.end());
    return files;
}

// ---- Writers by export type ----

namespace {

struct TWriterRegistry {
    std::mutex Lock;
    std::map<TExportTypeCode, TDataWriterClass> Classes;
};

TWriterRegistry& WriterRegistry()
{
    static TWriterRegistry registry;
    return registry;
}

const TDataWriterClass* FindWriterClass(TWriterRegistry& registry, TExportTypeCode code)
{
    auto it = registry.Classes.find(code);
    return it == registry.Classes.end() ? nullptr : &it->second;
}

}  // namespace

void RegisterDataWriter(TExportTypeCode code, TDataWriterClass writerClass)
{
    TWriterRegistry& registry = WriterRegistry();
    std::lock_guard<std::mutex> lock(registry.Lock);
    registry.Classes[code] = std::move(writerClass);
}

bool IsDataWriterRegistered(TExportTypeCode code)
{
    TWriterRegistry& registry = WriterRegistry();
    std::lock_guard<std::mutex> lock(registry.Lock);
    const TDataWriterClass* found = FindWriterClass(registry, code);
    return found && found->CreateWriter;
}

std::optional<TExportTypeTraits> RegisteredExportTypeTraits(TExportTypeCode code)
{
    TWriterRegistry& registry = WriterRegistry();
    std::lock_guard<std::mutex> lock(registry.Lock);
    const TDataWriterClass* found = FindWriterClass(registry, code);
    if (!found) return std::nullopt;
    return found->Traits;
}

std::unique_ptr<TCoreDataWriter> CreateDataWriter(TExportTypeCode code)
{
    TDataWriterClass writerClass;
    {
        TWriterRegistry& registry = WriterRegistry();
        std::lock_guard<std::mutex> lock(registry.Lock);
        const TDataWriterClass* found = FindWriterClass(registry, code);
        if (!found || !found->CreateWriter) return nullptr;
        writerClass = *found;
    }
    return writerClass.CreateWriter();
}

std::unique_ptr<TDataWriterProperties> CreateDataWriterProperties(TExportTypeCode code)
{
    TDataWriterClass writerClass;
    {
        TWriterRegistry& registry = WriterRegistry();
        std::lock_guard<std::mutex> lock(registry.Lock);
        const TDataWriterClass* found = FindWriterClass(registry, code);
        if (!found || !found->CreateProperties) return nullptr;
        writerClass = *found;
    }
    return writerClass.CreateProperties();
}
