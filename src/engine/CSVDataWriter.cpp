/*
 * Turns the rows of a dataset into delimited text, one stream write per row. OpenFile copies the
 * settings out of the properties and marks the bytes that force quoting in a table; WriteRecord
 * works from these copies, so OpenFile must come first and a later change of the properties does
 * not touch the open file. Each value is formatted, tested against the table and gathered in row_,
 * which WriteRow passes on and empties. CheckSettings holds the rules that the quoting relies on.
 */
#include "engine/CSVDataWriter.h"

#include "platform/sys/QuickFileStream.h"
#include "platform/sys/Utf8.h"

namespace {

constexpr size_t kStreamBufferSize = 1048576;

}  // namespace

TCSVWriterProperties::TCSVWriterProperties()
{
    textProp_.QuoteText = true;
    Implements<IMultipleFileWritable>(&multipleFileProp_);
    Implements<IFileWritable>(&fileProp_);
    Implements<ITextWritable>(&textProp_);
}

void TCSVWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Object("DataFormats", &DataFormats());
    p.Object("TextProp", &textProp_);
    p.String("ColumnDelimiter", ColumnDelimiter);
    p.String("RowDelimiter", RowDelimiter);
}

void TCSVWriterProperties::Assign(const TPersistent& source)
{
    // Settings of another kind have no delimiters to give, so this object keeps its own and only
    // the common copy runs.
    if (const auto* other = dynamic_cast<const TCSVWriterProperties*>(&source)) {
        ColumnDelimiter = other->ColumnDelimiter;
        RowDelimiter = other->RowDelimiter;
    }
    TDataWriterProperties::Assign(source);
}

TCSVDataWriter::TCSVDataWriter() = default;

TCSVDataWriter::~TCSVDataWriter() = default;

std::unique_ptr<TDataWriterProperties> TCSVDataWriter::CreateProperties()
{
    return std::make_unique<TCSVWriterProperties>();
}

void TCSVDataWriter::CheckSettings()
{
    const TCSVWriterProperties& props = CSVProperties();
    if (props.ColumnDelimiter.empty()) throw EDataWriterError("The column delimiter is empty.");
    if (props.RowDelimiter.empty()) throw EDataWriterError("The row delimiter is empty.");
    if (props.TextProp().QuoteText) {
        const std::string& quote = props.TextProp().QuoteChar;
        if (quote.empty() || quote[0] == '\0') throw EDataWriterError("The quote character is not set.");
        // The length is counted in characters, not bytes: a quote such as « takes two bytes in
        // UTF-8 and is accepted.
        if (Utf8Length(quote) != 1 || !IsValidUtf8(quote))
            throw EDataWriterError("The quote character must be a single character.");
        // A reader could not tell a closing quote from the start of a delimiter that contains it.
        if (props.ColumnDelimiter.find(quote) != std::string::npos ||
            props.RowDelimiter.find(quote) != std::string::npos)
            throw EDataWriterError("The quote character must not be part of a delimiter.");
    }
}

void TCSVDataWriter::Write(std::string_view piece) { row_ += piece; }

void TCSVDataWriter::WriteRow()
{
    if (!row_.empty()) stream_->Write(row_.data(), static_cast<int64_t>(row_.size()));
    row_.clear();
}

// With the quote " the text a"b goes out as "a""b": the loop writes a" and a second quote, then
// the rest b follows with the closing quote. The quote must not be empty, since an empty one is
// found at every position and the loop would not advance; CheckSettings refuses it while quoting
// is on.
void TCSVDataWriter::WriteQuoted(std::string_view text)
{
    Write(quote_);
    size_t start = 0;
    for (size_t pos = text.find(quote_); pos != std::string_view::npos; pos = text.find(quote_, start)) {
        Write(text.substr(start, pos + quote_.size() - start));  // up to and with the quote...
        Write(quote_);                                           // ...which is doubled
        start = pos + quote_.size();
    }
    Write(text.substr(start));
    Write(quote_);
}

bool TCSVDataWriter::NeedsQuotes(std::string_view text) const
{
    for (char c : text) {
        if (special_[static_cast<unsigned char>(c)]) return true;
    }
    // The bytes of a longer quote are not in the table because other characters share them: «
    // begins with the same byte as a no-break space, which needs no quotes.
    return quote_.size() > 1 && text.find(quote_) != std::string_view::npos;
}

void TCSVDataWriter::WriteValue(std::string_view text, bool alreadyQuoted)
{
    // Text that already carries its quotes goes out unchanged; quoting it again would double them
    // and wrap it a second time.
    if (quoteText_ && !alreadyQuoted && NeedsQuotes(text))
        WriteQuoted(text);
    else
        Write(text);
}

void TCSVDataWriter::OpenFile(const std::string& fileName, TDataSet& dataSet)
{
    const TCSVWriterProperties& props = CSVProperties();
    columnDelimiter_ = props.ColumnDelimiter;
    rowDelimiter_ = props.RowDelimiter;
    quoteText_ = props.TextProp().QuoteText;
    quote_ = props.TextProp().QuoteChar;
    // Any character of a delimiter counts, not only the whole delimiter: the
    // value "a|" before the delimiter "||" would otherwise read as "a".
    special_.fill(false);
    const std::string_view oneByteQuote = quote_.size() == 1 ? std::string_view(quote_) : std::string_view();
    for (std::string_view chars : {std::string_view("\r\n"), oneByteQuote, std::string_view(columnDelimiter_),
                                   std::string_view(rowDelimiter_)}) {
        // The cast keeps the index in 0 to 255; where char is signed, a byte of a non-ASCII
        // delimiter would otherwise give a negative index.
        for (char c : chars) special_[static_cast<unsigned char>(c)] = true;
    }
    stream_ = std::make_unique<TQuickFileStream>(fileName, kStreamBufferSize, fmCreate);
    row_.clear();
    if (!props.TextProp().WriteCaptions) return;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        if (i > 0) Write(columnDelimiter_);
        const std::string& name = dataSet.Fields(i).FieldName();
        // Captions are quoted whatever they contain, without the test that values go through.
        if (quoteText_)
            WriteQuoted(name);
        else
            Write(name);
    }
    Write(rowDelimiter_);
    WriteRow();
}

void TCSVDataWriter::CloseFile()
{
    // Without an open file this does nothing, so a second call is harmless.
    if (!stream_) return;
    // The stream goes even when its last bytes cannot be written.
    std::unique_ptr<TQuickFileStream> stream = std::move(stream_);
    stream->Close();
}

void TCSVDataWriter::WriteRecord(TDataSet& dataSet)
{
    // A write that threw in WriteRow leaves its text in row_, and it must not run into this row.
    row_.clear();
    const int count = dataSet.FieldCount();
    for (int i = 0; i < count; ++i) {
        // The delimiter depends on the position alone, so an empty value keeps its column: 1,
        // empty, 3 becomes 1,,3.
        if (i > 0) Write(columnDelimiter_);
        const TField& field = dataSet.Fields(i);
        FieldToString(field, value_);
        WriteValue(value_, FieldTextIsQuoted(field));
    }
    Write(rowDelimiter_);
    WriteRow();
}

void RegisterCSVDataWriter()
{
    RegisterDataWriter<TCSVDataWriter, TCSVWriterProperties>(TExportTypeCode::CSV);
}
