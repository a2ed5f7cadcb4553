// Settings of the fixed-width text, HTML and BLOB writers: what each
// publishes and answers, their trip through the project storage, their
// copies, and the export types they are registered for.

#include "engine/BlobDataExport.h"
#include "engine/HTMLDataWriter.h"
#include "engine/TextFileDataWriter.h"
#include "writers/Writers.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> PublishedNames(TPersistent& object)
{
    std::vector<std::string> names;
    const TPublishedProperties published = object.Properties();
    for (const TPropInfo& info : published.Items()) names.push_back(info.Name);
    return names;
}

using writertest::StoreAndLoad;

TEST(FlatWriterSettings, PublishedPropertiesAndCapabilities)
{
    TTextFileWriterProperties text;
    THtmlWriterProperties html;
    TBlob2FileWriterProperties blob;
    EXPECT_EQ(PublishedNames(text), (std::vector<std::string>{"DataFormats", "TextProp", "ColumnSpacing", "RowDelimiter",
                                                              "UserDefinedWidth", "ExportedFields"}));
    EXPECT_EQ(PublishedNames(html), (std::vector<std::string>{"DataFormats", "CaptionProp", "Font", "BgColor",
                                                              "BgCaptionColor", "CaptionFont"}));
    EXPECT_EQ(PublishedNames(blob),
              (std::vector<std::string>{"Fields", "ExportDir", "DropFiles", "FileNameTemplate", "TableName",
                                        "ExtractPicturesFromOleObjects", "SkipNullValues"}));

    struct Case {
        const char* what;
        const TDataWriterProperties& props;
        bool file, multiple, caption, text;
    } cases[] = {
        {"text", text, true, true, false, true},
        {"html", html, true, true, true, false},
        {"blob", blob, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Supports<IFileWritable>(&c.props) != nullptr, c.file);
        EXPECT_EQ(Supports<IMultipleFileWritable>(&c.props) != nullptr, c.multiple);
        EXPECT_EQ(Supports<ICaptionWritable>(&c.props) != nullptr, c.caption);
        EXPECT_EQ(Supports<ITextWritable>(&c.props) != nullptr, c.text);
    }
    EXPECT_FALSE(text.TextProp().QuoteText);
    EXPECT_EQ(text.ColumnSpacing, 1);
    EXPECT_EQ(text.RowDelimiter, "\r\n");
    EXPECT_EQ(html.Font().Size(), 12);
    EXPECT_EQ(html.BgColor, clWhite);
    EXPECT_EQ(HtmlColorText(html.BgCaptionColor), "A0A0A4");
}

TEST(FlatWriterSettings, SurviveTheProjectStorage)
{
    TTextFileWriterProperties text;
    text.ColumnSpacing = 3;
    text.RowDelimiter = "\n";
    text.UserDefinedWidth = true;
    text.TextProp().WriteCaptions = true;
    for (int i = 0; i < 2; ++i) {
        TTextExportedField* item = text.ExportedFields().Add();
        item->FieldName = i == 0 ? "id" : "Zo\xC3\xAB <name>";
        item->TextStart = i * 10;
        item->TextWidth = 10 + i;
    }
    TTextFileWriterProperties textLoaded;
    StoreAndLoad(text, textLoaded);
    EXPECT_EQ(textLoaded.ColumnSpacing, 3);
    EXPECT_EQ(textLoaded.RowDelimiter, "\n");
    EXPECT_TRUE(textLoaded.UserDefinedWidth);
    EXPECT_TRUE(textLoaded.TextProp().WriteCaptions);
    ASSERT_EQ(textLoaded.ExportedFields().Count(), 2);
    EXPECT_EQ(textLoaded.ExportedFields().Find("Zo\xC3\xAB <name>")->TextWidth, 11);
    EXPECT_EQ(textLoaded.ExportedFields().GetItem(1)->TextStart, 10);

    THtmlWriterProperties html;
    html.CaptionProp().WriteCaptions = true;
    html.Font().SetName("Arial");
    html.Font().SetStyle(TFontStyles{fsBold});
    html.CaptionFont().SetSize(9);
    html.BgColor = 0x00FF00;
    html.BgCaptionColor = clBlack;
    THtmlWriterProperties htmlLoaded;
    StoreAndLoad(html, htmlLoaded);
    EXPECT_TRUE(htmlLoaded.CaptionProp().WriteCaptions);
    EXPECT_EQ(htmlLoaded.Font().Name(), "Arial");
    EXPECT_TRUE(htmlLoaded.Font().Style().Contains(fsBold));
    EXPECT_EQ(htmlLoaded.CaptionFont().Size(), 9);
    EXPECT_EQ(htmlLoaded.BgColor, 0x00FF00);
    EXPECT_EQ(htmlLoaded.BgCaptionColor, clBlack);

    TBlob2FileWriterProperties blob;
    blob.Fields().Add()->FieldName = "Photo";
    blob.ExportDir = "/data/out";
    blob.DropFiles = true;
    blob.FileNameTemplate = "{table_name}_{field_name}_{row_index}.jpg";
    blob.TableName = "dbo.Employees";
    blob.ExtractPicturesFromOleObjects = true;
    blob.SkipNullValues = true;
    TBlob2FileWriterProperties blobLoaded;
    StoreAndLoad(blob, blobLoaded);
    ASSERT_EQ(blobLoaded.Fields().Count(), 1);
    EXPECT_EQ(blobLoaded.Fields().GetItem(0)->FieldName, "Photo");
    EXPECT_EQ(blobLoaded.ExportDir, "/data/out");
    EXPECT_TRUE(blobLoaded.DropFiles);
    EXPECT_EQ(blobLoaded.FileNameTemplate, blob.FileNameTemplate);
    EXPECT_EQ(blobLoaded.TableName, "dbo.Employees");
    EXPECT_TRUE(blobLoaded.ExtractPicturesFromOleObjects);
    EXPECT_TRUE(blobLoaded.SkipNullValues);
}

