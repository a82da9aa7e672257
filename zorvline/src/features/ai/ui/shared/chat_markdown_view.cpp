#include "features/ai/ui/shared/chat_markdown_view.h"
#include "moc_chat_markdown_view.cpp"
#include "kit/theme/text_scale.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "zorv_editor/editor/utils/link_utils.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_editor/widgets/edit_dialogs.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCache>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QGlyphRun>
#include <QMimeData>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QDesktopServices>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QRegularExpression>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QThread>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace zorv {

namespace {

struct ChatFragmentChange {
    int position;
    int length;
    QTextCharFormat format;
    bool replace = false; // the format replaces the fragment's (merged with it otherwise)
};

// A heading's size is the style's: the reader's size step (which the document would scale the
// default size by, over any size given) and point size go.
QTextCharFormat headingFormat(QTextCharFormat format, const QTextCharFormat &change) {
    format.clearProperty(QTextFormat::FontSizeAdjustment);
    format.clearProperty(QTextFormat::FontPointSize);
    format.merge(change);
    return format;
}

const QString kEmojiScheme = QStringLiteral("zorv-emoji:");
// The emoji's own text on its picture's format: copying takes it back.
constexpr int kEmojiTextProperty = QTextFormat::UserProperty + 0x104;

// Characters that may start or mark an emoji: the planes above the basic one, arrows, symbols
// and dingbats, a few others, the emoji presentation selector and the keycap.
bool mayBeEmojiChar(char32_t c) {
    return c >= 0x1F000 || (c >= 0x2190 && c <= 0x2BFF) || c == 0x3030 || c == 0x303D || c == 0x3297 ||
           c == 0x3299 || c == 0xFE0F || c == 0x20E3 || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 ||
           c == 0x2122 || c == 0x2139;
}

bool mayHoldEmoji(QStringView text) {
    for (const QChar c : text)
        if (c.isHighSurrogate() || mayBeEmojiChar(c.unicode()))
            return true;
    return false;
}

// Whether the lines read so far leave a code fence open, line by line.
struct CodeFences {
    bool fenced = false;
    QChar fence;
    void read(QStringView opener) {
        if (!opener.startsWith(u"```") && !opener.startsWith(u"~~~"))
            return;
        if (!fenced) {
            fenced = true;
            fence = opener.front();
        } else if (opener.front() == fence) {
            fenced = false;
        }
    }
};

// Full-width punctuation after which a line may be cut (it is no Markdown syntax).
bool isLineCutPunctuation(QChar c) { return QStringView(u"，。、；：！？").contains(c); }

// The last point of a one-line paragraph's piece where reading it in two parts reads as a
// whole: the start of a run of blanks, or after full-width punctuation followed by text; the
// later first. 0 when there is none.
QList<qsizetype> lineCuts(QStringView line) {
    QList<qsizetype> cuts;
    for (qsizetype i = line.size() - 1; i >= 1 && cuts.size() < 3; --i) {
        if (line[i] == u' ' && line[i - 1] != u' ')
            cuts.append(i);
        else if (isLineCutPunctuation(line[i - 1]) && !line[i].isSpace() && i < line.size())
            cuts.append(i);
    }
    return cuts;
}

// Whether a read piece leaves no inline span open: no delimiter or bracket shows as text and
// the piece has no HTML.
bool lineClosed(QStringView raw, const QTextDocument &read) {
    if (raw.contains(u'<'))
        return false;
    for (const QChar c : read.toPlainText())
        if (QStringView(u"*_`~[]\\").contains(c))
            return false;
    return true;
}

QString emojiName(const QString &cluster, int pixelSize) {
    QStringList points;
    for (const char32_t c : cluster.toUcs4())
        points.append(QString::number(uint(c), 16));
    return kEmojiScheme + points.join(u'-') + u'@' + QString::number(pixelSize);
}

// The cluster and pixel size a picture's name carries; an empty cluster when it is none.
std::pair<QString, int> emojiOfName(const QString &name) {
    if (!name.startsWith(kEmojiScheme))
        return {};
    const QStringView rest = QStringView(name).mid(kEmojiScheme.size());
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at <= 0)
        return {};
    bool ok = false;
    const int size = rest.mid(at + 1).toInt(&ok);
    if (!ok || size <= 0 || size > 512)
        return {};
    QString cluster;
    for (const QStringView point : rest.left(at).split(u'-')) {
        const uint c = point.toUInt(&ok, 16);
        if (!ok || c > 0x10FFFF)
            return {};
        cluster += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
    }
    return {cluster, size};
}

QFont emojiFont(int pixelSize) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(false);
    font.setItalic(false);
    return font;
}

int emojiPixelSize(const QFont &font) { return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(); }

struct EmojiLayout {
    bool colour = false;
    ChatEmojiPictures::Box box;
};

// One line of the cluster alone: whether a colour emoji font draws it, and its box.
EmojiLayout layOutEmoji(const QString &cluster, const QFont &font) {
    QTextLayout layout(cluster, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    EmojiLayout out;
    if (!line.isValid())
        return out;
    out.box = {line.naturalTextWidth(), line.ascent(), line.descent()};
    for (const QGlyphRun &run : layout.glyphRuns())
        if (run.rawFont().familyName().contains(QLatin1String("emoji"), Qt::CaseInsensitive))
            out.colour = true;
    return out;
}

QHash<QString, EmojiLayout> &emojiLayouts() {
    static QHash<QString, EmojiLayout> layouts;
    return layouts;
}

const EmojiLayout &emojiLayout(const QString &cluster, const QFont &font) {
    QHash<QString, EmojiLayout> &layouts = emojiLayouts();
    const QString key = cluster + u'\x1f' + font.key();
    auto it = layouts.find(key);
    if (it == layouts.end()) {
        if (layouts.size() >= 4096)
            layouts.clear();
        it = layouts.insert(key, layOutEmoji(cluster, font));
    }
    return *it;
}

QCache<QString, QImage> &emojiPictures() {
    static QCache<QString, QImage> pictures(ChatEmojiPictures::kLimit);
    return pictures;
}

int &emojiPicturesDrawn() {
    static int drawn = 0;
    return drawn;
}

} // namespace

bool ChatEmojiPictures::isColourEmoji(const QString &cluster, const QFont &font) {
    bool candidate = false;
    for (const char32_t c : cluster.toUcs4())
        candidate = candidate || mayBeEmojiChar(c);
    return candidate && emojiLayout(cluster, font).colour;
}

ChatEmojiPictures::Box ChatEmojiPictures::box(const QString &cluster, int pixelSize) {
    return emojiLayout(cluster, emojiFont(pixelSize)).box;
}

