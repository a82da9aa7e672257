#pragma once
// Small views shared by the version history dialog and its preview pane: themed
// text, a filled rounded box, a pill, a centred state (spinner or icon, message,
// action) and an info panel with icon, title and message.
#include "kit/desktop/desktop_control_style.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace zorv {

class DesktopButton;
class DesktopText;
class LucideIcon;

namespace notehistory {

using ColorFn = std::function<QColor(const DesktopTheme &)>;

DesktopText *historyText(const QString &text, double size, int weight, ColorFn color, int maxLines = 1);
QColor historyTextColor(const DesktopTheme &t);
QColor historyMutedColor(const DesktopTheme &t);
QColor historyAccentColor(const DesktopTheme &t);

// A rounded box painted with a fill and an optional 1-pixel border.
class HistoryBox : public QWidget {
    Q_OBJECT
public:
    HistoryBox(ColorFn fill, ColorFn border = {}, double radius = 10, QWidget *parent = nullptr);
    void setColors(ColorFn fill, ColorFn border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorFn _fill, _border;
    double _radius;
};

// A one-line label on a tinted pill.
class HistoryPill : public QWidget {
    Q_OBJECT
public:
    HistoryPill(const QString &text, ColorFn color, double maxWidth = 120, QWidget *parent = nullptr);
    void setText(const QString &text);
    void setColor(ColorFn color);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont pillFont() const;
    QString _text;
    ColorFn _color;
    double _maxWidth;
};

// Centred: a spinner (empty icon name) or an icon, a message of at most two lines and
// an optional button.
class HistoryStateView : public QWidget {
    Q_OBJECT
public:
    HistoryStateView(const QString &icon, const QString &message, const QString &actionLabel = {},
                     std::function<void()> action = {}, ColorFn iconColor = {}, QWidget *parent = nullptr);
    QString message() const;
    DesktopButton *actionButton() const { return _button; }

private:
    DesktopText *_message = nullptr;
    DesktopButton *_button = nullptr;
};

// Icon, title and an optional muted message on a soft surface.
class HistoryInfoPanel : public HistoryBox {
    Q_OBJECT
public:
    HistoryInfoPanel(const QString &icon, const QString &title, const QString &message, bool compact,
                     ColorFn iconColor = {}, QWidget *parent = nullptr);
    QString title() const;

private:
    DesktopText *_title = nullptr;
};

// Cells side by side in as many equal columns as fit at their least width (at least one),
// the rest in further rows: narrow panes keep every label whole.
class HistoryFlowGrid : public QWidget {
    Q_OBJECT
public:
    HistoryFlowGrid(QList<QWidget *> cells, int minCellWidth, int spacing, QWidget *parent = nullptr);
    int columns() const { return _columns; }
    static int columnsFor(int width, int count, int minCellWidth, int spacing);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int columns);
    QList<QWidget *> _cells;
    int _minCellWidth;
    int _spacing;
    int _columns = 0;
};

} // namespace notehistory
} // namespace zorv
