#pragma once
// The emulator model of a terminal: a libvterm screen with the scroll-back we keep,
// the keys and pastes the user types (handed to onOutput) and the selection of the
// view. Lines are named by ids that stay the same while output scrolls them into
// the scroll-back; the oldest line is firstLine().
#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

// One cell. Colours: 0 is the default, kTerminalIndexedColor | index a palette entry,
// kTerminalRgbColor | 0xRRGGBB a direct colour.
struct TerminalCell {
    enum Flag : quint8 {
        bold = 1,
        italic = 2,
        underline = 4,
        reverse = 8,
        strike = 16,
        wideTail = 32, // the right half of the wide character before it
    };
    char32_t ch = 0; // 0: blank
    char32_t combining = 0;
    quint32 fg = 0;
    quint32 bg = 0;
    quint8 flags = 0;
    quint8 width = 1;
};
inline constexpr quint32 kTerminalIndexedColor = 0x01000000u;
inline constexpr quint32 kTerminalRgbColor = 0x02000000u;

struct TerminalPosition {
    qint64 line = 0;
    int column = 0;
    friend bool operator==(const TerminalPosition &, const TerminalPosition &) = default;
    friend auto operator<=>(const TerminalPosition &, const TerminalPosition &) = default;
};

// From start to end (not included), in reading order once normalised.
struct TerminalRange {
    TerminalPosition start;
    TerminalPosition end;
    TerminalRange normalized() const { return end < start ? TerminalRange{end, start} : *this; }
    bool isEmpty() const { return start == end; }
};

class TerminalEmulator : public QObject {
    Q_OBJECT
public:
    explicit TerminalEmulator(int rows = 24, int columns = 80, int maxScrollback = 10000, QObject *parent = nullptr);
    ~TerminalEmulator() override;

    // What the user typed or pasted, as the program should read it.
    std::function<void(const QByteArray &bytes)> onOutput;
    // Columns, rows and the pixel size they were made from.
    std::function<void(int columns, int rows, int pixelWidth, int pixelHeight)> onResize;

    // Output of the program.
    void write(const QString &text);
    void writeUtf8(const char *bytes, qsizetype size);
    void resize(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0);
    // Plain lines after a line feed at the bottom (text, colours, CR LF) are put into cells
    // without libvterm, which gives the same cells (on by default). Off, libvterm reads every
    // byte: what tests compare with.
    void setDirectCellsEnabled(bool enabled);

    // Sends text as input; bracketed when the program asked for it.
    void paste(const QString &text);
    // Typed text, one character after the other, with the held modifiers.
    void typeText(const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A key with its text as a key event has them; false when it means nothing here.
    bool sendKey(int key, Qt::KeyboardModifiers modifiers, const QString &text);

    int rows() const;
    int columns() const;
    int scrollbackCount() const;
    int maxScrollback() const { return _maxScrollback; }
    qint64 firstLine() const { return _dropped; }
    qint64 screenTop() const { return _dropped + scrollbackCount(); }
    qint64 endLine() const { return screenTop() + rows(); }

    // The cells of a line (a scroll-back line may be shorter than the screen).
    void lineCells(qint64 line, QVector<TerminalCell> &out) const;
    // Changes whenever the cells of the line may have changed, and only then: a view reads the
    // cells of the lines whose revision it has not painted.
    quint64 lineRevision(qint64 line) const;
    QString lineText(qint64 line) const;
    // The text of a range, lines joined by "\n", blanks at line ends left out.
    QString bufferText(const TerminalRange &range) const;
    // The whole screen's text, for tests and logs.
    QString screenText() const;

    QPoint cursor() const; // column, screen row
    bool cursorVisible() const { return _cursorVisible; }
    bool isAltScreen() const { return _altScreen; }
    QString title() const { return _title; }

Q_SIGNALS:
    void contentChanged();
    void scrollbackChanged();
    void bell();

private:
    struct Private;
    friend struct Private;
    std::unique_ptr<Private> d;
    int _maxScrollback;
    qint64 _dropped = 0;
    bool _cursorVisible = true;
    bool _altScreen = false;
    QString _title;
};

// The selection of one emulator view, in its model's line ids.
class TerminalSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<TerminalRange> range() const { return _range; }
    bool hasSelection() const { return _range && !_range->isEmpty(); }
    void setRange(const TerminalRange &range);
    void clear();

Q_SIGNALS:
    void changed();

private:
    std::optional<TerminalRange> _range;
};

} // namespace zorv
