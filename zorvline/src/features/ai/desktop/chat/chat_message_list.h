#pragma once
// The conversation's scroll area. Every message is a row with a height, but only the rows
// in or near the viewport have a bubble: the others keep the height their bubble last had
// at this width, or an estimate from their text until they are first shown. The rows stand
// at the bottom while they are fewer than the viewport holds; scrolled to the end, the list
// follows new rows, and otherwise keeps the first row on screen where it was.
// A bubble that leaves the rows near the viewport is kept for a new row of its kind. The rows
// stand in one widget that moves as the list scrolls, and a row whose parts did not change since
// it last painted is copied from that painting's picture instead of painting its parts again.
// While a trailing widget shows (a reply streams) over a background of one colour, the list
// paints that colour itself and moves its rows by copying their pixels: only what changed and
// the newly shown strip paint.
#include "features/ai/ui/chat/chat_view_slots.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

class QTimer;

namespace zorv {

class ChatMessageList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows built above and below the viewport, in pixels.
    static constexpr int kOverscan = 480;
    static constexpr int kMarginTop = 12;
    static constexpr int kMarginBottom = 12;

    using Maker = std::function<ChatBubbleWidget *(const ChatBubbleSettings &, QWidget *parent)>;
    // Whether a bubble given the first settings shows what the second asks for.
    using Same = std::function<bool(const ChatBubbleSettings &, const ChatBubbleSettings &)>;

    explicit ChatMessageList(Maker maker, Same same, QWidget *parent = nullptr);
    ~ChatMessageList() override;

    // The rows, oldest first, keyed by message id. A row whose settings did not change keeps
    // its bubble untouched.
    void setRows(QList<ChatBubbleSettings> rows);
    // Rows after the last one; the rows before are not looked at.
    void appendRows(QList<ChatBubbleSettings> rows);
    // New settings for the row at `index`; placed now, or by the next change of the rows.
    void setRow(int index, ChatBubbleSettings settings, bool place = true);
    const ChatBubbleSettings &rowSettings(int index) const { return _rows[index].settings; }
    // A widget after the last row (the typing indicator), or none; the list owns it.
    void setTrailing(QWidget *widget);
    QWidget *trailing() const { return _trailing; }
    // Shown instead of the rows while there are none; the list owns it.
    void setEmptyWidget(QWidget *widget);

    int rowCount() const { return int(_rows.size()); }
    // The bubbles that exist now, oldest first.
    QList<ChatBubbleWidget *> bubbles() const;
    // The rows that have a bubble now, oldest first.
    QList<int> builtRows() const;
    // Bubbles made since the list was created, and those given to a new row after leaving theirs.
    int bubblesMade() const { return _made; }
    int bubblesReused() const { return _reused; }
    // Relayouts of the rows since the list was created.
    int relayouts() const { return _relayouts; }
    // Bubbles kept per kind for new rows.
    static constexpr int kKeptPerKind = 4;
    // A kept bubble waits shown, out of sight, this long after the last row left before it is hidden.
    static constexpr int kParkedMs = 400;
    int contentHeight() const { return _total; }
    bool followsTheEnd() const { return _stick; }
    // Whether unchanged rows are painted from kept pictures (always, but where a benchmark or test
    // sets otherwise).
    static bool keepsPictures();
    static void setKeepsPicturesForTests(std::optional<bool> keeps);
    // The colour the list paints under its rows while it copies moved rows' pixels, if it does.
    std::optional<QColor> copiesOver() const {
        return viewport()->testAttribute(Qt::WA_OpaquePaintEvent) ? _plain : std::nullopt;
    }
    // Height of a row not yet shown at this width.
    static int estimateHeight(const ChatBubbleSettings &settings, int width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row {
        ChatBubbleSettings settings;
        int height = 0;
        bool measured = false;
        ChatBubbleWidget *bubble = nullptr;
    };
    void relayout();
    void scheduleRelayout();
    int measure(QWidget *widget, int width) const;
    void offsetsFrom(int first);
    int rowAt(int contentY) const;
    void dropBubble(Row &row);
    void parkBubble(ChatBubbleWidget *bubble);
    ChatBubbleWidget *bubbleFor(const ChatBubbleSettings &settings);
    void give(ChatBubbleWidget *bubble, const ChatBubbleSettings &settings);
    bool usesPicture(const ChatBubbleSettings &settings) const;
    void usePictures();
    static int kindOf(const ChatBubbleSettings &settings);
    void rowsChanged();
    void placeContent(const QRect &place);
    void lookAtBackground(const QRegion &painted);
    void stopCopying();

    Maker _maker;
    Same _same;
    QList<Row> _rows;
    QList<int> _offsets; // top of each row in content coordinates
    QHash<QString, int> _knownHeights; // heights measured at _knownWidth, by message id
    int _knownWidth = -1;
    int _total = kMarginTop + kMarginBottom;
    // Rows from this one on may have no height or offset yet: a relayout walks only those (a
    // conversation of thousands of rows grows by one at a time).
    int _staleFrom = 0;
    // The rows that had bubbles after the last relayout (all of them after setRows).
    int _builtFrom = 0, _builtTo = -1;
    QWidget *_content; // the rows' parent, as tall as the conversation
    QPointer<QWidget> _trailing;
    int _trailingHeight = 0;
    QPointer<QWidget> _empty;
    bool _stick = true;
    bool _placing = false;
    bool _relayoutQueued = false;
    // The background's colour, found under the viewport at its first full painting while a
    // trailing widget shows; the viewport is then opaque and scrolls by copying.
    std::optional<QColor> _plain;
    bool _lookAtBackground = false;
    int _made = 0;
    int _reused = 0;
    int _relayouts = 0;
    struct Kept {
        int kind;
        ChatSessionController *controller;
        QPointer<ChatBubbleWidget> bubble;
    };
    QList<Kept> _kept; // hidden (or waiting above the rows), for new rows of their kind
    static constexpr int kParkedGap = 64;
    QTimer *_hideParked = nullptr;
};

} // namespace zorv
