/*
 * Writes an exported data set as a fixed-width text table, either directly or by way of one
 * temporary stream per column. OpenFile copies the settings and prepares the streams, WriteRecord
 * takes one row at a time, and CloseFile finishes the output. With user-defined widths a row goes
 * straight to the output stream; with automatic widths StoreValue appends each value to its
 * column's stream and nothing reaches the output until CloseFile calls Merge. Both paths share one
 * value buffer and the tallies of changed values, which BeginWrite clears and Commit turns into
 * notes.
 */
#include "engine/TextFileDataWriter.h"

#include <algorithm>
#include <limits>

#include "platform/sys/AppServices.h"
#include "platform/sys/QuickFileStream.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

namespace {

constexpr size_t kOutputBufferSize = 10000000;
constexpr size_t kColumnBufferSize = 2000000;
// All column buffers together stay below this, so a table of many columns
// does not take gigabytes of buffers; each still gets a useful block.
constexpr size_t kColumnBuffersBudget = 32u << 20;
// Wins over the budget when there are very many columns: from 512 columns on, each buffer has this
// size.
constexpr size_t kMinColumnBufferSize = 64u << 10;

// A ready block of blanks, so that WriteBlanks can pad in chunks instead of byte by byte.
constexpr char kBlanks[] =
    "                                                                "
    "                                                                ";

// A line break or other control character would break the line structure
// of the table; it is written as a blank. Returns whether the text had one.
bool BlankControlCharacters(std::string& text)
{
    bool blanked = false;
    for (char& c : text) {
        // Testing single bytes is enough in UTF-8: every byte of a multi-byte character is 0x80 or
        // above, so none is hit here. One byte replaces one byte, so a CR LF pair becomes two
        // blanks and the length stays the same.
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
            blanked = true;
        }
    }
    return blanked;
}

// Code points, without decoding when the text is ASCII (most values).
size_t CodePoints(std::string_view text)
{
    // The first byte outside ASCII hands the whole text to the decoder; up to there one byte is
    // one character.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return Utf8Length(text);
    return text.size();
}

}  // namespace

// ---- Layout ----

void TTextExportedField::PublishProperties(TPublishedProperties& p)
{
    TCollectionItem::PublishProperties(p);
    p.String("FieldName", FieldName);
    p.Integer("TextStart", TextStart);
    p.Integer("TextWidth", TextWidth);
}

void TTextExportedField::Assign(const TPersistent& source)
{
    if (const auto* other = dynamic_cast<const TTextExportedField*>(&source)) {
        FieldName = other->FieldName;
        TextStart = other->TextStart;
        TextWidth = other->TextWidth;
        // A source of the same type is fully copied here; any other type is left to the base
        // class.
        return;
    }
    TCollectionItem::Assign(source);
}

TTextExportedField* TTextExportedFields::Find(std::string_view fieldName) const
{
    // A linear search, so of two items with the same name the later one is never used.
    for (int i = 0; i < Count(); ++i) {
        TTextExportedField* item = GetItem(i);
        if (item->FieldName == fieldName) return item;
    }
    return nullptr;
}

// ---- Settings ----

TTextFileWriterProperties::TTextFileWriterProperties()
{
    Implements<IMultipleFileWritable>(&multipleFileProp_);
    Implements<IFileWritable>(&fileProp_);
    Implements<ITextWritable>(&textProp_);
}

void TTextFileWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Object("DataFormats", &DataFormats());
    p.Object("TextProp", &textProp_);
    p.Integer("ColumnSpacing", ColumnSpacing);
    p.String("RowDelimiter", RowDelimiter);
    p.Boolean("UserDefinedWidth", UserDefinedWidth);
    p.Object("ExportedFields", &exportedFields_);
}

void TTextFileWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* other = dynamic_cast<const TTextFileWriterProperties*>(&source)) {
        ColumnSpacing = other->ColumnSpacing;
        RowDelimiter = other->RowDelimiter;
        UserDefinedWidth = other->UserDefinedWidth;
        exportedFields_.Assign(other->exportedFields_);
    }
    // Runs for every source, so settings of another writer still pass on what the base class can
    // copy.
    TDataWriterProperties::Assign(source);
}

