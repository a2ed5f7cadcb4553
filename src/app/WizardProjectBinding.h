#pragma once
// Moves an export project between the wizard's pages and a TProjectInfo:
// Build fills the project from the pages (and the parameters of the chosen
// queries), Apply spreads a project over the pages. Main (GUI) thread only.

class TExportObjectList;
class TfmExportWizard;
class TProjectInfo;
class TWizardConnection;
class TWizardPages;

class TWizardProjectBinding {
public:
    TWizardProjectBinding(TfmExportWizard& wizard, TWizardPages& pages, TWizardConnection& connection,
                          TExportObjectList& objects);

    // False when the user cancelled the query parameters.
    bool Build(TProjectInfo& project);
    // Every page is to be checked again afterwards.
    void Apply(TProjectInfo& project);

private:
    // Refreshes the parameters of the chosen queries from their SQL; true
    // when any query has one.
    bool RefreshQueryParameters();

    TfmExportWizard& wizard_;
    TWizardPages& pages_;
    TWizardConnection& connection_;
    TExportObjectList& objects_;
};
