#pragma once
// The data module: the program's shared pictures and the start-up step that
// gives the application its title and icon. Every picture is drawn here
// with QPainter on a grid of its own (no picture file is read), at the
// sizes a screen of any pixel ratio asks for.
//
//   ObjectImage   the object kinds of the trees and lists (ilObjects):
//                 table 0, tables folder 4, view 9, views folder 10,
//                 query 11, queries folder 12 (ObjectTypeImageIndex and
//                 ObjectTypeFolderImageIndex); indexes without a picture
//                 answer a null icon
//   MenuImage     the menu and action pictures (ilMenu), each icon with
//                 its disabled form (ilMenuDisabled) in QIcon::Disabled
//   AppIcon       the program's icon; Logo the wizard's logo strip;
//                 SchedulerPicture the scheduler's picture
//
// Use from the GUI thread once a QGuiApplication exists.

#include <QIcon>
#include <QPixmap>

class QApplication;

enum TObjectImage {
    oiTable = 0,
    oiField = 1,
    oiTablesFolder = 4,
    oiView = 9,
    oiViewsFolder = 10,
    oiQuery = 11,
    oiQueriesFolder = 12,
    oiImageCount = 13,
};

enum TMenuImage {
    miOpen,
    miSave,
    miRecent,
    miSendBugs,
    miHelp,
    miAbout,
    miPreferences,
    miUndo,
    miRedo,
    miCut,
    miCopy,
    miPaste,
    miDelete,
    miSelectAll,
    miImageCount,
};

class TdmBase {
public:
    // The one data module, made on first use.
    static const TdmBase& Get();

    QIcon ObjectImage(int index) const;
    QIcon MenuImage(TMenuImage image) const;
    const QIcon& AppIcon() const { return appIcon_; }
    // The logo for a strip of this width (its height follows), at the
    // screen's pixel ratio; transparent around the drawing.
    QPixmap Logo(int width) const;
    // 32 x 32 logical pixels.
    QPixmap SchedulerPicture() const;

private:
    TdmBase();

    QIcon objects_[oiImageCount];
    QIcon menu_[miImageCount];
    QIcon appIcon_;
};

// The data module's start-up: the application's title becomes the
// edition's full title (when the constants are registered) and its window
// icon the program's icon, so every window carries it.
void DataModuleCreate(QApplication& application);