QImage ChatEmojiPictures::picture(const QString &cluster, int pixelSize, qreal devicePixelRatio) {
    const QString key = emojiName(cluster, pixelSize) + u'x' + QString::number(devicePixelRatio);
    if (const QImage *kept = emojiPictures().object(key))
        return *kept;
    const QFont font = emojiFont(pixelSize);
    const Box b = box(cluster, pixelSize);
    const QFontMetrics metrics(font);
    // As the text lays it out: its advance wide, its ascent and the font's descent high.
    const QSizeF size(std::max<qreal>(1, b.width), std::ceil(b.ascent) + metrics.descent());
    QImage image((size * devicePixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(0, std::ceil(b.ascent)), cluster);
    p.end();
    ++emojiPicturesDrawn();
    emojiPictures().insert(key, new QImage(image));
    return image;
}

int ChatEmojiPictures::kept() { return int(emojiPictures().size()); }

int ChatEmojiPictures::drawn() { return emojiPicturesDrawn(); }

std::function<void(const QUrl &)> &ChatMarkdownView::urlOpener() {
    static std::function<void(const QUrl &)> open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return open;
}

ChatMarkdownView::ChatMarkdownView(QWidget *parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("chatMarkdownView"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser#chatMarkdownView { background: transparent; }"));
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(this, &QTextBrowser::anchorClicked, this, &ChatMarkdownView::openLink);
    // Any change of the text or its formats makes the kept measurements stale.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { ++_revision; });
    // What the text control repaints (text, selection, cursor) is what changed of the view.
    QObject *control = nullptr;
    for (QObject *o : children())
        if (o->inherits("QWidgetTextControl"))
            control = o;
    if (control)
        connect(control, SIGNAL(updateRequest(QRectF)), this, SLOT(reportTextChange(QRectF)));
    else
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, &ChatMarkdownView::reportTextChange);
    connect(this, &QTextEdit::selectionChanged, this, [this] { Q_EMIT contentChanged(QRegion(rect())); });
}

void ChatMarkdownView::reportTextChange(const QRectF &rect) {
    if (!rect.isValid()) {
        Q_EMIT contentChanged(QRegion(this->rect()));
        return;
    }
    // Document coordinates, as the text edit maps them onto its viewport (the layout names all
    // below a changed block with a rectangle of the largest size).
    const QPointF offset(horizontalScrollBar()->value() - viewport()->x(), verticalScrollBar()->value() - viewport()->y());
    const QRectF onView = rect.translated(-offset) & QRectF(this->rect());
    if (onView.isEmpty())
        return;
    const QRect r = onView.toAlignedRect().adjusted(-1, -1, 1, 1) & this->rect();
    if (!r.isEmpty())
        Q_EMIT contentChanged(QRegion(r));
}

void ChatMarkdownView::changeEvent(QEvent *event) {
    ++_generation;
    QTextBrowser::changeEvent(event);
    Q_EMIT contentChanged(QRegion(rect()));
}

void ChatMarkdownView::focusInEvent(QFocusEvent *event) {
    QTextBrowser::focusInEvent(event);
    Q_EMIT contentChanged(QRegion(rect()));
}

void ChatMarkdownView::focusOutEvent(QFocusEvent *event) {
    QTextBrowser::focusOutEvent(event);
    Q_EMIT contentChanged(QRegion(rect()));
}

void ChatMarkdownView::openLink(const QUrl &url) {
    const QString address = url.toString();
    switch (editor::LinkUtils::classify(address)) {
    case editor::LinkOpening::refuse:
        return;
    case editor::LinkOpening::open:
        if (const auto &open = urlOpener())
            open(url);
        return;
    case editor::LinkOpening::ask:
        editor::EditDialogs::showOpenLinkQuestion(this, url, [url](bool agreed) {
            if (agreed)
                if (const auto &open = urlOpener())
                    open(url);
        });
        return;
    }
}

QVariant ChatMarkdownView::loadResource(int type, const QUrl &name) {
    // Nothing is read or fetched for the text: only the space's assets, once loaded, and the
    // kept emoji pictures.
    if (type == QTextDocument::ImageResource) {
        const QString key = name.toString();
        const auto it = _assets.find(key);
        if (it != _assets.end() && !it->isNull())
            return *it;
        if (const auto [cluster, size] = emojiOfName(key); !cluster.isEmpty())
            return ChatEmojiPictures::picture(cluster, size, devicePixelRatioF());
    }
    return QVariant();
}

QMimeData *ChatMarkdownView::createMimeDataFromSelection() const {
    QMimeData *data = QTextBrowser::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    if (!data || !cursor.hasSelection())
        return data;
    if (data->hasHtml()) {
        // Tables whose rules the paint draws go out with their borders drawn.
        static const QRegularExpression table(QStringLiteral("<table[^>]*>"));
        const QString html = data->html();
        QString out;
        qsizetype last = 0;
        for (auto it = table.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(html).mid(last, m.capturedStart() - last);
            out += m.captured().replace(QLatin1String("border-style:none;"), QLatin1String("border-style:solid;"));
            last = m.capturedEnd();
        }
        if (last > 0) {
            out += QStringView(html).mid(last);
            data->setHtml(out);
        }
    }
    // Each picture of the selection is an object character in the text, in order.
    QStringList objects;
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QString emoji = fragment.charFormat().stringProperty(kEmojiTextProperty);
            for (int i = 0; i < fragment.length(); ++i)
                if (fragment.position() + i >= from && fragment.position() + i < to)
                    objects.append(emoji);
        }
    if (objects.isEmpty() || std::all_of(objects.begin(), objects.end(), [](const QString &e) { return e.isEmpty(); }))
        return data;
    QString text = data->text();
    qsizetype next = 0;
    for (const QString &emoji : objects) {
        const qsizetype at = text.indexOf(QChar::ObjectReplacementCharacter, next);
        if (at < 0)
            break;
        if (emoji.isEmpty()) {
            next = at + 1;
            continue;
        }
        text.replace(at, 1, emoji);
        next = at + emoji.size();
    }
    data->setText(text);
    if (data->hasHtml()) {
        // Other programs cannot load the pictures: the emoji go as text.
        static const QRegularExpression picture(QStringLiteral("<img[^>]*src=\"(zorv-emoji:[^\"]*)\"[^>]*>"));
        QString html = data->html();
        QString out;
        qsizetype last = 0;
        for (auto it = picture.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(html).mid(last, m.capturedStart() - last);
            out += emojiOfName(m.captured(1)).first.toHtmlEscaped();
            last = m.capturedEnd();
        }
        out += QStringView(html).mid(last);
        data->setHtml(out);
    }
    return data;
}

namespace {

// The start of the last line of a text that starts a finished block (see `finishedLength`),
// -1 when none does; `afterBlank`: the text starts after a blank line outside code fences (at a
// finished block of a text it continues).
qsizetype lastFinishedStart(QStringView markdown, bool afterBlank) {
    // Lines that may belong to the block above, or change it (indented lines, list items,
    // table rows, quotes, HTML, link definitions), and rules, which read otherwise at the start
    // of a part, start no finished part; a star, dash or digit that marks no list item is text.
    static const QRegularExpression continues(QStringLiteral(
        "^(?:\\s|[*+\\-](?:[ \\t]|$)|\\d{1,9}[.)](?:[ \\t]|$)|[|>\\<\\[]|[*\\-_](?:[ \\t]*[*\\-_]){2,}[ \\t]*$)"));
    qsizetype finished = -1;
    CodeFences fences;
    qsizetype start = 0;
    while (start < markdown.size()) {
        qsizetype end = markdown.indexOf(u'\n', start);
        const bool complete = end >= 0;
        if (!complete)
            end = markdown.size();
        const QStringView line = markdown.mid(start, end - start);
        // The line being written (no line end yet) may still become anything.
        if (complete && !fences.fenced && afterBlank && !line.isEmpty() && !continues.match(line).hasMatch())
            finished = start;
        const QStringView opener = line.trimmed();
        fences.read(opener);
        afterBlank = !fences.fenced && opener.isEmpty();
        if (!complete)
            break;
        start = end + 1;
    }
    return finished;
}

} // namespace

