#pragma once
// The painted screen of a terminal emulator model: cells, scroll-back, cursor and
// selection, keys and pasted text into the model, its size into the model's rows and
// columns.
#include "features/terminal/desktop/terminal_emulator.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <functional>

class QPainter;

namespace zorv {

class TerminalFocusNode;

struct TerminalTheme {
    QColor cursor, selection, foreground, background;
    QColor ansi[16]; // black, red, green, yellow, blue, magenta, cyan, white, then the bright ones
    static const TerminalTheme &standard();
    // A packed cell colour; the default one is the theme's foreground or background.
    QColor color(quint32 packed, bool background, bool bold) const;
};

class TerminalEmulatorView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TerminalEmulatorView(QWidget *parent = nullptr);

    void setTerminal(TerminalEmulator *terminal, TerminalSelection *selection);
    TerminalEmulator *terminal() const { return _terminal; }
    TerminalSelection *selection() const { return _selection; }
    // Takes the keyboard focus whenever the node asks for it.
    void setFocusNode(TerminalFocusNode *node);
    void setAutofocus(bool autofocus);
    void setTheme(const TerminalTheme &theme);
    void setPadding(int padding);
    // Paints the theme's background behind the cells; otherwise what is behind shows.
    void setPaintsBackground(bool paints);
    // The secondary (right) button went down at a point of the view.
    std::function<void(QPoint)> onSecondaryTapDown;

    static QFont terminalFont();
    QSizeF cellSize() const { return _cell; }
    int padding() const { return _padding; }
    // The cell under a point of the viewport (clamped to the text area).
    TerminalPosition positionAt(QPoint point) const;
    // The first line shown (a line id of the model).
    qint64 topLine() const;
    bool isFollowingOutput() const { return _follow; }

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void fitToViewport();
    void updateScrollRange();
    void syncScrollRange(); // without asking for a repaint
    int visibleRows() const;
    void paintRow(QPainter &p, const QVector<TerminalCell> &cells, int cursorColumn, int selectedFrom, int selectedTo) const;
    // The same on an opaque row without a selection, from pictures of single cells.
    void paintRowFromCells(QImage &row, const QVector<TerminalCell> &cells, int cursorColumn);
    void drawCellText(QPainter &p, QPointF origin, const QString &text, const QFont &font, double room) const;
    QFont cellFont(quint8 flags) const;
    int scrollMaximum() const;
    void onContentChanged();
    // Output is shown at most once a frame, however often it arrives.
    void scheduleFrame();
    void showFrame();
    void scrollToBottom();

    QPointer<TerminalEmulator> _terminal;
    QPointer<TerminalSelection> _selection;
    QPointer<TerminalFocusNode> _focusNode;
    TerminalTheme _theme;
    QFont _font;
    QSizeF _cell;
    double _ascent = 0;
    int _padding = 16;
    bool _paintsBackground = false;
    bool _autofocus = false;
    bool _follow = true;
    bool _selecting = false;
    TerminalPosition _anchor;
    qint64 _firstLineSeen = 0;
    QTimer _frameTimer;
    QElapsedTimer _lastFrame;
    bool _scrollRangeStale = false;
    struct RowImage {
        QImage image;
        quint64 key = 0;
    };
    QHash<qint64, RowImage> _rowCache;
    // Pictures of cells (ground and text) at a sub-pixel offset, made once each.
    struct CellKey {
        char32_t ch = 0, combining = 0;
        QRgb fg = 0, bg = 0;
        quint8 flags = 0, width = 1;
        quint16 offset = 0, pixels = 0, height = 0;
        friend bool operator==(const CellKey &, const CellKey &) = default;
        friend size_t qHash(const CellKey &k, size_t seed = 0) {
            return qHashMulti(seed, k.ch, k.combining, k.fg, k.bg, k.flags, k.width, k.offset, k.pixels, k.height);
        }
    };
    QHash<CellKey, QImage> _cellImages;
    double glyphAdvance(const QFont &font, const QString &text) const;
    mutable QHash<QString, double> _glyphAdvances;
    QList<QMetaObject::Connection> _connections;
};

} // namespace zorv
