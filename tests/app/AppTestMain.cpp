// One QApplication for every user-interface test of the program (the
// offscreen platform and private HOME and XDG folders come from ctest).

#include "app/MsExportAppConsts.h"
#include "writers/Writers.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    RegisterEditionConsts();
    RegisterAllWriters();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