qsizetype ChatMarkdownView::finishedLength(const QString &markdown) {
    return std::max<qsizetype>(0, lastFinishedStart(markdown, false));
}

QString ChatMarkdownView::withoutOpenListMarker(const QString &markdown) {
    static const QRegularExpression marker(QStringLiteral("^ {0,3}(?:[-*+]|\\d{1,9}[.)])[ \\t]*$"));
    const qsizetype lineStart = markdown.lastIndexOf(u'\n') + 1;
    if (lineStart < 2 || !marker.match(QStringView(markdown).mid(lineStart)).hasMatch())
        return markdown;
    const qsizetype above = markdown.lastIndexOf(u'\n', lineStart - 2) + 1;
    if (!QStringView(markdown).mid(above, lineStart - 1 - above).trimmed().isEmpty() ||
        QStringView(markdown).left(above).trimmed().isEmpty())
        return markdown;
    // Outside code fences only: there the marker is a line of code.
    CodeFences fences;
    for (const QStringView line : QStringView(markdown).left(above).split(u'\n'))
        fences.read(line.trimmed());
    return fences.fenced ? markdown : markdown.left(lineStart);
}

void ChatMarkdownView::setMarkdownText(const QString &given, const ChatMarkdownStyle &style, bool growing) {
    QTextDocument *doc = document();
    _given = given;
    // A reading under way: a growing text is read after it; any other now, the reading dropped.
    if (_reading.pending) {
        if (growing) {
            _queued = Queued{given, style};
            return;
        }
        _reading.pending = false;
        ++_reading.number;
        _queued.reset();
    }
    const bool givenGrowing = growing;
    const QString markdown = growing ? withoutOpenListMarker(given) : given;
    // The end of a reply that only extended the one shown reads like a growing one: its finished
    // blocks stay. A reference link definition can change blocks above it: then it is read whole.
    static const QRegularExpression definition(QStringLiteral("^ {0,3}\\[[^\\]]+\\]:"),
                                               QRegularExpression::MultilineOption);
    if (!growing && _finished > 0 && markdown.size() >= _markdown.size() &&
        QStringView(markdown).left(_finished) == QStringView(_markdown).left(_finished) &&
        !definition.match(markdown).hasMatch())
        growing = true;
    const bool sameStyle = _styled && style.text == _style.text && style.link == _style.link &&
                           style.codeBackground == _style.codeBackground && style.rule == _style.rule &&
                           style.lineHeight == _style.lineHeight && style.fontSize == _style.fontSize;
    // The text shown already (the end of a reply streamed whole): nothing to read.
    if (sameStyle && markdown == _markdown && !definition.match(markdown).hasMatch())
        return;
    const int linePosition = _line.position;
    if (growing && sameStyle && appendToLine(markdown, style)) {
        requestAssetPictures(linePosition);
        followTextHeight();
        return;
    }
    // A text that continues the finished blocks shown is looked at from their end on (the lines
    // above read as before).
    const bool samePrefix =
        _finished > 0 && QStringView(markdown).left(_finished) == QStringView(_markdown).left(_finished);
    const bool continues = samePrefix && markdown.size() > _finished;
    qsizetype finished = 0;
    if (growing) {
        const qsizetype after = continues ? lastFinishedStart(QStringView(markdown).mid(_finished), true) : -1;
        finished = after >= 0 ? _finished + after : finishedLength(markdown);
    }
    // A growing reply keeps the blocks it finished: only the text after them is read again.
    const bool keeps = growing && sameStyle && samePrefix && finished >= _finished;
    // The end of a reply is read at once.
    if (keeps && givenGrowing && _readsOnWorker) {
        startReading(markdown, finished, style);
        return;
    }
    _markdown = markdown;
    _style = style;
    _styled = true;
    const int readFrom = keeps ? _finishedPosition : 0;
    if (keeps) {
        const QString done = finished > _finished ? markdown.mid(_finished, finished - _finished) : QString();
        showParts(finished, style, readParts(done, markdown.mid(finished), partStyle(style)));
    } else {
        ++_generation;
        _foreign.clear();
        _quotes = false;
        // The reader sizes paragraph margins from the default font: it reads every text
        // with the view's own font (the style's font comes after), so a text read again
        // keeps its spacing.
        doc->setDefaultFont(font());
        doc->setMarkdown(finished > 0 ? markdown.left(finished) : markdown, QTextDocument::MarkdownDialectGitHub);
        doc->setDocumentMargin(0);
        keepShapes(doc, 0);
        replaceForeignPictures(doc);
        applyStyle(style);
        replaceColourEmoji(doc);
        _finished = finished;
        markFinished(doc->characterCount() - 1);
        if (finished > 0)
            appendMarkdown(markdown.mid(finished), style);
    }
    finishReading(markdown, finished, readFrom, growing);
}

void ChatMarkdownView::finishReading(const QString &markdown, qsizetype finished, int readFrom, bool growing) {
    _line = KeptLine();
    if (growing) {
        // The last line, when it starts a paragraph of its own.
        const qsizetype lineStart = markdown.lastIndexOf(u'\n') + 1;
        if (lineStart == 0 || (lineStart >= finished &&
                               lastFinishedStart(markdown.mid(finished) + u'\n', finished > 0) ==
                                   lineStart - finished))
            keepLine(markdown, lineStart, _style);
    }
    requestAssetPictures(readFrom);
    followTextHeight();
}

void ChatMarkdownView::showParts(qsizetype finished, const ChatMarkdownStyle &style, ReadParts parts) {
    // The colour emoji's pictures are kept for the UI thread.
    for (QTextDocument *part : {parts.done.get(), parts.open.get()})
        if (part)
            replaceColourEmoji(part);
    _quotes = _quotes || parts.quotes;
    const QStringList doneForeign = _finishedForeign + parts.doneForeign;
    // One edit: the document is laid out once, from the first changed block, when it ends.
    QTextCursor edit(document());
    edit.beginEditBlock();
    replaceFrom(_finishedPosition, {parts.done.get(), parts.open.get()}, style);
    if (finished > _finished) {
        _finished = finished;
        _foreign = doneForeign;
        markFinished(_finishedPosition + (parts.done ? parts.done->characterCount() : 0));
    }
    _foreign = doneForeign + parts.openForeign;
    edit.endEditBlock();
}

