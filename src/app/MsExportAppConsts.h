#pragma once
// The product constants of the SQL Server edition, registered and made
// current at start-up (RegisterEditionConsts) before any window exists.

#include "platform/sys/AppServices.h"

// The export tools' constants: the console runner's command line comes
// from the base.
class TBaseExportAppConsts : public TBaseAppConsts {};

class TMsExportAppConsts : public TBaseExportAppConsts {
public:
    std::string ShortTitle() const override { return "Tarnwick"; }
    std::string FullTitle() const override { return "Tarnwick"; }
    std::string FamilyTitle() const override { return "Tarnwick"; }
    std::string ConsoleExeName() const override { return "tarnwick_capp"; }
    std::string HomePageURL() const override { return "https://www.velmora.example/tarnwick/"; }
    std::string ServerKindName() const override { return "SQL Server"; }
    int ApplicationId() const override { return 40; }
};

// Registers the edition's constants and makes them current (once; later
// calls keep the first).
void RegisterEditionConsts();
