#pragma once
// The package writer shared by the OpenDocument spreadsheet (.ods) and text
// (.odt) components: the fixed files of the package, meta.xml and the
// manifest, one element writer for every element the two components use,
// and content.xml and styles.xml assembled from part files that the
// components write separately while the rows run:
//
//   content.xml = first.xml + facefont.xml + auto.xml + table.xml + last.xml
//   styles.xml  = firstSt.xml + facefontstyles.xml + autoStyles.xml
//
// Rows stream into table.xml; the joining copies it once into content.xml,
// after which the part files are dropped, so a package needs about twice the
// table on temporary disk at its peak and never more memory than a block.
// Parts are files without a name (TPackageFolder): nothing of a package
// outlives the process, however it ends, and nothing is left after a failure.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Graphics.h"
#include "office/OfficePackage.h"
#include "office/OfficeXml.h"

enum TODFDocumentKind { odkNone = 0, odkText = 1, odkSpreadsheet = 2 };

// Element kinds of TBaseODFFile::WriteElement.
enum TODFElement {
    oeDeclaration = 1,
    oeMetaBody = 2,
    oeDocumentContent = 8,
    oeScripts = 9,
    oeFontFaceDecls = 10,
    oeAutomaticStyles = 11,
    oeBody = 12,
    oeSpreadsheet = 13,
    oeText = 14,
    oeTable = 15,
    oeTableRow = 16,
    oeTableCell = 17,
    oeParagraph = 18,
    oeTableColumn = 19,
    oeFontFace = 20,
    oeStyle = 21,
    oeTableProperties = 22,
    oeTableColumnProperties = 23,
    oeTableRowProperties = 24,
    oeTableCellProperties = 25,
    oeTextProperties = 26,
    oeStyles = 27,
    oeDocumentStyles = 28,
    oeParagraphProperties = 29,
    oeTableHeaderRows = 30,
    oeSpreadsheetManifest = 104,
    oeTextManifest = 204,
    oeEndDocumentContent = 108,
    oeEmptyAutomaticStyles = 211,
    oeEnd = 1000,  // + a start kind: its end piece
};

// Attributes in their order of writing: name and (escaped) value.
using TODFAttributes = std::vector<std::pair<std::string_view, std::string>>;

class TBaseODFFile {
public:
    // `tempFolder` empty: the temporary folder ($TMPDIR, else /tmp).
    explicit TBaseODFFile(std::string tempFolder = {});
    ~TBaseODFFile();
    TBaseODFFile(const TBaseODFFile&) = delete;
    TBaseODFFile& operator=(const TBaseODFFile&) = delete;

    // Drops every part of an earlier run; the document kind becomes odkNone.
    void Reset();
    TODFDocumentKind DocumentKind() const { return kind_; }
    void SetDocumentKind(TODFDocumentKind kind) { kind_ = kind; }
    const std::string& ArchiveName() const { return archive_.ArchiveName(); }
    void SetArchiveName(const std::string& path) { archive_.SetArchiveName(path); }
    // The archive name is a work file its maker names when complete.
    void SetInPlace(bool value) { archive_.SetInPlace(value); }

    // The package folder and the two empty files of the skeleton; false when
    // a step failed.
    bool CreateSkeleton();
    // ENorvexError "File name is not defined", "Failed to create basic
    // structure" or "Convert is not defined", in that order of checking;
    // then meta.xml and META-INF/manifest.xml.
    void WriteMetaAndManifest();

    // The part file being written and its XML writer.
    void OpenPart(const std::string& name);
    void OpenPartWriter();
    // Hands the writer's output to the part.
    void ClosePartWriter();
    void ClosePart();
    // ENorvexError "Could not initialize temporary files" unless both exist.
    void CheckPart() const;
    TNvXMLWriter& PartWriter() { return *writer_; }

    // first.xml, firstSt.xml and last.xml.
    void WriteFrameParts();
    // A font-face part: one style:font-face per font name (the first time
    // it comes), then the end of office:font-face-decls.
    void WriteFontFacePart(const std::string& name, const std::vector<const TFont*>& fonts);
    // One element piece of `kind` on the part writer; attribute values are
    // written as given (callers escape them with EscapeODFAttribute).
    void WriteElement(int kind, std::string_view text, TXmlNames values, TXmlNames names);
    void WriteElement(int kind, std::string_view text, const TODFAttributes& attributes);
    void WriteElement(int kind) { WriteElement(kind, {}, {}, {}); }
    // The target part made of the parts' whole content, in list order; the
    // parts are left empty.
    void JoinParts(const std::string& target, const std::vector<std::string>& parts);
    // Drops the parts; ENorvexError "Temporary file not found" for one that
    // does not exist.
    void DeleteParts(const std::vector<std::string>& parts);
    // Closes the table part, writes the frame parts, lets `writeStyles`
    // write the component's style parts, joins, drops the part files and
    // packs the package into the archive name.
    template <class F>
    void Assemble(F&& writeStyles)
    {
        ClosePartWriter();
        ClosePart();
        WriteFrameParts();
        writeStyles();
        FinishPackage();
    }

    TPackageFolder& Folder() { return folder_; }
    // Bytes of the parts at the moment the joined content was complete
    // (the peak temporary disk of the package), and seconds of the packing.
    int64_t PeakPartBytes() const { return peakPartBytes_; }
    double PackSeconds() const { return packSeconds_; }

private:
    void FinishPackage();
    void WritePiece(int kind, std::string_view text, const std::string_view* names, const std::string_view* values,
                    size_t count);
    void WriteMeta();
    void WriteManifest(bool text);
    void WriteDocumentAttributes(int kind);
    void WriteFixedPart(const std::string& name, const std::function<void()>& write);
    void WriteFirst();
    void WriteFirstSt();
    void WriteLast();

    TPackageFolder folder_;
    TBaseArchiveClass archive_;
    TODFDocumentKind kind_ = odkNone;
    TPartFile* part_ = nullptr;
    std::unique_ptr<TNvXMLWriter> writer_;
    int64_t peakPartBytes_ = 0;
    double packSeconds_ = 0;
};

// Text for element content, escaped and with its blanks kept: "&", "<", ">"
// and the double quote become entities; a single blank between two other
// characters stays a blank, every other blank (at either end, or a run of
// them) becomes text:s, a tab text:tab and a line end (CR LF, CR or LF)
// text:line-break, since a reader folds white space in a paragraph. Characters
// XML 1.0 forbids and bytes that are not UTF-8 become U+FFFD.
// `lineBreak` is what a line end becomes: in a spreadsheet cell, where
// LibreOffice Calc drops text:line-break, the end of one paragraph and the
// start of the next ("</text:p><text:p>"). AppendODFText returns the
// characters that became U+FFFD.
std::string EscapeODFText(std::string_view text);
size_t AppendODFText(std::string& out, std::string_view text, std::string_view lineBreak = "<text:line-break/>");
// An attribute value: "&", "<", ">" and the double quote as entities, tab and
// line ends as character references, forbidden characters as U+FFFD.
std::string EscapeODFAttribute(std::string_view text);

// "#rrggbb" of a colour value (red in its lowest byte), lower-case.
std::string ColorToODF(TColor color);
// The first five characters of the width times 0.0352 (cm), "0cm" for 0.
std::string ODSBorderWidthText(int width);
// The same for half that width.
std::string ODTBorderWidthText(int width);
