#pragma once
// Painted pieces of the import and export screens: a progress bar and ring, a tick box,
// the step indicator, the log list (only the rows in view are painted, so a log of
// thousands of lines costs a repaint of the visible ones), a tinted note box and text
// helpers over the desktop tokens.
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/icons/lucide_icon.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopText;

// A colour worked out from the current theme at every paint.
using ImportColor = std::function<QColor(const DesktopTheme &)>;

// The fixed teal of the ZIP import and progress screens (ARGB FF16897A).
inline const QColor kImportAccentTeal = QColor(0xFF16897A);
QColor importGreen(const DesktopTheme &c);
QColor importOrange(const DesktopTheme &c);

// A text of the desktop kit with a size, a weight and a colour.
DesktopText *importText(const QString &text, double size, int weight, ImportColor color, int maxLines = 1);
DesktopText *importMutedText(const QString &text, double size = 12, int maxLines = 1);
LucideIcon *importIcon(const QString &name, double size, ImportColor color);

// The chosen look of a card that its view builds anew on every change: the last state of
// each key is remembered, so a new card whose key changed state fades from the old look to
// the new one (200 ms); a key seen for the first time shows its state at once.
class ImportSelectionLook {
public:
    static constexpr int durationMs = 200;
    // `owner` is repainted on every step and ends the fade when it goes.
    ImportSelectionLook(QWidget *owner, const QString &key, bool chosen);
    // 0 unchosen .. 1 chosen, now.
    double value() const;
    bool isAnimating() const;
    // Forgets every remembered state (tests).
    static void resetForTests();

private:
    QPointer<QVariantAnimation> _animation;
    double _target;
};

// The colour `t` of the way from a to b (channels and alpha).
QColor importMixColor(const QColor &a, const QColor &b, double t);

// A horizontal bar whose filled share is the value (clamped to 0..1; not finite: 0).
class ImportProgressBar : public QWidget {
    Q_OBJECT
public:
    ImportProgressBar(ImportColor fill, ImportColor track, double height = 6, QWidget *parent = nullptr);
    void setValue(double value);
    double value() const { return _value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ImportColor _fill, _track;
    double _value = 0;
};

// A ring whose arc is the value, with a text in its centre.
class ImportProgressRing : public QWidget {
    Q_OBJECT
public:
    ImportProgressRing(double side, double stroke, ImportColor fill, ImportColor track, QWidget *parent = nullptr);
    void setValue(double value);
    void setCentreText(const QString &text);
    double value() const { return _value; }
    const QString &centreText() const { return _text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _stroke;
    ImportColor _fill, _track;
    double _value = 0;
    QString _text;
};

// A ring turning without end in a colour of the theme.
class ImportSpinner : public QWidget {
    Q_OBJECT
public:
    ImportSpinner(double side, ImportColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    ImportColor _color;
    int _angle = 0;
    int _timer = 0;
};

// A square tick box; clicks report the value asked for, the owner sets what is shown.
class ImportCheckBox : public QWidget {
    Q_OBJECT
public:
    explicit ImportCheckBox(ImportColor accent, QWidget *parent = nullptr);
    void setChecked(bool checked);
    bool isChecked() const { return _checked; }
    void setInteractive(bool interactive);
    std::function<void(bool wanted)> onToggle;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ImportColor _accent;
    bool _checked = false;
    bool _interactive = true;
};

// Numbered circles joined by lines: before the current position a tick, at it the number
// highlighted, after it the number faint. `filledCurrent`: the current circle is filled with
// the accent (else only its border and number are); `stretchLines`: the lines share the free
// width (else they are short connectors and the row is centred).
class ImportStepIndicator : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QStringList labels;  // one per circle; the count of circles when `count` is 0
        int count = 0;
        double circle = 28;
        bool filledCurrent = true;
        bool stretchLines = false;
        double connector = 32;
        ImportColor accent;
        // The colour of the passed circles and the lines after them; the accent when not set.
        ImportColor doneAccent;
    };
    explicit ImportStepIndicator(Settings settings, QWidget *parent = nullptr);
    void setCurrent(int index);
    int current() const { return _current; }
    int count() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Settings _settings;
    int _current = 0;
};

// A scrolling list of one-line rows with a colour and an optional icon each, read through a
// function when painted; it starts at the top and does not follow new rows.
class ImportLogList : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Row {
        QString text;
        QColor color;
        QString icon; // a Lucide name; none when empty
    };
    using RowSource = std::function<Row(int index, const DesktopTheme &theme)>;
    ImportLogList(double fontSize, bool monospace, QWidget *parent = nullptr);
    // The number of rows and how to read one; only the rows in view are read.
    void setRows(int count, RowSource source);
    int rowCount() const { return _count; }
    double rowHeight() const { return _rowHeight; }
    // The rows read for the last paint (for tests and benchmarks).
    int rowsPainted() const { return _painted; }
    // The colour rule of the Markdown and Zorvdoc logs: "✓" green, else "✗" red, else the text colour.
    static QColor markedLineColor(const QString &line, const DesktopTheme &theme, double plainAlpha = 1);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void updateRange();
    int rowAt(int y) const;
    QFont _font;
    double _rowHeight;
    int _count = 0;
    RowSource _source;
    int _painted = 0;
};

// The rows of a list of log lines coloured by their marks.
ImportLogList::RowSource importMarkedRows(QStringList lines, double plainAlpha = 1);

// A rounded box tinted with a colour: an icon and a wrapped text, or any content.
class ImportNoteBox : public QWidget {
    Q_OBJECT
public:
    ImportNoteBox(const QString &icon, const QString &text, ImportColor tint, ImportColor textColor = {},
                  QWidget *parent = nullptr);
    ImportNoteBox(QWidget *content, ImportColor tint, double fillAlpha = 0.08, QWidget *parent = nullptr);
    DesktopText *label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ImportColor _tint;
    double _fillAlpha = 0.08;
    DesktopText *_label = nullptr;
};

// A bordered panel of the neutral surface around a content.
class ImportPanel : public QWidget {
    Q_OBJECT
public:
    explicit ImportPanel(QWidget *content, const QMarginsF &padding = QMarginsF(12, 12, 12, 12),
                         QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Items left to right, wrapped to the next line when the width runs out.
class ImportFlowLayout : public QLayout {
public:
    explicit ImportFlowLayout(QWidget *parent, int spacing = 8);
    ~ImportFlowLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> _items;
    int _gap;
};

// The frame of the import pages inside `page`: the title bar (back to "/") over a scrolling
// area; answers the centred host that holds the page's card.
QWidget *importPageFrame(QWidget *page, const QString &title, bool showNavButtons);

// A widget's visible texts under it, in order (DesktopText and button labels): what a test reads.
QStringList importVisibleTexts(const QWidget *root);

} // namespace zorv
