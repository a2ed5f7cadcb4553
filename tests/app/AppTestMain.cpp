// One QApplication for every user-interface test of the program, with the
// program's own C locale (the offscreen platform and private HOME and XDG
// folders come from ctest).

#include "app/MsExportAppConsts.h"
#include "platform/sys/FormatSettings.h"
#include "writers/Writers.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    RegisterEditionConsts();
    RegisterAllWriters();
    QApplication app(argc, argv);
    UseClassicCLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
