/*
 * Turns the rows of a data set into output files and holds the writer settings that steer this.
 * BeginExport resets the run's state, prepares the number and date formats and opens the first
 * file; ExportRecord writes rows and moves on to a new numbered part when a split is set.
 * CompleteExport sets complete_, and EndExport reads it to decide between putting the staged files
 * in place and dropping them. fileIndex_, recordCount_ and staging_ carry the state between these
 * calls, so they must come in that order. A locked registry at the end maps export type codes to
 * the functions that create writers and settings.
 */
#include "engine/CoreDataWriter.h"

#include <algorithm>

#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/SysUtils.h"

#include <limits>
#include <map>

// Searches the registered pairs in order, so the first entry wins if an id was registered twice.
// An id that was not registered gives nullptr, which callers of Supports test for.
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

// The combined pattern is the locale's short date, one space and its long time. The Boolean and
// null texts are not taken from the locale.
TDataWriterFormats::TDataWriterFormats(const TFormatSettings& locale)
    : DecimalSeparator(locale.DecimalSeparator),
      DecimalThousandSeparator(locale.ThousandSeparator),
      DateFormat(locale.ShortDateFormat),
      TimeFormat(locale.LongTimeFormat),
      DateTimeFormat(locale.ShortDateFormat + " " + locale.LongTimeFormat),
      CurrencyString(locale.CurrencyString),
      CurrencyDecimalSeparator(locale.DecimalSeparator),
      CurrencyDigits(locale.CurrencyDecimals),
      CurrencyThousandSeparator(locale.ThousandSeparator)
{
}

// Changes the object passed in: both thousand separators are emptied and nulls get the text NULL,
// while the other values stay as they were.
void MakeDefaultDataFormats(TDataWriterFormats& fromLocale)
{
    fromLocale.DecimalThousandSeparator.clear();
    fromLocale.CurrencyThousandSeparator.clear();
    fromLocale.NullValue = "NULL";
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

// Copies field by field, so a new format setting needs a line here as well as in
// PublishProperties. A source of another class goes to the base version, which raises the
// conversion error.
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

// Works between settings of different writer classes: each group of values is copied only when
// both sides support the same capability, so a file name can pass from one output format to
// another. Groups that one side lacks are skipped without an error.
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

namespace {

// "T" stands for itself in writer patterns; the date formatting would read it
// as a time, so it travels as "^" and is put back afterwards.
std::string ProtectLiteralT(std::string_view pattern)
{
    std::string result(pattern);
    for (char& c : result) {
        // Only the capital letter is swapped: "yyyy-mm-ddThh:nn" becomes "yyyy-mm-dd^hh:nn". A
        // lowercase t still reaches the date formatting.
        if (c == 'T') c = '^';
    }
    return result;
}

// Starts at `from` so that text already in the buffer before the date keeps its own "^"
// characters.
void RestoreLiteralT(std::string& text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '^') text[i] = 'T';
    }
}

// These are the same four types that FieldToString writes through its quoting branch; the two
// lists must stay equal.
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