TEST(FlatWriterSettings, AssignCopiesOwnAndCommonValues)
{
    THtmlWriterProperties html;
    html.Font().SetName("Courier New");
    html.BgCaptionColor = 0x123456;
    html.CaptionProp().WriteCaptions = true;
    html.FileProp().FileName = "a.html";
    html.DataFormats().NullValue = "-";
    THtmlWriterProperties htmlCopy;
    htmlCopy.Assign(html);
    EXPECT_EQ(htmlCopy.Font().Name(), "Courier New");
    EXPECT_EQ(htmlCopy.BgCaptionColor, 0x123456);
    EXPECT_TRUE(htmlCopy.CaptionProp().WriteCaptions);
    EXPECT_EQ(htmlCopy.FileProp().FileName, "a.html");
    EXPECT_EQ(htmlCopy.DataFormats().NullValue, "-");

    TBlob2FileWriterProperties blob;
    blob.Fields().Add()->FieldName = "p";
    blob.FileNameTemplate = "x{row_index}";
    blob.SkipNullValues = true;
    TBlob2FileWriterProperties blobCopy;
    blobCopy.Assign(blob);
    EXPECT_EQ(blobCopy.Fields().Count(), 1);
    EXPECT_EQ(blobCopy.FileNameTemplate, "x{row_index}");
    EXPECT_TRUE(blobCopy.SkipNullValues);

    // From another writer's settings only the common values come over.
    TTextFileWriterProperties text;
    text.Assign(html);
    EXPECT_EQ(text.FileProp().FileName, "a.html");
    EXPECT_EQ(text.DataFormats().NullValue, "-");
    EXPECT_EQ(text.ColumnSpacing, 1);
}

TEST(FlatWriterSettings, RegisteredByExportType)
{
    RegisterAllWriters();
    EXPECT_NE(dynamic_cast<TTextFileDataWriter*>(CreateDataWriter(TExportTypeCode::Text).get()), nullptr);
    EXPECT_NE(dynamic_cast<THtmlDataWriter*>(CreateDataWriter(TExportTypeCode::HTML).get()), nullptr);
    EXPECT_NE(dynamic_cast<TBlob2FileDataWriter*>(CreateDataWriter(TExportTypeCode::BlobFiles).get()), nullptr);
    EXPECT_NE(dynamic_cast<TTextFileWriterProperties*>(CreateDataWriterProperties(TExportTypeCode::Text).get()), nullptr);
    EXPECT_NE(dynamic_cast<THtmlWriterProperties*>(CreateDataWriterProperties(TExportTypeCode::HTML).get()), nullptr);
    EXPECT_NE(dynamic_cast<TBlob2FileWriterProperties*>(CreateDataWriterProperties(TExportTypeCode::BlobFiles).get()), nullptr);
}

}  // namespace