void TTextFileWriterProperties::TakeObjectValues(const TExportObjectContext& context)
{
    const TExportedObjectInfo& object = context.Object;
    UserDefinedWidth = object.TextAllowUserDefinedWidths;
    // Cleared before the early return, so no layout of an earlier object remains when the widths
    // are automatic.
    ExportedFields().Clear();
    if (!UserDefinedWidth) return;
    // Every field of the object, exported or not, in the object's order.
    for (int i = 0; i < object.Fields().Count(); ++i) {
        const TExportFieldItem& source = *object.Fields().GetItem(i);
        TTextExportedField& field = *ExportedFields().Add();
        field.FieldName = source.FieldName;
        field.TextStart = source.TextStart;
        field.TextWidth = source.TextWidth;
    }
}

// ---- Writer ----

struct TTextFileDataWriter::Column {
    std::string fileName;
    std::unique_ptr<TQuickFileStream> stream;
    int64_t width = 0;     // code points
    // Becomes part of width only once WriteRecord has stored the whole row.
    int64_t pendingWidth = 0;  // of the value of the row being stored
    int64_t maxBytes = 0;  // the longest record, for the read buffer
};

TTextFileDataWriter::TTextFileDataWriter() = default;

TTextFileDataWriter::~TTextFileDataWriter()
{
    // An export that never reached CloseFile leaves no temporary files.
    DropColumns();
}

std::unique_ptr<TDataWriterProperties> TTextFileDataWriter::CreateProperties()
{
    return std::make_unique<TTextFileWriterProperties>();
}

void TTextFileDataWriter::CheckSettings()
{
    // An empty delimiter would run all rows together, and a negative spacing would take blanks
    // away from the padding that lines the columns up.
    const TTextFileWriterProperties& props = TextProperties();
    if (props.RowDelimiter.empty()) throw EDataWriterError("The row delimiter is empty.");
    if (props.ColumnSpacing < 0) throw EDataWriterError("The column spacing must not be negative.");
}

void TTextFileDataWriter::Write(std::string_view piece)
{
    if (!piece.empty()) stream_->Write(piece.data(), static_cast<int64_t>(piece.size()));
}

void TTextFileDataWriter::WriteBlanks(int64_t count)
{
    // Less one for the terminating null of the literal, which must not reach the file.
    constexpr int64_t chunk = sizeof(kBlanks) - 1;
    // A count of zero or less writes nothing.
    while (count > 0) {
        const int64_t n = std::min(count, chunk);
        stream_->Write(kBlanks, n);
        count -= n;
    }
}

void TTextFileDataWriter::OpenFile(const std::string& fileName, TDataSet& dataSet)
{
    const TTextFileWriterProperties& props = TextProperties();
    // Copied so that the rows and the merge of this file work with the values it was opened with,
    // whatever happens to the properties later.
    userDefined_ = props.UserDefinedWidth;
    columnSpacing_ = props.ColumnSpacing;
    rowDelimiter_ = props.RowDelimiter;
    fixedWidths_.clear();
    closedWidths_.clear();
    DropColumns();
    storedRows_ = 0;

    const int count = dataSet.FieldCount();
    if (userDefined_) {
        // The layout is checked before the output file is created.
        for (int i = 0; i < count; ++i) {
            const std::string& name = dataSet.Fields(i).FieldName();
            const TTextExportedField* item = props.ExportedFields().Find(name);
            if (!item)
                throw ETextFileDataWriter(FormatLocalizedString(
                    "sFieldNotFoundInList", "Unable to find field '%s' in exported fields list!", {name}));
            // One width per data-set field, in field order, since WriteFixedRow looks them up by
            // field index. A negative width counts as 0, which leaves the column out of the row.
            fixedWidths_.push_back(std::max<int32_t>(item->TextWidth, 0));
        }
        stream_ = std::make_unique<TQuickFileStream>(fileName, kOutputBufferSize, fmCreate);
        if (props.TextProp().WriteCaptions) WriteFixedRow(dataSet, true);
        return;
    }

    stream_ = std::make_unique<TQuickFileStream>(fileName, kOutputBufferSize, fmCreate);
    // The budget is shared out evenly within the two limits. For 100 columns, 33554432 / 100 gives
    // 335544 bytes each; for 10 columns the share of 3355443 is lowered to 2000000.
    const size_t bufferSize =
        count > 0 ? std::clamp(kColumnBuffersBudget / static_cast<size_t>(count), kMinColumnBufferSize, kColumnBufferSize)
                  : kColumnBufferSize;
    try {
        for (int i = 0; i < count; ++i) {
            auto column = std::make_unique<Column>();
            column->fileName = CreateTempFileName("exp", ".tmp");
            // The column joins the list before its stream is opened, so that if opening throws,
            // DropColumns still finds the file name and deletes the file.
            columns_.push_back(std::move(column));
            columns_.back()->stream = std::make_unique<TQuickFileStream>(columns_.back()->fileName, bufferSize, fmCreate);
            // Nameless from here on: the system frees it however the process ends.
            DeleteFile(columns_.back()->fileName);
            // An empty name tells DropColumns that there is no file left to delete.
            columns_.back()->fileName.clear();
        }
        if (props.TextProp().WriteCaptions) {
            for (int i = 0; i < count; ++i) {
                value_ = dataSet.Fields(i).FieldName();
                BlankControlCharacters(value_);
                StoreValue(*columns_[static_cast<size_t>(i)], value_);
                // The caption sets the starting width, so a column is never narrower than its
                // heading.
                columns_[static_cast<size_t>(i)]->width = columns_[static_cast<size_t>(i)]->pendingWidth;
            }
            // The captions are an ordinary first record of every column, and Merge must count them
            // as a row.
            storedRows_ = 1;
        }
    } catch (...) {
        DropColumns();
        throw;
    }
}

