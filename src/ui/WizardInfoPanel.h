#pragma once
// The wizard's header strip: white, the step title in bold, the page's
// comment line, an optional picture at the right, and a five-pixel colour
// gradient along the bottom edge (255 bands from ColorStart to ColorEnd).

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class TWizardInfoPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBands = 255;

    explicit TWizardInfoPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    QStringList Comments() const { return comments_; }
    void SetComments(const QStringList& comments);
    int PageIndex() const { return pageIndex_; }
    void SetPageIndex(int index);
    QColor ColorStart() const { return colorStart_; }
    void SetColorStart(QColor color);
    QColor ColorEnd() const { return colorEnd_; }
    void SetColorEnd(QColor color);
    QFont CommentsFont() const { return commentsFont_; }
    void SetCommentsFont(const QFont& font);
    void SetImage(const QPixmap& image);
    // The comment shown: line min(PageIndex, count - 1), or a placeholder
    // when there are no comments.
    QString CurrentComment() const;
    // The colour of gradient band i (0 <= i < kBands).
    QColor BandColor(int band) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QStringList comments_;
    int pageIndex_ = 0;
    QColor colorStart_{0, 0, 128};
    QColor colorEnd_{255, 255, 255};
    QFont commentsFont_;
    QPixmap image_;
};