void ChatMarkdownView::startReading(const QString &markdown, qsizetype finished, const ChatMarkdownStyle &style) {
    // What the reading needs of the view is taken now: the pooled thread reads copies only.
    _reading.pending = true;
    const std::uint64_t number = ++_reading.number;
    const QString done = finished > _finished ? markdown.mid(_finished, finished - _finished) : QString();
    const QString open = markdown.mid(finished);
    const PartStyle with = partStyle(style);
    QThread *ui = thread();
    using Result = std::shared_ptr<ReadParts>;
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, number, markdown, finished, style] {
        watcher->deleteLater();
        const Result parts = watcher->result();
        if (!_reading.pending || number != _reading.number || !parts)
            return;
        _reading.pending = false;
        _markdown = markdown;
        _style = style;
        _styled = true;
        const int readFrom = _finishedPosition;
        showParts(finished, style, std::move(*parts));
        finishReading(markdown, finished, readFrom, true);
        // The text given meanwhile continues this one.
        if (std::optional<Queued> next = std::exchange(_queued, std::nullopt))
            setMarkdownText(next->markdown, next->style, true);
        Q_EMIT textRead();
    });
    watcher->setFuture(QtConcurrent::run([done, open, with, ui]() -> Result {
        auto parts = std::make_shared<ReadParts>(readParts(done, open, with));
        for (QTextDocument *part : {parts->done.get(), parts->open.get()})
            if (part)
                part->moveToThread(ui);
        return parts;
    }));
}