void TTextFileDataWriter::StoreValue(Column& column, std::string_view text)
{
    // Merge reads the length back as a signed 32-bit number and takes a negative one for a broken
    // file, so longer values are refused here.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ETextFileDataWriter("A value is too long for a fixed-width column.");
    const auto length = static_cast<uint32_t>(text.size());
    // Lowest byte first, put together by shifts so that the byte order of the machine does not
    // matter. A length of 300 is stored as 44, 1, 0, 0.
    const unsigned char header[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 24)};
    column.stream->Write(header, 4);
    if (length > 0) column.stream->Write(text.data(), length);
    column.pendingWidth = static_cast<int64_t>(CodePoints(text));
    // Counted in bytes, unlike the width: Merge sizes its read buffer by it and rejects any record
    // that claims to be longer.
    column.maxBytes = std::max<int64_t>(column.maxBytes, length);
}

// Writes one complete row, captions or values, at the widths OpenFile collected. Captions are
// blanked and cut like values but are not counted in the tallies, which report on data only.
void TTextFileDataWriter::WriteFixedRow(TDataSet& dataSet, bool captions)
{
    const int count = dataSet.FieldCount();
    for (int i = 0; i < count; ++i) {
        const TField& field = dataSet.Fields(i);
        if (captions) {
            value_ = field.FieldName();
            BlankControlCharacters(value_);
        } else {
            FieldToString(field, value_);
            if (BlankControlCharacters(value_)) blanked_.Add(field, 1);
        }
        const auto width = static_cast<size_t>(fixedWidths_[static_cast<size_t>(i)]);
        // Cut at a character boundary, then pad by characters.
        const size_t bytes = Utf8Offset(value_, width);
        if (!captions && bytes < value_.size()) cut_.Add(field, 1);
        const std::string_view text(value_.data(), bytes);
        Write(text);
        WriteBlanks(static_cast<int64_t>(width) - static_cast<int64_t>(CodePoints(text)));
    }
    Write(rowDelimiter_);
}

void TTextFileDataWriter::WriteRecord(TDataSet& dataSet)
{
    if (userDefined_) {
        WriteFixedRow(dataSet, false);
        return;
    }
    const int count = dataSet.FieldCount();
    for (int i = 0; i < count; ++i) {
        const TField& field = dataSet.Fields(i);
        FieldToString(field, value_);
        if (BlankControlCharacters(value_)) blanked_.Add(field, 1);
        StoreValue(*columns_[static_cast<size_t>(i)], value_);
    }
    // Counted only when complete: a row that failed half-way is left out of
    // the merge and of the widths.
    for (auto& column : columns_) column->width = std::max(column->width, column->pendingWidth);
    ++storedRows_;
}

void TTextFileDataWriter::BeginWrite(TDataSet&)
{
    // Cleared here and not in OpenFile, so the counts run on over all files opened between
    // BeginWrite and Commit.
    blanked_.Clear();
    cut_.Clear();
}