// Appends the number without leading zeros, working from the packed digits so that nothing passes
// through floating point. Digits 001250 with 2 places give "12.50", then "12.5" after trimming.
// `out` may already hold text, so each check looks only at the part from `start` on.
void AppendBcdText(std::string& out, const TBcd& bcd, const TFormatSettings& fs)
{
    const int precision = bcd.Precision;
    if (precision == 0 || precision > 64) throw EBcdOverflowException("BCD overflow");
    const int places = bcd.Places();
    // For a number without decimal places this is precision + 1, an index the loop never reaches,
    // so no separator is written and no zeros are trimmed.
    const int integerDigits = places > 0 ? precision - places : precision + 1;
    const size_t start = out.size();
    const std::string& separator = fs.DecimalSeparator;
    for (int k = 0; k < precision; ++k) {
        // The separator goes in before the first decimal digit. If only zeros came before it, or
        // there are no integer digits at all, a single 0 is put in front: digits 05 with 1 place
        // give "0.5".
        if ((integerDigits > 0 && k == integerDigits) || (k == 0 && precision == places)) {
            if (out.size() == start) out += '0';
            out += separator;
        }
        const int digit = bcd.Digit(k);
        // A zero is skipped only while nothing has been written; after the first digit or the
        // separator it counts and is kept.
        if (digit != 0 || out.size() > start) out += static_cast<char>('0' + digit);
    }
    // Takes a new view on each call, because the steps below change `out` and may move its buffer.
    auto text = [&] { return std::string_view(out).substr(start); };
    // Trims only when there are both integer and decimal digits. Without this condition the whole
    // number 100 would shrink to 1. The loop stops at the separator, so 100.00 becomes "100." here
    // and "100" in the next step.
    if (integerDigits > 0 && integerDigits < precision) {
        while (text().size() > 1 && text().back() == '0') out.pop_back();
    }
    if (!separator.empty() && text().ends_with(separator)) out.resize(out.size() - separator.size());
    // A whole number made of zeros has written no digit at all; it becomes "0" and returns before
    // a sign can be added.
    if (text().empty()) {
        out += '0';
        return;
    }
    // The sign goes in at `start`, not at the beginning of `out`, which may hold earlier text.
    if (bcd.IsNegative()) out.insert(start, 1, '-');
    // A negative zero such as -0.00 has been trimmed to "-0" by now and is written as a plain 0.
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

// Doubles each quote inside the text: a"b with the quote " gives "a""b". The quote may be longer
// than one byte. `text` must not point into `out`, since appending can move its buffer.
void AppendQuoted(std::string& out, std::string_view text, std::string_view quote)
{
    out += quote;
    size_t start = 0;
    // An empty quote would be found at the same place again and again and the loop would not end;
    // the text is then appended as it is.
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

// Returns 0 for "one file, no split": when the settings lack the capability, when the switch is
// off, or when the count is below 1. Callers compare with 0 alone and need not ask for the reason.
int32_t SplitRecordsPerFile(const TDataWriterProperties& props)
{
    const auto* multi = Supports<IMultipleFileWritable>(&props);
    return multi && multi->GetUseMultipleFiles() && multi->GetRecordsPerFile() >= 1 ? multi->GetRecordsPerFile()
                                                                                    : 0;
}

// The index goes directly between stem and extension: "out.csv" with index 0 gives "out0.csv".
std::string SplitPartFileName(std::string_view fileName, int index)
{
    const std::string ext = ExtractFileExt(fileName);
    std::string name(fileName.substr(0, fileName.size() - ext.size()));
    AppendIntToStr(name, index);
    return name + ext;
}

// The reverse of SplitPartFileName: lists each base name the given file could be a part of.
// "out12.csv" gives "out.csv" (part 12) and "out1.csv" (part 2). "out05.csv" gives just "out0.csv"
// (part 5), because 05 is not how an index is written. A stem that does not end in a digit gives
// an empty list.
std::vector<std::string> SplitBaseFileNames(std::string_view fileName)
{
    const std::string ext = ExtractFileExt(fileName);
    const std::string_view stem = fileName.substr(0, fileName.size() - ext.size());
    size_t digits = stem.size();
    while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
    std::vector<std::string> bases;
    // The index is written without leading zeros.
    for (size_t at = digits; at < stem.size(); ++at)
        if (stem[at] != '0' || at + 1 == stem.size()) bases.push_back(std::string(stem.substr(0, at)) + ext);
    return bases;
}

// Makes one path element from an object name: control characters are left out and both kinds of
// slash become "_", so the name cannot lead into another folder. "..\x" first becomes ".._x" and
// then "___x".
std::string ObjectNameToFileName(std::string_view objectName)
{
    std::string result;
    result.reserve(objectName.size());
    for (char c : objectName) {
        // Without the unsigned cast, the bytes of non-ASCII UTF-8 characters would be negative
        // where char is signed, and the test below would drop them.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        result += (c == '/' || c == '\\') ? '_' : c;
    }
    // No "." or "..", and no hidden file either.
    for (char& c : result) {
        // Only the leading dots are replaced; the first other character ends the loop, so "a.b"
        // keeps its dot.
        if (c != '.') break;
        c = '_';
    }
    // Reached when the name was empty or held nothing but control characters.
    if (result.empty()) result.push_back('_');
    return result;
}

// ---- TCoreDataWriter ----

TCoreDataWriter::TCoreDataWriter() : localeSettings_(TFormatSettings::FromUserLocale()) {}

TCoreDataWriter::~TCoreDataWriter() = default;

// Creates the settings on the first call and looks up textWritable_ in the same step. Code that
// reads textWritable_ must therefore have called Properties() before.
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

// The first call creates the settings even through a const reference, so it writes to the writer
// object.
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
    if (!IsQuotedTextType(field.DataType())) return false;
    // Called for its effect, not its result: it fills textWritable_, which is still null on a
    // writer whose settings nobody has asked for yet.
    Properties();
    const ITextWritable* text = textWritable_;
    if (!text || !text->GetQuoteText()) return false;
    // Follows FieldToString: a null memo is written as an empty quoted text, whereas a null in an
    // ordinary text column becomes the bare NullValue.
    return field.IsBlob() || !field.IsNull();
}

void TCoreDataWriter::AppendDateTime(std::string& out, const TPreparedDateTime& pattern, TDateTime value)
{
    // Marks where the date begins, so that only the new text has its "^" turned back into T.
    const size_t start = out.size();
    pattern.Append(out, value);
    RestoreLiteralT(out, start);
}

// Replaces `text` with the field's value in the writer's formats. The number settings and date
// patterns it uses are filled by BeginExport, so it belongs inside a run.
void TCoreDataWriter::FieldToString(const TField& field, std::string& text)
{
    text.clear();
    const TDataWriterProperties& props = Properties();
    const TDataWriterFormats& formats = props.DataFormats();
    // A sql_variant is written as a column of the type of its value.
    const TFieldType type = field.ValueType();
    // Ends here for nulls that are not blobs. Null blobs go on, since a memo gives an empty text
    // and for other blobs the ReadBlobs setting is asked first.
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
        // A value already held as text is viewed in place and not copied; other kinds are
        // converted first. `converted` lives outside the condition because `content` may point
        // into it.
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
        AppendFloatToStr(text, field.AsShownFloat(), formatSettings_);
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
    // Blobs other than memos. With ReadBlobs off the text stays empty, even for a null; with it
    // on, a null gives NullValue, while a blob that is empty but not null gives an empty text.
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

// Clears all that an earlier run left, so one writer can export repeatedly. The separator check
// and CheckSettings come before OpenNextFile, so settings they refuse stop the run while no output
// file is open yet.
void TCoreDataWriter::BeginExport(TDataSet& dataSet)
{
    fileIndex_ = 0;
    recordCount_ = 0;
    fileExisted_ = false;
    complete_ = false;
    staging_.BeginExport();
    notes_.clear();
    log_.clear();
    replaced_.Clear();
    nearest_.Clear();
    currentFileName_.clear();
    const TDataWriterProperties& props = Properties();
    splitCount_ = SplitRecordsPerFile(props);

    const TDataWriterFormats& formats = props.DataFormats();
    // Without a decimal separator 12.5 would read as 125.
    if (formats.DecimalSeparator.empty()) throw EDataWriterError("The decimal separator is not set.");
    // Starts from the locale and overrides the two separators. This must come before the patterns
    // below, which are prepared with these settings.
    formatSettings_ = localeSettings_;
    formatSettings_.DecimalSeparator = formats.DecimalSeparator;
    formatSettings_.ThousandSeparator = formats.DecimalThousandSeparator;
    datePattern_ = TPreparedDateTime(ProtectLiteralT(formats.DateFormat), formatSettings_);
    timePattern_ = TPreparedDateTime(ProtectLiteralT(formats.TimeFormat), formatSettings_);
    dateTimePattern_ = TPreparedDateTime(ProtectLiteralT(formats.DateTimeFormat), formatSettings_);
    CheckSettings();

    // Parts that replace earlier ones, or that never add to a file, are
    // switched in together; a writer that adds to existing files (a sheet
    // to each part's workbook) names each part as it is finished.
    const auto* file = Supports<IFileWritable>(&props);
    // When this is false, ExportRecord commits each finished part by itself; when true, the parts
    // wait for the commit in EndExport.
    partsInSet_ = splitCount_ != 0 && file && !WritesFileInPlace() &&
                  (file->GetDropFileIsExist() || !file->CanAppendToExistingFile());
    // The folder comes from the expanded name, so a relative file name works too. The set has to
    // begin before OpenNextFile stages the first part.
    if (partsInSet_) staging_.BeginFolderSet(ExtractFilePath(ExpandFileName(file->GetFileName())));
    OpenNextFile(dataSet);
    BeginWrite(dataSet);
}

void TCoreDataWriter::ExportRecord(TDataSet& dataSet)
{
    // The split is made before a row, not after one, so no empty part trails the export. With 100
    // rows per file, 200 rows give parts 0 and 1; part 2 is opened only when row 201 arrives. The
    // test for 0 keeps the first row in the file that BeginExport opened.
    if (recordCount_ != 0 && splitCount_ != 0 && recordCount_ % splitCount_ == 0) {
        CloseOutput();
        // A finished part outside a set is complete on its own.
        if (!partsInSet_) staging_.Commit(false);
        OpenNextFile(dataSet);
    }
    WriteRecord(dataSet);
    // Counts rows over the whole run, not per part. During WriteRecord it is still the 0-based
    // number of the current row, and a row that fails is not counted.
    ++recordCount_;
}

// Adds to the counter at the field's index, growing the list as needed. Columns in between get an
// empty name and a count of 0, which Columns() passes over. The index must not be negative, since
// the cast would turn it into a huge position.
void TColumnTally::Add(const TField& field, size_t count)
{
    if (count == 0) return;
    const auto column = static_cast<size_t>(field.Index());
    if (columns_.size() <= column) columns_.resize(column + 1);
    if (columns_[column].first.empty()) columns_[column].first = field.FieldName();
    columns_[column].second += static_cast<int64_t>(count);
}

int64_t TColumnTally::Total() const
{
    int64_t total = 0;
    for (const auto& column : columns_) total += column.second;
    return total;
}

// Lists the affected columns in field order, separated by commas, for use inside a note.
std::string TColumnTally::Columns() const
{
    std::string columns;
    for (const auto& [name, count] : columns_) {
        if (count == 0) continue;
        if (!columns.empty()) columns += ", ";
        columns += FormatLocalizedString("sXmlReplacedInColumn", "%d in column \"%s\"", {count, name});
    }
    return columns;
}

// The tally is cleared only in BeginExport, so one note covers the rows of all parts together. A
// total of 0 adds no note.
void TCoreDataWriter::NoteReplacedCharacters()
{
    const int64_t total = replaced_.Total();
    if (total == 0) return;
    AddNote(FormatLocalizedString("sXmlReplacedCharacters",
                                  "%d character(s) that XML cannot hold were written as U+FFFD: %s.",
                                  {total, replaced_.Columns()}));
}

void TCoreDataWriter::NoteRoundedValues()
{
    const int64_t total = nearest_.Total();
    if (total == 0) return;
    AddNote(FormatLocalizedString(
        "sRoundedNumbers",
        "%d value(s) with more digits than a spreadsheet number holds (15 to 17) were written as the nearest "
        "number it holds: %s.",
        {total, nearest_.Columns()}));
}

// complete_ is set after Commit and the notes. If Commit throws, it stays false and EndExport
// drops the output.
void TCoreDataWriter::CompleteExport()
{
    Commit();
    NoteReplacedCharacters();
    NoteRoundedValues();
    complete_ = true;
    // A file written in place holds the export once it is complete.
    if (WritesFileInPlace() && !currentFileName_.empty())
        staging_.MarkWrittenInPlace(ExpandFileName(currentFileName_));
}

// The file is closed first, because the second step may delete it. Runs between parts as well as
// at the end of the export.
void TCoreDataWriter::CloseOutput()
{
    CloseFile();
    DeleteEmptyFile();
}

// Has three outcomes. If closing or EndWrite fails, the output is dropped and the first error
// passes on. If the run was stopped or failed earlier, complete_ is false and the output is
// dropped without an error. Otherwise leftover parts are dealt with and the staged files are
// committed.
void TCoreDataWriter::EndExport()
{
    // What putting right a killed export's files found goes with this one.
    struct TTakeNotes {
        TCoreDataWriter& writer;
        // Runs on each way out, by return or by exception, and after the last staging step, so
        // messages from a commit or a drop are collected too.
        ~TTakeNotes()
        {
            for (std::string& note : writer.staging_.TakeNotes()) writer.notes_.push_back(std::move(note));
            for (std::string& line : writer.staging_.TakeLog()) writer.log_.push_back(std::move(line));
        }
    } takeNotes{*this};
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
        // A run that had completed is no longer complete if its file cannot be closed properly.
        complete_ = false;
        DropUnfinished();
        throw;
    }
    if (!complete_) {
        DropUnfinished();
        return;
    }
    std::vector<std::string> removedParts;
    try {
        // The removals have to be staged before the commit, so that old parts go in the same step
        // that brings in the new ones. A failed commit then leads to DropUnfinished.
        removedParts = SettleEarlierParts();
        staging_.Commit(false);
    } catch (...) {
        DropUnfinished();
        throw;
    }
    // The note says the parts were removed, so it waits until the commit has succeeded.
    NoteEarlierParts(removedParts, true);
    staging_.SharedPartComplete();
}

// Finds parts left by an earlier, longer export. fileIndex_ is one past this run's last part: if
// this run wrote parts 0 to 2 and parts 3, 4 and 7 exist, it finds 3 and 4 and leaves 7. Returns
// only the parts staged for removal; the result is empty when there are none or when they stay.
std::vector<std::string> TCoreDataWriter::SettleEarlierParts()
{
    const auto* file = Supports<IFileWritable>(&Properties());
    if (splitCount_ == 0 || !file) return {};
    // The parts of one export are numbered without a gap: the first free
    // number ends them, so a file that only looks like a part stays.
    std::vector<std::string> parts;
    // The upper limit keeps the index from overflowing.
    for (int index = fileIndex_; index < std::numeric_limits<int>::max(); ++index) {
        std::string name = PartFileName(index);
        if (!FileExists(name)) break;
        parts.push_back(std::move(name));
    }
    // Unless the settings allow existing files to be dropped, the old parts stay and are only
    // named in a note.
    if (parts.empty() || !file->GetDropFileIsExist()) {
        NoteEarlierParts(parts, false);
        return {};
    }
    for (const std::string& part : parts) staging_.StageRemoval(part);
    return parts;
}

// The parts come in rising order, so the first and last names describe the whole range. An empty
// list adds nothing, which lets callers pass their result on unchecked.
void TCoreDataWriter::NoteEarlierParts(const std::vector<std::string>& parts, bool removed)
{
    if (parts.empty()) return;
    if (parts.size() == 1)
        AddNote(removed ? FormatLocalizedString("sEarlierPartRemoved",
                                                "The part '%s' of an earlier export was removed with it.",
                                                {parts.front()})
                        : FormatLocalizedString("sEarlierPartRemains",
                                                "The part '%s' of an earlier export remains in the folder.",
                                                {parts.front()}));
    else
        AddNote(removed ? FormatLocalizedString("sEarlierPartsRemoved",
                                                "%d parts of an earlier export, '%s' to '%s', were removed with it.",
                                                {static_cast<int>(parts.size()), parts.front(), parts.back()})
                        : FormatLocalizedString("sEarlierPartsRemain",
                                                "%d parts of an earlier export, '%s' to '%s', remain in the folder.",
                                                {static_cast<int>(parts.size()), parts.front(), parts.back()}));
}

// Discards what is staged, then deals with files shared with other exports: this export's portion
// is taken out of them, or, if that fails or throws, they are marked as spoiled. Such an exception
// is swallowed, since the caller may already be passing on the error that matters.
void TCoreDataWriter::DropUnfinished()
{
    staging_.Drop(false);
    // Without an output file opened, nothing of this export is in them.
    bool taken = fileIndex_ == 0;
    if (!taken) {
        try {
            taken = DropPartFromSharedFiles();
        } catch (...) {
        }
    }
    if (!taken) staging_.SpoilShared();
}

// Applies only to a run without rows: recordCount_ spans the whole run, and later parts are opened
// only when a row is waiting. fileExisted_ protects a file that held content before. A file
// written in place is deleted from disk; otherwise just the staged part is dropped.
void TCoreDataWriter::DeleteEmptyFile()
{
    const auto* file = Supports<IFileWritable>(&Properties());
    if (!file || recordCount_ != 0 || !file->GetDontCreateEmptyFiles() || fileExisted_) return;
    if (WritesFileInPlace()) {
        if (!currentFileName_.empty() && FileExists(currentFileName_)) DeleteFile(currentFileName_);
        return;
    }
    staging_.DropPart();
}

// The lock is held from the check for an existing file until the new one is open and OnFileCreated
// has returned. The mutex is recursive, so the same thread may take it again during those calls.
// Settings without a file name open nothing, and fileIndex_ then stays 0.
void TCoreDataWriter::OpenNextFile(TDataSet& dataSet)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const TDataWriterProperties& props = Properties();
    const auto* file = Supports<IFileWritable>(&props);
    if (!file) return;
    const std::string name = PartFileName(fileIndex_);
    if (WritesFileInPlace()) {
        // The writer's own format keeps the old content until the new one
        // commits, and adds to the file; replacing the whole file goes
        // through a shared work file. Only the run's claim and the refusal
        // are checked here.
        const std::string fullName = ExpandFileName(name);
        // Holds a value when a file already stood under that name; fileExisted_ is taken from it
        // below.
        inPlaceFile_ = staging_.ClaimInPlace(fullName);
        if (inPlaceFile_ && !file->CanAppendToExistingFile())
            throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {name}));
        // Raised after a possible refusal but before OpenFile. A refused first file leaves the
        // index at 0, so DropUnfinished leaves shared files alone; a file whose opening fails does
        // count as begun.
        ++fileIndex_;
        currentFileName_ = name;
        fileExisted_ = inPlaceFile_.has_value();
        OpenFile(name, dataSet);
    } else {
        // A file shared by all objects is already held: written into, not again.
        const TOutputStaging::TWorkFile work =
            staging_.SharedOrStage(name, file->GetDropFileIsExist(), file->CanAppendToExistingFile());
        ++fileIndex_;
        currentFileName_ = name;
        // An existing file that is being replaced counts as new, so its empty work file may be
        // dropped. One that is added to counts as existing and is kept.
        fileExisted_ = work.Appends || (work.Existed && !file->GetDropFileIsExist());
        // The writer writes to the work file, while currentFileName_ keeps the name the user
        // chose, for messages and for the event.
        OpenFile(work.Path, dataSet);
    }
    if (OnFileCreated) OnFileCreated(*this, name);
}

