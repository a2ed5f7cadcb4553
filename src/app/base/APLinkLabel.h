#pragma once
// A label that looks and acts like a web link: blue and underlined, red
// while the mouse is over it, purple once clicked; a click opens its
// address through the shell services.

#include <QColor>
#include <QLabel>

#include <string>

class TAPLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TAPLinkLabel(QWidget* parent = nullptr);

    const std::string& URL() const { return url_; }
    void SetURL(std::string url) { url_ = std::move(url); }
    QColor ColorLink() const { return colorLink_; }
    // Also sets the font colour at once.
    void SetColorLink(QColor color);
    QColor ColorLinkDown() const { return colorLinkDown_; }
    void SetColorLinkDown(QColor color) { colorLinkDown_ = color; }
    QColor ColorLinkUp() const { return colorLinkUp_; }
    void SetColorLinkUp(QColor color) { colorLinkUp_ = color; }
    bool Visited() const { return visited_; }
    QColor FontColor() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetFontColor(QColor color);

    std::string url_;
    QColor colorLink_{0, 0, 255};
    QColor colorLinkDown_{255, 0, 0};
    QColor colorLinkUp_{128, 0, 128};
    bool visited_ = false;
};