void TTextFileDataWriter::Commit()
{
    if (const int64_t total = blanked_.Total())
        AddNote(FormatLocalizedString("sTextBlankedValues",
                                      "%d value(s) held line breaks or other control characters, which a fixed-width "
                                      "row cannot hold; they were written as blanks: %s.",
                                      {total, blanked_.Columns()}));
    if (const int64_t total = cut_.Total())
        AddNote(FormatLocalizedString("sTextCutValues",
                                      "%d value(s) longer than the width set for their column were cut to it: %s.",
                                      {total, cut_.Columns()}));
}

std::vector<int64_t> TTextFileDataWriter::ColumnWidths() const
{
    // Without column streams, as after CloseFile, the widths saved at closing are returned; they
    // are empty when the file had user-defined widths.
    if (columns_.empty()) return closedWidths_;
    std::vector<int64_t> widths;
    for (const auto& column : columns_) widths.push_back(column->width);
    return widths;
}

// Reads all column streams in step, one record from each per row, and writes the padded table.
// Needs at least one column, which CloseFile checks, and final widths, so no row may be stored
// afterwards.
void TTextFileDataWriter::Merge()
{
    std::vector<std::string> buffers(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        // Records still in the write buffer must be in the file before it is read from the start.
        columns_[c]->stream->Flush();
        columns_[c]->stream->Seek(0, soBeginning);
        // Sized once for the longest record of the column, so the loop below reads every value
        // without allocating.
        buffers[c].resize(static_cast<size_t>(columns_[c]->maxBytes));
    }
    const auto readExactly = [](TQuickFileStream& stream, void* buffer, int64_t count) {
        if (stream.Read(buffer, count) != count)
            throw ETextFileDataWriter(
                GetLocalizedString("sUnableReadTempFile", "Unable to read from temporaty file."));
    };
    const size_t last = columns_.size() - 1;
    for (int64_t row = 0; row < storedRows_; ++row) {
        for (size_t c = 0; c < columns_.size(); ++c) {
            Column& column = *columns_[c];
            unsigned char header[4];
            readExactly(*column.stream, header, 4);
            const auto length = static_cast<int32_t>(static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
                                                     (static_cast<uint32_t>(header[2]) << 16) |
                                                     (static_cast<uint32_t>(header[3]) << 24));
            if (length < 0 || length > column.maxBytes)
                throw ETextFileDataWriter(GetLocalizedString("sTempFileBroken", "Temporaty file is broken."));
            std::string& buffer = buffers[c];
            if (length > 0) readExactly(*column.stream, buffer.data(), length);
            const std::string_view text(buffer.data(), static_cast<size_t>(length));
            Write(text);
            // The last column gets no padding, so rows do not end in blanks. Elsewhere, a value of
            // 2 characters in a column 5 wide with a spacing of 1 is followed by 1 + 5 - 2 = 4
            // blanks.
            if (c != last)
                WriteBlanks(columnSpacing_ + column.width - static_cast<int64_t>(CodePoints(text)));
        }
        // Stands between rows only: the merged table does not end with a delimiter, whereas
        // WriteFixedRow puts one after every row.
        if (row + 1 < storedRows_) Write(rowDelimiter_);
    }
}

void TTextFileDataWriter::DropColumns()
{
    for (auto& column : columns_) {
        // The stream is closed before its file is deleted by name.
        column->stream.reset();
        if (!column->fileName.empty()) DeleteFile(column->fileName);
    }
    columns_.clear();
}

void TTextFileDataWriter::CloseFile()
{
    // Makes a second call, or one without an open file, do nothing.
    if (!stream_) return;
    try {
        // Must come before DropColumns, which discards the widths along with the columns.
        closedWidths_ = ColumnWidths();
        if (!userDefined_ && !columns_.empty()) Merge();
    } catch (...) {
        DropColumns();
        stream_.reset();
        throw;
    }
    DropColumns();
    fixedWidths_.clear();
    // The stream goes even when its last bytes cannot be written.
    std::unique_ptr<TQuickFileStream> stream = std::move(stream_);
    stream->Close();
}

void RegisterTextFileDataWriter()
{
    RegisterDataWriter<TTextFileDataWriter, TTextFileWriterProperties>(TExportTypeCode::Text);
}
