#pragma once
// Image lists for the query designer's option objects (TreeOptions,
// TreeOptionsMetadata, AddObjectFormOptions hold a TvtImageList*): icons by
// index, and the object pictures of the query dialog, drawn here.
//
//   auto images = MakeQBObjectImages(16);
//   builder.TreeOptionsMetadata().SetImageList(images.get());
//   builder.TreeOptionsMetadata().SetUserTablesImageIndex(qbiTable);
//
// Whoever owns a list tells the builder when it goes
// (TvtQueryBuilder::ImageListFreed).

#include <QIcon>
#include <QSize>

#include <memory>
#include <vector>

class TvtImageList {
public:
    explicit TvtImageList(QSize size = QSize(16, 16)) : size_(size) {}
    QSize Size() const { return size_; }
    int Count() const { return static_cast<int>(icons_.size()); }
    int Add(const QIcon& icon);
    // The icon at the index; a null icon for -1 or any index outside.
    QIcon Icon(int index) const;

private:
    QSize size_;
    std::vector<QIcon> icons_;
};

// The icon of an index in a list that may be missing.
inline QIcon ImageOf(const TvtImageList* list, int index) { return list ? list->Icon(index) : QIcon(); }

// The query dialog's object pictures, at these indexes.
enum TvtQBObjectImage {
    qbiTable = 0,
    qbiSystemTable = 1,
    qbiProcedure = 2,
    qbiSynonym = 3,
    qbiTablesFolder = 4,
    qbiQuery = 5,
    qbiFields = 6,
    qbiField = 7,
    qbiFrom = 8,
    qbiView = 9,
    qbiViewsFolder = 10,
    qbiProceduresFolder = 11,
    qbiSynonymsFolder = 12,
    qbiDatabase = 13,
    qbiSchema = 14,
    qbiImageCount
};
// The pictures drawn at size x size pixels (16 for trees and lists, 32 for
// large icons).
std::unique_ptr<TvtImageList> MakeQBObjectImages(int size = 16);
