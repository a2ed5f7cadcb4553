#pragma once
// A label for a text that comes at run time (a sample, a message): it asks
// for the room its whole text needs but makes do with little, so that no
// text it is given ever widens the page it stands on. A line wider than
// the label is cut with "…", and the whole text is then its tooltip.
// text() is always the whole text.

#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    // Whether a line of the text is cut at the label's width.
    bool Elided() const;
    // The text as the label shows it: each line cut to the width.
    QString ShownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
