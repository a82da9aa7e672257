#pragma once
// The Markdown view of AI-employee bubbles: the text laid out by Qt's Markdown reader
// (GitHub dialect) with the chat's styles applied as formats, selectable, and as wide
// as its content or a fitted width. It loads nothing: a picture shows only when it is
// an asset of the space named by uuid, any other becomes a link with its alt text.
// Links open by the program's rule: http, https and mailto at once, others after a question.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QStringList>
#include <QTextBrowser>
#include <QTextFormat>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QPainter;
class QTextCursor;
class QTextDocument;

namespace zorv {

// Colour emoji drawn once per sequence, pixel size and pixel ratio and kept for every view:
// the font engine decodes a colour emoji's picture again at each layout pass and paint.
// Bounded; UI thread only.
struct ChatEmojiPictures {
    static constexpr int kLimit = 256;
    // Whether the cluster shows in a colour emoji font at that font (kept per cluster and font).
    static bool isColourEmoji(const QString &cluster, const QFont &font);
    // The cluster's picture: as wide as its advance, as high as its line (baseline at `ascent`).
    static QImage picture(const QString &cluster, int pixelSize, qreal devicePixelRatio);
    struct Box {
        qreal width = 0, ascent = 0, descent = 0;
    };
    static Box box(const QString &cluster, int pixelSize);
    static int kept();
    static int drawn(); // pictures drawn so far (tests)
};

struct ChatMarkdownStyle {
    QColor text;
    QColor link;
    QColor codeBackground;
    QColor rule;
    double lineHeight = 1.65;
    int fontSize = 15;
};

class ChatMarkdownView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChatMarkdownView(QWidget *parent = nullptr);
    // `growing`: the text is a reply still streaming in, each call the last one extended;
    // the blocks it finished (a blank line and a new block after them) stay laid out and
    // only the rest is read again. The last call of a reply (not growing) reads it whole.
    // A growing text's last line that is only a list item's marker after a blank line is
    // read once the item has text (Qt's reader makes the paragraph above it that item).
    void setMarkdownText(const QString &markdown, const ChatMarkdownStyle &style, bool growing = false);
    // Reads the new blocks of a growing text that keeps its finished ones on a pooled thread:
    // the view shows the text read before until they are ready, then `textRead` follows. A
    // growing text given meanwhile is read after it (the last one given: each continues the one
    // before); any other text (the end of a reply, another text) is read at once, as without.
    void setReadsOnWorker(bool on) { _readsOnWorker = on; }
    // Whether a text given is still being read (its blocks not shown yet).
    bool isReading() const { return _reading.pending; }
    // The length of the finished blocks of a growing text: up to the start of the last block
    // that follows a blank line outside code fences and cannot belong to the block above
    // (not indented, no list item, no table row); 0 when there is none.
    static qsizetype finishedLength(const QString &markdown);
    const QString &markdownText() const { return _given; }
    // A growing text without its last line when that line is only a list item's marker after
    // a blank line, outside code fences; the text itself otherwise.
    static QString withoutOpenListMarker(const QString &markdown);
    // A fixed width for the text box (none: the width it is given).
    void setFittedWidth(std::optional<int> width);
    // The height of the laid-out text at a width.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width of the text laid out without a limit.
    int idealTextWidth() const;

