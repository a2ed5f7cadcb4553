#pragma once
// The data of the writer framework: the settings base class of every writer
// (TDataWriterProperties), its value formats (TDataWriterFormats) and the
// four capability interfaces by which a settings object says what it
// supports. The writer base class TCoreDataWriter joins this unit with the
// export loop.
//
// A capability is looked up by its identity, never by the class:
//
//   if (IFileWritable* file = Supports<IFileWritable>(props)) file->SetFileName(name);
//
// A settings class creates the implementation objects it answers for and
// registers each with Implements(...) in its constructor.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/CommonStorage.h"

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
    virtual char GetQuoteChar() const = 0;
    virtual void SetQuoteChar(char value) = 0;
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

// Published: WriteCaptions, QuoteText, QuoteChar.
class TTextWritableImplClass : public TPersistent, public ITextWritable {
public:
    bool WriteCaptions = false;
    bool QuoteText = false;
    char QuoteChar = '"';

    bool GetWriteCaptions() const override { return WriteCaptions; }
    void SetWriteCaptions(bool value) override { WriteCaptions = value; }
    bool GetQuoteText() const override { return QuoteText; }
    void SetQuoteText(bool value) override { QuoteText = value; }
    char GetQuoteChar() const override { return QuoteChar; }
    void SetQuoteChar(char value) override { QuoteChar = value; }

    void PublishProperties(TPublishedProperties& p) override;
};

struct TFormatSettings;

// Value formats of a writer. The separators are one character each, held as
// UTF-8 text (a locale's thousand separator may be a no-break space); they
// are stored as character codes. Defaults come from the given locale
// settings, the user's locale by default.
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

private:
    std::unique_ptr<TDataWriterFormats> dataFormats_;
};