// The settings must support IFileWritable; both callers check this first. The split setting is
// read again on each call, while splitCount_ is fixed at the start, so the settings must not
// change during a run.
std::string TCoreDataWriter::PartFileName(int index) const
{
    const TDataWriterProperties& props = Properties();
    const std::string name = Supports<IFileWritable>(&props)->GetFileName();
    return SplitRecordsPerFile(props) > 0 ? SplitPartFileName(name, index) : name;
}

// Returns the path to write to, which need not be `fileName`. Adding to an existing file is
// allowed only if the settings have the file capability and permit it.
std::string TCoreDataWriter::StageOutputFile(const std::string& fileName, bool replace, bool shared)
{
    const auto* file = Supports<IFileWritable>(&Properties());
    return staging_.Stage(fileName, replace, shared, file && file->CanAppendToExistingFile()).Path;
}

// ---- Writers by export type ----

namespace {

// Lock guards Classes; each function below takes it before touching the map.
struct TWriterRegistry {
    std::mutex Lock;
    std::map<TExportTypeCode, TDataWriterClass> Classes;
};

// Built on first use, so writers can register from static initializers in any order.
TWriterRegistry& WriterRegistry()
{
    static TWriterRegistry registry;
    return registry;
}

// The caller must hold the registry's lock while using the result, since a new registration
// overwrites the entry it points to.
const TDataWriterClass* FindWriterClass(TWriterRegistry& registry, TExportTypeCode code)
{
    auto it = registry.Classes.find(code);
    return it == registry.Classes.end() ? nullptr : &it->second;
}

}  // namespace

// Registering a code again replaces its earlier entry.
void RegisterDataWriter(TExportTypeCode code, TDataWriterClass writerClass)
{
    TWriterRegistry& registry = WriterRegistry();
    std::lock_guard<std::mutex> lock(registry.Lock);
    registry.Classes[code] = std::move(writerClass);
}

// True only if a writer can be created: an entry without a CreateWriter function counts as not
// registered, although its traits can still be asked for.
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

// Copies the entry under the lock and creates the writer after releasing it. The mutex is not
// recursive, so a writer whose construction used the registry would otherwise block itself. An
// unknown code, or one without CreateWriter, gives nullptr.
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

// Works like CreateDataWriter but depends on CreateProperties alone, so a code may have a writer
// and still give nullptr here.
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
