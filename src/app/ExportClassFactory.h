#pragma once
// The export wizard's project (TProjectInfo) and its summary.

#include "app/ProjectSummary.h"
#include "engine/ProjectClasses.h"

// The project as the wizard loads it from a file: it also tells whether the
// file held data formats (a project of a type without them, or a file
// written by hand, holds none; the pages then show the default ones).
class TWizardProjectInfo : public TProjectInfo {
public:
    bool HeldDataFormats() const { return heldDataFormats_; }
    void AfterReaderOpened(TXMLReader& reader) override;

private:
    bool heldDataFormats_ = false;
};

// Writes source, options and objects of a TProjectInfo; nothing for any
// other project.
class TExportProjectDescriptor : public TBaseProjectDescriptor {
public:
    void Describe(TXMLStorage* project, IProjectSummaryOutput& output) override;
};

class TExportClassFactory : public TBaseAppClassFactory {
public:
    std::unique_ptr<TXMLStorage> CreateProject() override;
    std::unique_ptr<TBaseProjectDescriptor> CreateDescriptor() override;
};

// The SQL Server edition's factory: the export one as it is.
class TMsExportClassFactory : public TExportClassFactory {};
