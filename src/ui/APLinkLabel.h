#pragma once
// A label that looks and acts like a web link: underlined, in the
// palette's link colour, red while the mouse is over it, in the palette's
// visited-link colour once clicked (colours set here stay instead); a
// click opens its address in the browser, or says that none could start.

#include <QColor>
#include <QLabel>

#include <optional>
#include <string>

class TAPLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TAPLinkLabel(QWidget* parent = nullptr);

    const std::string& URL() const { return url_; }
    void SetURL(std::string url) { url_ = std::move(url); }
    QColor ColorLink() const;
    // Also sets the font colour at once.
    void SetColorLink(QColor color);
    QColor ColorLinkDown() const { return colorLinkDown_; }
    void SetColorLinkDown(QColor color) { colorLinkDown_ = color; }
    QColor ColorLinkUp() const;
    void SetColorLinkUp(QColor color) { colorLinkUp_ = color; }
    bool Visited() const { return visited_; }
    QColor FontColor() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A new palette brings its link colours.
    void changeEvent(QEvent* event) override;

private:
    void SetFontColor(QColor color);
    // The colour of the state the label is in (the mouse outside).
    QColor RestingColor() const { return visited_ ? ColorLinkUp() : ColorLink(); }

    std::string url_;
    std::optional<QColor> colorLink_;  // else the palette's link colour
    QColor colorLinkDown_{255, 0, 0};
    std::optional<QColor> colorLinkUp_;  // else the palette's visited-link colour
    bool visited_ = false;
    bool hovered_ = false;
    bool settingColor_ = false;
};
