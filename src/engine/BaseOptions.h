#pragma once
// Application options kept between runs in config.xml.

#include <string>
#include <vector>

#include "platform/sys/StringList.h"

#include "engine/CommonStorage.h"

class TBaseOptions : public TPersistent {
public:
    // The work folders go below the user's documents folder
    // ($XDG_DOCUMENTS_DIR, else ~/Documents).
    TBaseOptions();
    // The same below the given documents folder (empty: none known).
    explicit TBaseOptions(const std::string& documentsFolder);

    TStringList RecentProjects;
    std::string WorkDirectory;
    std::string ProjectDirectory;
    std::string LogDirectory;
    int32_t ProjectCounter = 1;
    bool ConfirmExit = true;
    bool LoadProjectMessage = true;
    bool AskSaveProject = true;
    bool AskLoadProject = true;

    // config.xml beside the program, used when it exists; otherwise the
    // application constants' one under $XDG_CONFIG_HOME (created on the
    // first save).
    std::string LocalConfigFile;
    std::string CommonConfigFile;

    // Loads the options from the configuration file when there is one; true
    // when a file was loaded. A broken file raises EXMLReaderException naming
    // it and changes nothing.
    virtual bool Load();
    virtual void Save();

    void PublishProperties(TPublishedProperties& p) override;

private:
    void SetUpWorkFolders(const std::string& documentsFolder);
};
