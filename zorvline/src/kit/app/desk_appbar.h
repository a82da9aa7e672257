#pragma once
// The title-bar row: 36 px high, an 80 px gap at its left edge (holding the
// window's own close, minimise and maximise buttons, since the window is
// frameless), then the children.
#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace zorv {

class DeskAppbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeadingGap = 80;
    explicit DeskAppbar(const QList<QWidget *> &children, int height = 36, QWidget *parent = nullptr);
    QWidget *windowButtons() const { return _windowButtons; }
    QHBoxLayout *row() const { return _row; }

private:
    QWidget *_windowButtons;
    QHBoxLayout *_row;
};

// Three small round buttons: close (the window's close, which hides to the tray),
// minimise, and maximise or restore.
class WindowButtons : public QWidget {
    Q_OBJECT
public:
    explicit WindowButtons(QWidget *parent = nullptr);
    QWidget *closeButton() const { return _close; }
    QWidget *minimizeButton() const { return _minimize; }
    QWidget *maximizeButton() const { return _maximize; }

private:
    QWidget *_close, *_minimize, *_maximize;
};

} // namespace zorv
