#pragma once
// The export wizard's project (TProjectInfo) and its summary.

#include "app/ProjectSummary.h"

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
