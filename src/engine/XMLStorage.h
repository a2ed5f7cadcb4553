#pragma once
// The published-property storage in XML: project files and config.xml.
//
// Files are UTF-8 text with CR LF line ends, root element "Root", one element
// per stored property. Saving writes a temporary file beside the target and
// renames it over the target, so a failed save never leaves half a file.
// Loading parses the whole file before any property is set; a file that is
// cut off or malformed raises EXMLReaderException naming the file, the line
// and the position, and the object is left as it was. Control characters
// that XML 1.0 cannot hold are stored as private-use characters
// (U+E000 + code) and read back as they were.

#include <iosfwd>
#include <string>

#include "engine/CommonStorage.h"
#include "engine/XMLUtils.h"

class TXMLStorage : public TBaseStorage {
public:
    bool Indent = true;

    virtual void AfterReaderOpened(TXMLReader& reader) {}
    virtual void LoadFromStream(std::istream& stream);
    virtual void SaveToStream(std::ostream& stream);

    // Creates a missing folder (with its parents), then replaces the file.
    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);

    void BeginWriteElement(const std::string& name) override;
    void EndWriteElement(const std::string& name) override;
    bool BeginReadElement(const std::string& name) override;
    void EndReadElement(const std::string& name) override;
    void WriteInteger(const std::string& name, int32_t value) override;
    void WriteFloat(const std::string& name, double value) override;
    void WriteString(const std::string& name, const std::string& value) override;
    bool ReadInteger(const std::string& name, int32_t& value) override;
    bool ReadFloat(const std::string& name, double& value) override;
    bool ReadString(const std::string& name, std::string& value) override;

protected:
    // True when the stored data holds a secret: the file is then readable
    // by its owner only (mode 0600).
    virtual bool HoldsSecret() { return false; }

private:
    TXMLWriter* writer_ = nullptr;
    TXMLReader* reader_ = nullptr;
};

// Numbers in stored files, independent of any locale: 15 significant
// digits, "." as decimal separator.
std::string StoredFloatToStr(double value);
bool TryStoredStrToFloat(std::string_view text, double& value);
bool TryStoredStrToInt(std::string_view text, int32_t& value);