bool ChatMarkdownView::readLinePiece(QTextDocument &part, QStringView piece, QChar before,
                                     const ChatMarkdownStyle &style) {
    // A piece that continues a line is read after the character before it (a letter before a
    // blank), which is then removed: its delimiters read as they do in the whole line.
    part.setDefaultFont(font());
    part.setMarkdown(before.isNull() ? piece.toString() : QString(before) + piece.toString(), QTextDocument::MarkdownDialectGitHub);
    if (part.blockCount() != 1 || !part.rootFrame()->childFrames().isEmpty())
        return false;
    const QTextBlock block = part.begin();
    const QTextBlockFormat f = block.blockFormat();
    if (block.textList() || f.headingLevel() > 0 || f.intProperty(QTextFormat::BlockQuoteLevel) > 0 ||
        f.hasProperty(QTextFormat::BlockCodeFence) || f.nonBreakableLines() ||
        f.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
        return false;
    if (!before.isNull()) {
        if (!block.text().startsWith(before))
            return false;
        QTextCursor first(&part);
        first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    part.setDocumentMargin(0);
    const QStringList foreign = _foreign;
    replaceForeignPictures(&part);
    _pieceForeign = _foreign.mid(foreign.size());
    _foreign = foreign;
    styleDocument(&part, style);
    replaceColourEmoji(&part);
    return true;
}

void ChatMarkdownView::keepLine(const QString &markdown, qsizetype start, const ChatMarkdownStyle &style) {
    const QStringView line = QStringView(markdown).mid(start);
    QTextDocument *doc = document();
    const QTextBlock last = doc->lastBlock();
    if (line.isEmpty() || line.contains(u'\n') || !last.isValid() || last.textList() || last.blockFormat().headingLevel() > 0 ||
        last.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0 || QTextCursor(last).currentTable())
        return;
    // The line is a block of its own, the document's last.
    if (start > 0 ? doc->blockCount() < 2 : doc->blockCount() != 1)
        return;
    const QList<qsizetype> cuts = lineCuts(line);
    // The rest holds no picture: the foreign pictures up to the cut are all there are.
    if (cuts.isEmpty() || line.mid(cuts.front()).contains(u"!["))
        return;
    QTextDocument piece;
    if (readLinePiece(piece, line.left(cuts.front()), QChar(), style) && lineClosed(line.left(cuts.front()), piece))
        _line = {start, cuts.front(), last.position() + piece.characterCount() - 1, _foreign};
}

bool ChatMarkdownView::appendToLine(const QString &markdown, const ChatMarkdownStyle &style) {
    if (_line.start < 0 || _line.kept <= 0)
        return false;
    const qsizetype kept = _line.start + _line.kept;
    if (markdown.size() < _markdown.size() || QStringView(markdown).left(kept) != QStringView(_markdown).left(kept))
        return false;
    const QStringView line = QStringView(markdown).mid(_line.start);
    // A new line may start a block, or make the line a heading.
    if (line.contains(u'\n'))
        return false;
    const QStringView rest = line.mid(_line.kept);
    const QChar before = isLineCutPunctuation(line[_line.kept - 1]) ? line[_line.kept - 1] : QChar(u'a');
    QTextDocument part;
    if (!readLinePiece(part, rest, before, style))
        return false;
    QTextDocument *doc = document();
    if (_line.position > doc->characterCount() - 1)
        return false;
    _markdown = markdown;
    _foreign = _line.foreign + _pieceForeign;
    QTextCursor at(doc);
    at.beginEditBlock();
    at.setPosition(_line.position);
    at.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    at.removeSelectedText();
    if (part.characterCount() > 1)
        at.insertFragment(QTextDocumentFragment(&part));
    keepShapes(doc, _line.position);
    at.endEditBlock();
    // The next cut: a later point of the rest where no span is open.
    for (const qsizetype cut : lineCuts(rest)) {
        QTextDocument piece;
        if (!readLinePiece(piece, rest.left(cut), before, style) || !lineClosed(rest.left(cut), piece))
            continue;
        _line.position += piece.characterCount() - 1;
        _line.kept += cut;
        _line.foreign += _pieceForeign;
        break;
    }
    return true;
}

void ChatMarkdownView::keepShapes(QTextDocument *doc, int from) {
    // A block's layout keeps the glyphs it shaped: the paint draws them as laid out (the text
    // was shaped once more at each paint of a block).
    for (QTextBlock block = doc->findBlock(std::max(0, from)); block.isValid(); block = block.next())
        if (QTextLayout *layout = block.layout(); layout && !layout->cacheEnabled())
            layout->setCacheEnabled(true);
}

void ChatMarkdownView::markFinished(int position) {
    _finishedPosition = position;
    _finishedForeign = _foreign;
}

std::unique_ptr<QTextDocument> ChatMarkdownView::readPartWith(const QString &markdown, const PartStyle &with,
                                                              QStringList &foreign, bool &quotes) {
    if (markdown.trimmed().isEmpty())
        return nullptr;
    auto part = std::make_unique<QTextDocument>();
    part->setUndoRedoEnabled(false);
    part->setDefaultFont(with.readFont);
    part->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    if (part->characterCount() <= 1) // an opened fence and nothing in it yet: nothing shows
        return nullptr;
    part->setDocumentMargin(0);
    foreign += replaceForeignPicturesOf(part.get());
    quotes = styleWith(part.get(), with) || quotes;
    return part;
}

ChatMarkdownView::ReadParts ChatMarkdownView::readParts(const QString &done, const QString &open, const PartStyle &with) {
    ReadParts parts;
    parts.done = readPartWith(done, with, parts.doneForeign, parts.quotes);
    parts.open = readPartWith(open, with, parts.openForeign, parts.quotes);
    return parts;
}

std::unique_ptr<QTextDocument> ChatMarkdownView::readPart(const QString &markdown, const ChatMarkdownStyle &style) {
    bool quotes = false;
    std::unique_ptr<QTextDocument> part = readPartWith(markdown, partStyle(style), _foreign, quotes);
    _quotes = _quotes || quotes;
    if (part)
        replaceColourEmoji(part.get());
    return part;
}

void ChatMarkdownView::appendMarkdown(const QString &markdown, const ChatMarkdownStyle &style) {
    const std::unique_ptr<QTextDocument> part = readPart(markdown, style);
    if (!part)
        return;
    QTextCursor at(document());
    at.beginEditBlock();
    at.movePosition(QTextCursor::End);
    const int start = at.position();
    insertPart(at, *part, 0, true);
    keepShapes(document(), start);
    // The appended tables take the style's frame format.
    styleTables(document(), style, start);
    at.endEditBlock();
}

void ChatMarkdownView::insertPart(QTextCursor &at, const QTextDocument &part, int from, bool newBlock) {
    if (from > 0) {
        // From the block end before the position: the copy carries the block's formats and its
        // list. The empty block it leaves at the cursor goes.
        const int start = at.position();
        QTextCursor piece(const_cast<QTextDocument *>(&part));
        piece.setPosition(from - 1);
        piece.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        at.insertFragment(QTextDocumentFragment(piece));
        if (newBlock)
            return;
        QTextCursor empty(at.document());
        empty.setPosition(start);
        empty.setPosition(start + 1, QTextCursor::KeepAnchor);
        empty.removeSelectedText();
        return;
    }
    // A block in the part's first formats, and the part.
    const QTextBlock first = part.begin();
    if (newBlock) {
        at.insertBlock(first.blockFormat(), first.charFormat());
    } else {
        at.setBlockFormat(first.blockFormat());
        at.setBlockCharFormat(first.charFormat());
    }
    at.insertFragment(QTextDocumentFragment(&part));
}

namespace {

// Whether two blocks (of two documents, outside tables) show alike: their text, formats and
// fragments, and their list (its format, and whether the block above is in it too).
bool sameBlock(const QTextBlock &a, const QTextBlock &b) {
    if (a.length() != b.length() || a.text() != b.text() || a.charFormat() != b.charFormat())
        return false;
    QTextBlockFormat fa = a.blockFormat(), fb = b.blockFormat();
    fa.clearProperty(QTextFormat::ObjectIndex);
    fb.clearProperty(QTextFormat::ObjectIndex);
    if (fa != fb)
        return false;
    const QTextList *la = a.textList(), *lb = b.textList();
    if (bool(la) != bool(lb) || (la && la->format() != lb->format()))
        return false;
    const bool aboveA = la && a.previous().isValid() && a.previous().textList() == la;
    const bool aboveB = lb && b.previous().isValid() && b.previous().textList() == lb;
    if (aboveA != aboveB)
        return false;
    auto ia = a.begin(), ib = b.begin();
    for (; !ia.atEnd() && !ib.atEnd(); ++ia, ++ib) {
        const QTextFragment x = ia.fragment(), y = ib.fragment();
        if (x.length() != y.length() || x.charFormat() != y.charFormat())
            return false;
    }
    return ia.atEnd() && ib.atEnd();
}

} // namespace

void ChatMarkdownView::replaceFrom(int position, std::initializer_list<const QTextDocument *> parts,
                                   const ChatMarkdownStyle &style) {
    QTextDocument *doc = document();
    // The blocks the parts read as, in order, up to the first table.
    struct Read {
        const QTextDocument *part;
        QTextBlock block;
    };
    QList<Read> reads;
    bool table = false;
    for (const QTextDocument *part : parts) {
        if (!part || table)
            continue;
        for (auto it = part->rootFrame()->begin(); !it.atEnd(); ++it) {
            if (it.currentFrame()) {
                table = true;
                break;
            }
            reads.append({part, it.currentBlock()});
        }
    }
    // The blocks shown after the position that read the same stay, with their layout.
    const QTextBlock finished = doc->findBlock(position);
    const auto inRoot = [doc](const QTextBlock &block) { return doc->frameAt(block.position()) == doc->rootFrame(); };
    QList<QTextBlock> shown;
    for (QTextBlock block = finished.next(); shown.size() < reads.size() && block.isValid(); block = block.next()) {
        if (!inRoot(block) || !sameBlock(block, reads[shown.size()].block))
            break;
        shown.append(block);
    }
    qsizetype kept = shown.size();
    // The block above a table is read with it; a list goes whole (its items would make two lists).
    if (table && kept == reads.size())
        kept = std::max<qsizetype>(0, kept - 1);
    for (qsizetype i = 0; i < kept; ++i)
        if (const QTextList *list = reads[i].block.textList()) {
            qsizetype items = 0;
            for (qsizetype j = i; j < kept; ++j)
                items += reads[j].block.textList() == list;
            if (items < list->count()) {
                kept = i;
                break;
            }
        }
    // What goes starts outside tables.
    while (kept > 0 && shown[kept - 1].next().isValid() && !inRoot(shown[kept - 1].next()))
        --kept;
    const QTextBlock last = kept > 0 ? shown[kept - 1] : finished;
    const QTextBlock next = last.next();
    QTextCursor at(doc);
    if (kept == reads.size()) {
        // Nothing new: what shows after the kept blocks goes.
        if (!next.isValid())
            return;
        at.beginEditBlock();
        const QTextBlockFormat blockFormat = last.blockFormat();
        const QTextCharFormat charFormat = last.charFormat();
        at.setPosition(last.position() + last.length() - 1);
        at.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        at.removeSelectedText();
        // The kept block takes its formats back from the removed block it was joined to.
        at.setBlockFormat(blockFormat);
        at.setBlockCharFormat(charFormat);
        at.endEditBlock();
        return;
    }
    at.beginEditBlock();
    // The blocks from the first that reads otherwise go (the kept ones keep their layout); the
    // document's last block stays at their place, empty.
    bool newBlock = !next.isValid();
    if (next.isValid()) {
        at.setPosition(next.position());
        at.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        at.removeSelectedText();
    } else {
        at.movePosition(QTextCursor::End);
    }
    const int start = at.position();
    // The rest of the part the first changed block is in, and the parts after it.
    const QTextDocument *from = reads[kept].part;
    bool reached = false;
    for (const QTextDocument *part : parts) {
        reached = reached || (part && part == from);
        if (!reached || !part)
            continue;
        insertPart(at, *part, part == from ? reads[kept].block.position() : 0, newBlock);
        newBlock = true;
    }
    keepShapes(doc, start);
    // The inserted tables take the style's frame format.
    styleTables(doc, style, start);
    at.endEditBlock();
}

void ChatMarkdownView::replaceForeignPictures(QTextDocument *doc) { _foreign += replaceForeignPicturesOf(doc); }

QStringList ChatMarkdownView::replaceForeignPicturesOf(QTextDocument *doc) {
    struct Picture {
        int position;
        QString name, alt;
    };
    QList<Picture> pictures;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (editor::markdownAssetId(image.name()))
                continue;
            for (int i = 0; i < fragment.length(); ++i)
                pictures.append({fragment.position() + i, image.name(), image.stringProperty(QTextFormat::ImageAltText)});
        }
    // From the end, so earlier positions stay valid.
    for (qsizetype i = pictures.size() - 1; i >= 0; --i) {
        const Picture &p = pictures[i];
        QTextCursor cursor(doc);
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(p.name);
        link.setFontUnderline(true);
        cursor.insertText(p.alt.trimmed().isEmpty() ? p.name : p.alt, link);
    }
    QStringList names;
    for (const Picture &p : pictures)
        names.append(p.name);
    return names;
}

void ChatMarkdownView::replaceColourEmoji(QTextDocument *doc) {
    struct Found {
        int position, length;
        QString cluster;
        QTextCharFormat format;
        QFont font;
    };
    QList<Found> found;
    const QFont base = doc->defaultFont();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (!mayHoldEmoji(block.text()))
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.charFormat().isImageFormat())
                continue;
            const QString text = fragment.text();
            if (!mayHoldEmoji(text))
                continue;
            const QFont font = fragment.charFormat().font().resolve(base);
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
            qsizetype from = 0;
            for (qsizetype to = clusters.toNextBoundary(); to > 0; from = to, to = clusters.toNextBoundary()) {
                const QString cluster = text.mid(from, to - from);
                if (mayHoldEmoji(cluster) && ChatEmojiPictures::isColourEmoji(cluster, font))
                    found.append({fragment.position() + int(from), int(to - from), cluster, fragment.charFormat(), font});
            }
        }
    }
    if (found.isEmpty())
        return;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // From the end, so earlier positions stay valid.
    for (qsizetype i = found.size() - 1; i >= 0; --i) {
        const Found &f = found[i];
        const int size = emojiPixelSize(f.font);
        const ChatEmojiPictures::Box box = ChatEmojiPictures::box(f.cluster, size);
        QTextImageFormat picture;
        picture.merge(f.format);
        picture.setObjectType(QTextFormat::ImageObject);
        picture.setName(emojiName(f.cluster, size));
        picture.setWidth(std::max<qreal>(1, box.width));
        picture.setHeight(std::ceil(box.ascent) + QFontMetrics(emojiFont(size)).descent());
        // An inline picture stands on the baseline; at the line's bottom its lower part falls
        // where the glyph's would.
        picture.setVerticalAlignment(QTextCharFormat::AlignBottom);
        picture.setFont(emojiFont(size), QTextCharFormat::FontPropertiesSpecifiedOnly);
        picture.setProperty(kEmojiTextProperty, f.cluster);
        cursor.setPosition(f.position);
        cursor.setPosition(f.position + f.length, QTextCursor::KeepAnchor);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), picture);
    }
    cursor.endEditBlock();
}

