#pragma once
// The card and the header row of the desktop's anchored popups. Opening,
// anchoring and closing are the callers' (a drop menu of the UI kit); the
// header's close button only calls its callback.
#include <QList>
#include <QWidget>

#include <functional>

namespace zorv {

class DesktopButton;
class DesktopText;

// A box of exactly width × height: neutral background, 1-pixel floating-panel line,
// radius 10, a shadow (popup shadow colour, offset (0, 8), blur 18) cast on its parent;
// the content fills it and is clipped to the box.
class DesktopPopupPanel : public QWidget {
    Q_OBJECT
public:
    DesktopPopupPanel(QWidget *child, double width, double height, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    static constexpr double radius = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_child;
    QWidget *_border;
};

// Badge (28 × 28, icon 18), title (one line, ellipsis), actions, and a close button.
class DesktopPopupHeader : public QWidget {
    Q_OBJECT
public:
    DesktopPopupHeader(const QString &title, const QString &icon, const QList<QWidget *> &actions,
                       std::function<void()> onClose, QWidget *parent = nullptr);
    QWidget *badge() const { return _badge; }
    DesktopText *title() const { return _title; }
    DesktopButton *closeButton() const { return _close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_badge;
    DesktopText *_title;
    DesktopButton *_close;
};

} // namespace zorv
