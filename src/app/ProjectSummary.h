#pragma once
// The summary of a project and the factory of the edition's project
// classes. A descriptor writes headings and lines into an output (the
// wizard's Summary page, the recent-project dialog); the factory makes the
// project object the wizard fills and the descriptor that describes it.

#include <memory>
#include <string>

class TXMLStorage;

class IProjectSummaryOutput {
public:
    virtual ~IProjectSummaryOutput() = default;
    virtual void AddHeading(const std::string& text) = 0;
    virtual void AddLine(const std::string& text) = 0;
};

class TBaseProjectDescriptor {
public:
    virtual ~TBaseProjectDescriptor() = default;
    virtual void Describe(TXMLStorage* project, IProjectSummaryOutput& output) = 0;
};

class TBaseAppClassFactory {
public:
    virtual ~TBaseAppClassFactory() = default;
    virtual std::unique_ptr<TXMLStorage> CreateProject() = 0;
    virtual std::unique_ptr<TBaseProjectDescriptor> CreateDescriptor() = 0;
};