void ChatMarkdownView::applyStyle(const ChatMarkdownStyle &style) {
    QFont base = font();
    base.setPixelSize(scaledTextPixels(style.fontSize));
    document()->setDefaultFont(base);
    styleDocument(document(), style);
    QPalette p = palette();
    p.setColor(QPalette::Text, style.text);
    setPalette(p);
    _rule = style.rule;
}

ChatMarkdownView::PartStyle ChatMarkdownView::partStyle(const ChatMarkdownStyle &style) const {
    PartStyle with;
    with.readFont = font();
    with.styleFont = font();
    with.styleFont.setPixelSize(scaledTextPixels(style.fontSize));
    with.style = style;
    with.ownRules = qFuzzyCompare(devicePixelRatioF(), 1.0);
    return with;
}

void ChatMarkdownView::styleDocument(QTextDocument *doc, const ChatMarkdownStyle &style) const {
    if (styleWith(doc, partStyle(style)))
        _quotes = true;
}

bool ChatMarkdownView::styleWith(QTextDocument *doc, const PartStyle &with) {
    const ChatMarkdownStyle &style = with.style;
    const QFont &base = with.styleFont;
    bool quotes = false;
    QList<ChatFragmentChange> changes;
    QList<std::pair<int, QTextBlockFormat>> blocks;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        const int heading = bf.headingLevel();
        const bool codeBlock = bf.hasProperty(QTextFormat::BlockCodeFence) || bf.nonBreakableLines();
        bf.setLineHeight(style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        if (codeBlock) {
            bf.setBackground(style.codeBackground);
            bf.setLineHeight(130, QTextBlockFormat::ProportionalHeight);
        }
        if (bf.intProperty(QTextFormat::BlockQuoteLevel) > 0) {
            bf.setLeftMargin(12.0 * bf.intProperty(QTextFormat::BlockQuoteLevel));
            quotes = true;
        }
        blocks.append({block.position(), bf});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat cf = fragment.charFormat();
            if (cf.isImageFormat())
                continue;
            const bool code = cf.fontFixedPitch() || codeBlock;
            QTextCharFormat change;
            change.setForeground(style.text);
            if (heading > 0) {
                static const int sizes[] = {20, 18, 17};
                QFont f = base;
                f.setPixelSize(scaledTextPixels(heading <= 3 ? sizes[heading - 1] : 15));
                f.setBold(true);
                change.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
            } else if (code) {
                QFont f = richtext::asFixedPitch(base);
                f.setPixelSize(scaledTextPixels(12));
                f.setBold(cf.fontWeight() >= QFont::Bold);
                change.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
                if (!codeBlock)
                    change.setBackground(style.codeBackground);
            } else {
                QFont f = base;
                f.setBold(cf.fontWeight() >= QFont::Bold);
                f.setItalic(cf.fontItalic());
                f.setStrikeOut(cf.fontStrikeOut());
                change.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
            }
            if (cf.isAnchor()) {
                change.setForeground(style.link);
                change.setFontUnderline(true);
            }
            if (heading > 0)
                changes.append({fragment.position(), fragment.length(), headingFormat(cf, change), true});
            else
                changes.append({fragment.position(), fragment.length(), change});
        }
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const auto &[position, format] : blocks) {
        cursor.setPosition(position);
        cursor.setBlockFormat(format);
        if (format.headingLevel() > 0)
            cursor.setBlockCharFormat(headingFormat(cursor.blockCharFormat(), QTextCharFormat()));
    }
    for (const ChatFragmentChange &c : changes) {
        cursor.setPosition(c.position);
        cursor.setPosition(c.position + c.length, QTextCursor::KeepAnchor);
        if (c.replace)
            cursor.setCharFormat(c.format);
        else
            cursor.mergeCharFormat(c.format);
    }
    cursor.endEditBlock();
    styleTablesWith(doc, with, 0);
    return quotes;
}

void ChatMarkdownView::styleTables(QTextDocument *doc, const ChatMarkdownStyle &style, int from) const {
    styleTablesWith(doc, partStyle(style), from);
}