    // The addresses of pictures that became links (tests).
    const QStringList &foreignPictures() const { return _foreign; }
    // Opens a link address after the rule allowed it; tests replace it.
    static std::function<void(const QUrl &)> &urlOpener();
    void openLink(const QUrl &url);

Q_SIGNALS:
    // A part of the view (its own coordinates) that shows something else now.
    void contentChanged(const QRegion &region);
    // A text given was read after it was given (`setReadsOnWorker`) and shows now.
    void textRead();

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Copies emoji pictures as their text.
    QMimeData *createMimeDataFromSelection() const override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void reportTextChange(const QRectF &rect);

private:
    void applyStyle(const ChatMarkdownStyle &style);
    void styleDocument(QTextDocument *doc, const ChatMarkdownStyle &style) const;
    // What a part is read and styled with: nothing of it is the view's own, so a pooled thread
    // may read one.
    struct PartStyle {
        QFont readFont;  // the reader sizes paragraph margins from it
        QFont styleFont; // the style's base font
        ChatMarkdownStyle style;
        bool ownRules = false; // the paint draws the tables' rules
    };
    PartStyle partStyle(const ChatMarkdownStyle &style) const;
    // The style's formats on a document's blocks; whether it holds a block quote.
    static bool styleWith(QTextDocument *doc, const PartStyle &with);
    static void styleTablesWith(QTextDocument *doc, const PartStyle &with, int from);
    // The finished blocks a growing text gained and its open part, each read into a document of
    // its own (none when nothing of it shows), with their foreign pictures; the colour emoji
    // are put in on the UI thread.
    struct ReadParts {
        std::unique_ptr<QTextDocument> done, open;
        QStringList doneForeign, openForeign;
        bool quotes = false;
    };
    static ReadParts readParts(const QString &done, const QString &open, const PartStyle &with);
    static std::unique_ptr<QTextDocument> readPartWith(const QString &markdown, const PartStyle &with,
                                                       QStringList &foreign, bool &quotes);
    // Shows the parts read for a growing text that keeps its finished blocks.
    void showParts(qsizetype finished, const ChatMarkdownStyle &style, ReadParts parts);
    // The end of a reading: the last line kept, the space's pictures, the height.
    void finishReading(const QString &markdown, qsizetype finished, int readFrom, bool growing);
    void startReading(const QString &markdown, qsizetype finished, const ChatMarkdownStyle &style);
    // The tables from a position on.
    void styleTables(QTextDocument *doc, const ChatMarkdownStyle &style, int from = 0) const;
    void replaceForeignPictures(QTextDocument *doc);
    // Puts a link in place of each picture that is no asset of the space; their addresses.
    static QStringList replaceForeignPicturesOf(QTextDocument *doc);
    // Puts a kept picture in place of each colour emoji.
    static void replaceColourEmoji(QTextDocument *doc);
    // The rules of the tables within a part of the view.
    void paintTableRules(QPainter &p, const QRect &exposed) const;
    // After a change of the text: the view's height follows it.
    void followTextHeight();
    // Lays the text out at the view's width again when a measurement left it at another.
    void syncTextWidth();
    void appendMarkdown(const QString &markdown, const ChatMarkdownStyle &style);
    // A part of the text read into a document of its own with the style's formats (none when
    // nothing of it shows).
    std::unique_ptr<QTextDocument> readPart(const QString &markdown, const ChatMarkdownStyle &style);
    // Inserts the part from a position (a block's start) on at the cursor, the start of an empty
    // block; for the whole part in a block of its own after the cursor's (`newBlock`) or in it.
    static void insertPart(QTextCursor &at, const QTextDocument &part, int from, bool newBlock);
    // Shows the parts after a position (the end of a block): the blocks there that read the
    // same stay as they are laid out, the rest is replaced.
    void replaceFrom(int position, std::initializer_list<const QTextDocument *> parts, const ChatMarkdownStyle &style);
    // The last block of a growing text when it is one paragraph on one line: only what it
    // gained since the point where its kept part ends is read and appended to it.
    bool appendToLine(const QString &markdown, const ChatMarkdownStyle &style);
    void keepLine(const QString &markdown, qsizetype start, const ChatMarkdownStyle &style);
    bool readLinePiece(QTextDocument &part, QStringView piece, QChar before, const ChatMarkdownStyle &style);
    void markFinished(int position);
    // The blocks from a position on keep the glyphs their layout shaped.
    static void keepShapes(QTextDocument *doc, int from);
    // Looks up the space's pictures named in the blocks from `from` on.
    void requestAssetPictures(int from);
    // Whether a paragraph of the laid-out text wraps at the document's text width.
    bool wrapsAtTextWidth() const;
    // Whether the text is laid out at a width it does not fill: nothing wraps and nothing, a
    // table neither, reaches the width.
    bool laidOutWithRoom() const;
    QString _given;    // the text last given
    QString _markdown; // the text the document shows
    QStringList _foreign;
    std::optional<int> _fittedWidth;
    QHash<QString, QImage> _assets;
    QColor _rule;
    ChatMarkdownStyle _style;
    bool _styled = false;
    mutable bool _quotes = false; // a block quote was read (the paint draws their rules)
    // The finished blocks of a growing text: their Markdown length, where they end in the
    // document, and the foreign pictures among them.
    qsizetype _finished = 0;
    int _finishedPosition = 0;
    QStringList _finishedForeign;
    // That line: where it starts in the text, how much of it stays (up to a point where no
    // inline span is open), where that part ends in the document and the foreign pictures
    // up to there.
    struct KeptLine {
        qsizetype start = -1;
        qsizetype kept = 0;
        int position = 0;
        QStringList foreign;
    };
    KeptLine _line;
    QStringList _pieceForeign; // the foreign pictures of the piece read last
    // Measurements of the current text (its revision), kept for the layout passes that ask again.
    std::uint64_t _revision = 1;
    struct Measured {
        std::uint64_t revision = 0;
        int width = 0, height = 0;
    };
    // Two widths: a layout pass may ask at the column's width and at the view's by turns.
    mutable Measured _measured[2];
    mutable int _measuredNext = 0;
    struct Ideal {
        std::uint64_t revision = 0;
        int width = 0;
        bool bounded = false; // the view's widest, the text being at least as wide
    };
    mutable Ideal _ideal;
    // Whether the finished blocks before a position wrap at a width (they stay as they are laid
    // out until the text is read whole again, a picture comes or the view changes: `_generation`).
    std::uint64_t _generation = 0;
    struct Wraps {
        std::uint64_t generation = ~std::uint64_t(0);
        qreal width = -1;
        int position = 0;
        bool wraps = false;
    };
    mutable Wraps _wraps;
    // A reading on a pooled thread (`setReadsOnWorker`): whether one is under way, its number
    // (the result of another is dropped), and the growing text given after it.
    bool _readsOnWorker = false;
    struct Reading {
        bool pending = false;
        std::uint64_t number = 0;
    };
    Reading _reading;
    struct Queued {
        QString markdown;
        ChatMarkdownStyle style;
    };
    std::optional<Queued> _queued;
};

} // namespace zorv
