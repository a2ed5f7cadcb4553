#include "engine/CoreDataExport.h"

#include "engine/CoreDataWriter.h"
#include "platform/db/DataSet.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Stream.h"
#include "platform/sys/SysUtils.h"

namespace {

// A writer's scratch files (in the temporary folder) are no names the user
// knows: a failure of one says which output file it was for.
void NameTheOutputFile(Exception& e, const std::string& fileName)
{
    if (fileName.empty() || e.Message().find(fileName) != std::string::npos) return;
    if (!dynamic_cast<EInOutError*>(&e) && !dynamic_cast<EStreamError*>(&e) && !dynamic_cast<EOSError*>(&e)) return;
    e.SetMessage(FormatLocalizedString("sWhileWritingFile", "%s (while writing \"%s\")", {e.Message(), fileName}));
}

// Enables the data set's controls again however the block is left.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~TControlsDisabled() { dataSet_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet& dataSet_;
};

}  // namespace

void TCoreDataExport::Execute()
{
    if (!DataSet) throw EDataExportError(GetLocalizedString("sDataSetNotSpecified", "DataSet is not specified!"));
    if (!DataWriter)
        throw EDataExportError(GetLocalizedString("sDataWriterNotSpecified", "DataWriter is not specified!"));

    aborted_ = false;
    exportedCount_ = 0;
    if (OnBeforeExport) OnBeforeExport(*this);
    try {
        try {
            DataWriter->BeginExport(*DataSet);
            TControlsDisabled controls(*DataSet);
            exportedCount_ = 0;
            bool stop = false;
            if (DataWriter->IsSelfIterating()) {
                DataWriter->Iterate(*DataSet, *this);
            } else {
                while (!DataSet->Eof() && !stop) {
                    if (MaxRecords > 0 && exportedCount_ == MaxRecords) break;
                    DataWriter->ExportRecord(*DataSet);
                    DataSet->Next();
                    RecordExported(stop);
                }
            }
            if (!aborted_) DataWriter->CompleteExport();
        } catch (...) {
            // The first failure is the one to report; a second one while
            // closing would only hide it.
            try {
                DataWriter->EndExport();
            } catch (...) {
            }
            throw;
        }
        DataWriter->EndExport();
    } catch (Exception& e) {
        NameTheOutputFile(e, DataWriter->CurrentFileName());
        if (OnAfterExport) OnAfterExport(*this);
        throw;
    } catch (...) {
        if (OnAfterExport) OnAfterExport(*this);
        throw;
    }
    if (OnAfterExport) OnAfterExport(*this);
}

void TCoreDataExport::RecordExported(bool& abort)
{
    ++exportedCount_;
    if (OnExportRecord) OnExportRecord(*this, exportedCount_, abort);
    if (abort) aborted_ = true;
}