void ChatMarkdownView::styleTablesWith(QTextDocument *doc, const PartStyle &with, int from) {
    // Tables: thin borders in the rule colour. On a screen of whole pixels the paint draws
    // them (`paintTableRules`), the layout keeping their room.
    const bool ownRules = with.ownRules;
    const ChatMarkdownStyle &style = with.style;
    for (QTextFrame *frame : doc->rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame); table && table->firstPosition() >= from) {
            QTextTableFormat tf = table->format();
            tf.setBorder(1);
            tf.setBorderStyle(ownRules ? QTextFrameFormat::BorderStyle_None : QTextFrameFormat::BorderStyle_Solid);
            tf.setBorderBrush(style.rule);
            tf.setBorderCollapse(true);
            tf.setCellPadding(4);
            tf.setCellSpacing(0);
            // A table styled by an earlier reading of a growing reply keeps its format: setting
            // it again lays the whole document out again.
            if (tf != table->format())
                table->setFormat(tf);
        }
}

void ChatMarkdownView::requestAssetPictures(int from) {
    QStringList names;
    QTextDocument *doc = document();
    // The blocks read again only (a long reply's earlier pictures were looked up at its
    // earlier readings).
    QTextBlock first = doc->findBlock(std::max(0, from));
    if (first.isValid() && first.previous().isValid())
        first = first.previous();
    for (QTextBlock block = first.isValid() ? first : doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat() &&
                !fragment.charFormat().hasProperty(kEmojiTextProperty))
                names.append(fragment.charFormat().toImageFormat().name());
        }
    names.removeDuplicates();
    // Pictures loaded for an earlier text of a growing reply are not looked up again.
    names.removeIf([this](const QString &name) { return _assets.contains(name); });
    if (names.isEmpty())
        return;
    QPointer<ChatMarkdownView> self(this);
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    fireAndForget([](QPointer<ChatMarkdownView> self, QStringList names, QString spaceId) -> QCoro::Task<> {
        ZorvWebAssetsFileManager assets(spaceId);
        for (const QString &name : names) {
            const std::optional<QString> uuid = editor::markdownAssetId(name);
            if (!uuid)
                continue;
            std::optional<editor::ZorvAssetsFile> file;
            try {
                file = co_await assets.getFileInfo(*uuid);
            } catch (...) {
                continue;
            }
            if (!self)
                co_return;
            if (!file || !file->path)
                continue;
            QImage image(*file->path);
            if (image.isNull())
                continue;
            self->_assets.insert(name, image.width() > 600 ? image.scaledToWidth(600, Qt::SmoothTransformation) : image);
            self->document()->markContentsDirty(0, self->document()->characterCount());
            ++self->_revision;
            ++self->_generation;
            self->followTextHeight();
            self->viewport()->update();
            Q_EMIT self->contentChanged(QRegion(self->rect()));
        }
    }(self, names, spaceId));
}

void ChatMarkdownView::setFittedWidth(std::optional<int> width) {
    _fittedWidth = width;
    if (width)
        setFixedWidth(*width);
    else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

int ChatMarkdownView::heightForWidth(int width) const {
    QTextDocument *doc = document();
    // The view is never wider than its widest (a column asks with its own, wider width; the
    // whole text was laid out at that width and back at each reading).
    width = std::max(1, std::min(width, maximumWidth()));
    // The text laid out at its own width answers at once; another width is laid out once
    // for each text and kept (a layout pass asks several times).
    if (qFuzzyCompare(doc->textWidth(), qreal(width)))
        return int(std::ceil(doc->size().height()));
    // A text with room at its width is as high at any wider one (a bubble's column asks with
    // its own width, wider than the text).
    if (width > doc->textWidth() && laidOutWithRoom())
        return int(std::ceil(doc->size().height()));
    // Laid out without a limit (its natural width measured), the text is as high at any width
    // it fits in: the column's and the view's own, when the view is shown.
    if (doc->textWidth() < 0 && doc->idealWidth() < width - 0.5)
        return int(std::ceil(doc->size().height()));
    for (const Measured &m : _measured)
        if (m.revision == _revision && m.width == width)
            return m.height;
    // The text stays laid out at the asked width (the view is most often given it next); a
    // paint or a press at another width lays it out at the view's first.
    doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));
    _measured[_measuredNext] = {_revision, width, height};
    _measuredNext = 1 - _measuredNext;
    return height;
}

void ChatMarkdownView::followTextHeight() {
    // The height a resize pinned the view at is the old text's: the view takes its new text's
    // height at its width (held there, the view kept the first lines of a growing reply only).
    if (width() > 0 && minimumHeight() > 0 && minimumHeight() == maximumHeight()) {
        const int h = heightForWidth(width());
        if (h != minimumHeight()) {
            setMinimumHeight(h);
            setMaximumHeight(h);
        }
    }
    updateGeometry();
}

void ChatMarkdownView::syncTextWidth() {
    const qreal width = viewport()->width();
    if (width > 0 && !qFuzzyCompare(document()->textWidth(), width))
        document()->setTextWidth(width);
}

bool ChatMarkdownView::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::ToolTip:
        syncTextWidth();
        break;
    default:
        break;
    }
    return QTextBrowser::viewportEvent(event);
}

int ChatMarkdownView::idealTextWidth() const {
    const int widest = maximumWidth();
    if (_ideal.revision == _revision && (!_ideal.bounded || _ideal.width == widest))
        return _ideal.width;
    QTextDocument *doc = document();
    // A text that already wraps a paragraph at the view's widest is at least that wide, and the
    // view is no wider: a long reply is not laid out twice more (without a limit and back) at
    // every reading.
    if (widest < QWIDGETSIZE_MAX && doc->textWidth() >= widest && wrapsAtTextWidth()) {
        _ideal = {_revision, widest, true};
        return widest;
    }
    // Laid out without a limit, or at a width that nothing had to fit in (no paragraph wraps
    // and nothing, a table neither, reaches the width), the layout at hand has the natural width.
    // A width of none (a view not shown yet) is no layout to look at: each glyph on a line.
    const qreal current = doc->textWidth();
    if (current < 0 || (current > 0 && laidOutWithRoom())) {
        const int ideal = int(std::ceil(doc->idealWidth())) + 1;
        _ideal = {_revision, ideal, false};
        return ideal;
    }
    // The natural width: the text laid out without a width limit, and left so (the heights at
    // the widths it fits in are that layout's; a paint lays it out at the view's width).
    doc->setTextWidth(-1);
    const int ideal = int(std::ceil(doc->idealWidth())) + 1;
    _ideal = {_revision, ideal, false};
    return ideal;
}

bool ChatMarkdownView::laidOutWithRoom() const {
    QTextDocument *doc = document();
    // The view stands as wide as its text and a pixel (the natural width rounded up, and one):
    // the text has room when it is narrower than the width by any part of a pixel.
    return doc->textWidth() >= 0 && !wrapsAtTextWidth() && doc->idealWidth() < doc->textWidth() - 0.5;
}

bool ChatMarkdownView::wrapsAtTextWidth() const {
    QTextDocument *doc = document();
    doc->size(); // lays out what is not laid out yet
    // The finished blocks of a growing reply looked at before at this width are not looked at
    // again (a long reply's hundreds of blocks at each reading).
    const qreal width = doc->textWidth();
    const bool known = _wraps.generation == _generation && _wraps.width == width && _wraps.position <= _finishedPosition;
    if (known && _wraps.wraps)
        return true;
    const int from = known ? _wraps.position : 0;
    // Paragraphs of the document itself, not table cells; a line break of the text's own
    // (a hard break) is no wrap.
    bool wraps = false;
    int finishedWraps = -1; // the first finished block that wraps
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        if (!block.layout() || block.layout()->lineCount() < 2 || doc->frameAt(block.position()) != doc->rootFrame())
            continue;
        if (!block.text().contains(QChar::LineSeparator)) {
            wraps = true;
            if (block.position() + block.length() - 1 <= _finishedPosition)
                finishedWraps = block.position();
            break;
        }
    }
    if (_finished > 0)
        _wraps = {_generation, width, finishedWraps >= 0 ? finishedWraps : _finishedPosition, finishedWraps >= 0};
    return wraps;
}

QSize ChatMarkdownView::sizeHint() const {
    const int width = _fittedWidth ? *_fittedWidth : idealTextWidth();
    return QSize(width, heightForWidth(width > 0 ? (this->width() > 0 ? this->width() : width) : width));
}

QSize ChatMarkdownView::minimumSizeHint() const { return QSize(0, 0); }

void ChatMarkdownView::resizeEvent(QResizeEvent *event) {
    // The text edit lays the whole text out again at any change of width, even to the width
    // the text is laid out at already (a measurement for the coming width).
    if (event->oldSize().width() != event->size().width() && qFuzzyCompare(document()->textWidth(), qreal(viewport()->width())))
        QAbstractScrollArea::resizeEvent(event);
    else
        QTextBrowser::resizeEvent(event);
    syncTextWidth();
    const int h = int(std::ceil(document()->size().height()));
    if (h != height()) {
        setMinimumHeight(h);
        setMaximumHeight(h);
    }
}

void ChatMarkdownView::paintEvent(QPaintEvent *event) {
    QTextBrowser::paintEvent(event);
    const bool tables = !document()->rootFrame()->childFrames().isEmpty();
    if (!_quotes && !tables)
        return;
    QPainter p(viewport());
    const QRect exposed = event->rect();
    if (tables)
        paintTableRules(p, exposed);
    if (!_quotes)
        return;
    // Block quotes: a rule along their left edge, for the blocks the paint shows (from the one
    // above its top on; blocks lie in their order from top to bottom).
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const int scroll = verticalScrollBar()->value();
    const int at = layout->hitTest(QPointF(0, exposed.top() + scroll), Qt::FuzzyHit);
    QTextBlock block = at >= 0 ? document()->findBlock(at) : document()->begin();
    if (block.isValid() && block.previous().isValid())
        block = block.previous();
    for (; block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block).translated(0, -scroll);
        if (box.top() > exposed.bottom() + 1)
            break;
        const int level = block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
        if (level <= 0)
            continue;
        for (int i = 0; i < level; ++i)
            p.fillRect(QRectF(box.left() + 12.0 * i + 2, box.top(), 3, box.height()), _rule);
    }
}

void ChatMarkdownView::paintTableRules(QPainter &p, const QRect &exposed) const {
    // The grid of each table the paint shows, one pixel wide in the rule colour, where the
    // layout's collapsed borders run: the tables are laid out with them and drawn without
    // (the text layout's own drawing of collapsed borders looked every cell's neighbours up
    // at each paint and cost more than the text).
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRectF shown = QRectF(exposed).translated(-offset);
    const QList<QTextFrame *> frames = doc->rootFrame()->childFrames();
    // A table's box is that of its first cell's content on, as large as the table, and the
    // tables lie in their order from top to bottom: the first that reaches the paint's top.
    constexpr qreal kAround = 8;
    const auto first = std::partition_point(frames.begin(), frames.end(), [&](QTextFrame *frame) {
        return layout->frameBoundingRect(frame).bottom() + kAround < shown.top();
    });
    const auto contentAt = [&](const QTextTableCell &cell) {
        const QTextBlock block = cell.firstCursorPosition().block();
        const QTextBlockFormat f = block.blockFormat();
        return layout->blockBoundingRect(block).topLeft() - QPointF(f.leftMargin(), f.topMargin());
    };
    const QRectF clip = QRectF(exposed).adjusted(-1, -1, 1, 1);
    const auto fill = [&](const QRectF &rule) {
        const QRectF at = rule.translated(offset);
        if (at.intersects(clip))
            p.fillRect(at, _rule);
    };
    for (auto it = first; it != frames.end(); ++it) {
        auto *table = qobject_cast<QTextTable *>(*it);
        const QRectF box = layout->frameBoundingRect(*it);
        if (box.top() - kAround > shown.bottom())
            break;
        if (!table || table->rows() <= 0 || table->columns() <= 0)
            continue;
        const QTextTableFormat tf = table->format();
        if (tf.borderStyle() != QTextFrameFormat::BorderStyle_None || tf.border() <= 0)
            continue; // drawn by the layout
        // A rule's right (lower) edge lies the cell padding and half the border before the
        // content of the cells after it; the last one four border widths inside the table's
        // size from the first.
        const qreal inset = tf.cellPadding() + tf.border() / 2;
        const QPointF origin = contentAt(table->cellAt(0, 0)) - QPointF(inset, inset);
        QList<qreal> xs, ys;
        for (int c = 0; c < table->columns(); ++c)
            xs.append(c == 0 ? origin.x() : contentAt(table->cellAt(0, c)).x() - inset);
        xs.append(origin.x() + box.width() - 4 * tf.border());
        for (int r = 0; r < table->rows(); ++r)
            ys.append(r == 0 ? origin.y() : contentAt(table->cellAt(r, 0)).y() - inset);
        ys.append(origin.y() + box.height() - 4 * tf.border());
        // Each rule one border wide, up to where it lies; a horizontal one runs between the
        // vertical ones (rectangles meet edge to edge, so no pixel is filled twice). The rules
        // between cells are drawn twice (once for the cell on each side, as shows with a
        // translucent colour), the outer ones once.
        const qreal w = tf.border();
        for (const bool inner : {false, true}) {
            for (qsizetype i = inner ? 1 : 0; i < (inner ? xs.size() - 1 : xs.size()); ++i)
                fill(QRectF(xs[i] - w, ys.front() - w, w, ys.back() - ys.front() + w));
            for (qsizetype j = inner ? 1 : 0; j < (inner ? ys.size() - 1 : ys.size()); ++j)
                for (qsizetype i = 0; i + 1 < xs.size(); ++i)
                    fill(QRectF(xs[i], ys[j] - w, xs[i + 1] - w - xs[i], w));
        }
    }
}

void ChatMarkdownView::wheelEvent(QWheelEvent *event) {
    // As high as its text: the wheel scrolls the conversation.
    event->ignore();
}

} // namespace zorv
