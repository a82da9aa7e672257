/*
 * Draws two previews for a note card: shortened Markdown text, and a rounded box that holds a
 * video card. Both widgets let mouse events through to what lies beneath them. The text is parsed
 * into a QTextDocument by render(), and after that measuring and painting share that one document
 * through layoutAt(), which remembers the width it was last laid out at. heightForWidth() cuts
 * long text back to the last whole line that fits, and paintEvent() clips at the widget's edge.
 * The sizing arithmetic sits in two free functions that need no widget.
 */
#include "view/mobile/widgets/mobile_note_card_previews.h"

#include "view/mobile/widgets/mobile_settings_style.h"
#include "widgets/editor/richtext/zorv_line_rich_text_video_card_preview.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QList>

#include <utility>

#include <algorithm>
#include <cmath>

namespace zorv {

// Content that fits keeps its own height. Otherwise the result is the lowest line bottom within
// the limit: with bottoms 21, 44 and 67, a child height of 67 and a limit of 50, it is 44. The
// bottoms need no order. If the list is empty, or even the first line is too tall, the result is
// 0.
double mobileCompleteLineClipHeight(double childHeight, const QList<double> &lineBottoms, double maxHeight) {
    if (childHeight <= maxHeight)
        return std::max(0.0, childHeight);
    double bottom = 0;
    // The tiny tolerance keeps a line whose bottom passes the limit only through floating-point
    // rounding; the clamp at the end takes that excess off again.
    for (double b : lineBottoms)
        if (b <= maxHeight + 0.000001 && b > bottom)
            bottom = b;
    return std::clamp(bottom, 0.0, maxHeight);
}

// A missing or non-finite width falls back to the screen width, and a missing, zero or negative
// ratio to 16:9. Both the ratio and the height are then limited: 300 wide at ratio 2.0 gives 150,
// 360 wide at 16:9 gives 202.5 and is cut to 180, and a ratio of 3.0 counts as 2.4.
double mobileNoteVideoPreviewHeight(std::optional<double> width, std::optional<double> aspectRatio, double screenWidth) {
    const double w = width && std::isfinite(*width) ? *width : screenWidth;
    const double ratio = aspectRatio && *aspectRatio > 0 ? std::clamp(*aspectRatio, 1.0, 2.4) : 16.0 / 9.0;
    return std::clamp(w / ratio, 132.0, 180.0);
}

// ---- compact Markdown preview ----

namespace {

// Works on the source text, before parsing, so no image ever gets into the document or its height.
// The expression is static and so is built once.
QString withoutImages(const QString &markdown) {
    static const QRegularExpression image(QStringLiteral(R"(!\[[^\]]*\]\([^)]*\)|<img\b[^>]*>)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = markdown;
    out.remove(image);
    return out;
}

QColor withAlpha(QColor c, double opacity) {
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

// The zero margin makes the document height and the line bottoms start at the widget's top edge.
// Undo is off because render() edits the document heavily and nothing steps back through it.
MobileCompactMarkdownPreview::MobileCompactMarkdownPreview(QString markdown, QWidget *parent)
    : QWidget(parent), _markdown(std::move(markdown)), _doc(std::make_unique<QTextDocument>()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _doc->setDocumentMargin(0);
    _doc->setUndoRedoEnabled(false);
    render();
}

// Defaulted here, where QTextDocument is a complete type, as the unique_ptr needs in order to
// delete it.
MobileCompactMarkdownPreview::~MobileCompactMarkdownPreview() = default;

void MobileCompactMarkdownPreview::setMarkdown(const QString &markdown) {
    if (markdown == _markdown)
        return;
    _markdown = markdown;
    render();
}

// Rebuilds the document from the source each time. Colours are written into the text formats, so a
// new palette needs a full run, which is why changeEvent() calls this as well as setMarkdown().
void MobileCompactMarkdownPreview::render() {
    const MobileKitColors c = MobileKitColors::of(this);
    _doc->setMarkdown(withoutImages(_markdown), QTextDocument::MarkdownDialectGitHub);
    QFont body = font();
    body.setPixelSize(14);
    _doc->setDefaultFont(body);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Formats are gathered first and applied after: a change splits and merges fragments.
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<std::pair<int, QTextBlockFormat>> blockChanges;
    QList<Change> changes;
    for (QTextBlock block = _doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        const int heading = bf.headingLevel();
        const bool quote = bf.intProperty(QTextFormat::BlockQuoteLevel) > 0;
        // The fixed-pitch test also catches code blocks that carry no fence property.
        const bool code = bf.hasProperty(QTextFormat::BlockCodeFence) || block.charFormat().fontFixedPitch();
        // Levels 4 to 6 keep the body size and line height and stand out only by weight. A level 2
        // heading gets 16 px in lines of 20, body text 14 px in lines of 21, and a code block
        // lines of 19 (14 * 1.35, rounded) around its 12 px text.
        const int size = heading == 1 ? 17 : heading == 2 ? 16 : heading == 3 ? 15 : 14;
        const double lineHeight = heading >= 1 && heading <= 3 ? 1.25 : code ? 1.35 : 1.5;
        bf.setTopMargin(0);
        bf.setBottomMargin(2);
        bf.setLineHeight(std::round(size * lineHeight), QTextBlockFormat::FixedHeight);
        if (quote)
            bf.setLeftMargin(8);
        if (code)
            bf.setBackground(withAlpha(c.surfaceContainerHighest, 0.7));
        blockChanges.append({block.position(), bf});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat cf = fragment.charFormat();
            if (cf.fontFixedPitch() || code) {
                QFont f = mono;
                f.setPixelSize(12);
                cf.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
                cf.setFontFixedPitch(true);
                cf.setBackground(withAlpha(c.surfaceContainerHighest, 0.7));
            } else {
                // Headings carry a relative size of their own: the preview sets sizes itself.
                cf.clearProperty(QTextFormat::FontSizeAdjustment);
                // Starting from the fragment's own font keeps bold and italic spans in body text;
                // only the size is forced here, and the weight for headings.
                QFont f = cf.font();
                f.setPixelSize(size);
                if (heading)
                    f.setWeight(QFont::Bold);
                cf.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
            }
            if (cf.isAnchor()) {
                cf.setForeground(c.primary);
                cf.setFontUnderline(true);
                cf.setUnderlineColor(withAlpha(c.primary, 0.65));
            } else {
                cf.setForeground(withAlpha(c.onSurface, heading ? 0.9 : quote ? 0.86 : 0.8));
            }
            changes.append({fragment.position(), fragment.length(), cf});
        }
    }
    // Formatting adds and removes no characters, so the positions gathered above still hold. Each
    // format began as a copy of the existing one, so replacing it whole keeps properties such as a
    // link's target.
    QTextCursor cursor(_doc.get());
    for (const auto &[position, format] : std::as_const(blockChanges)) {
        cursor.setPosition(position);
        cursor.setBlockFormat(format);
    }
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    // No real width equals -1, so the next layoutAt() has to lay the document out again.
    _laidOutWidth = -1;
    updateGeometry();
    update();
}

// Measuring at another width leaves the document laid out at that width, so each user,
// paintEvent() included, must call this before reading the layout. The lower bound of 1 matters
// because QTextDocument takes a negative text width as no wrapping at all.
void MobileCompactMarkdownPreview::layoutAt(int width) const {
    if (width == _laidOutWidth)
        return;
    _doc->setTextWidth(std::max(1, width));
    _laidOutWidth = width;
}

double MobileCompactMarkdownPreview::contentHeight(int width) const {
    // An empty document still lays out one blank line, so a note made only of an image would
    // otherwise take up space.
    if (_doc->isEmpty())
        return 0;
    layoutAt(width);
    return _doc->documentLayout()->documentSize().height();
}

// QTextLine positions are relative to their block, hence the block's top is added. Blank blocks
// are left out, so a clipped preview does not end on an empty line.
QList<double> MobileCompactMarkdownPreview::lineBottoms(int width) const {
    layoutAt(width);
    QList<double> out;
    QAbstractTextDocumentLayout *layout = _doc->documentLayout();
    for (QTextBlock block = _doc->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty() || !block.layout())
            continue;
        const double top = layout->blockBoundingRect(block).top();
        const QTextLayout *lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            out << top + line.y() + line.height();
        }
    }
    return out;
}

int MobileCompactMarkdownPreview::heightForWidth(int width) const {
    const double full = contentHeight(width);
    // Rounding up keeps the last pixel row of a line with a fractional bottom.
    if (full <= maxHeight)
        return int(std::ceil(full));
    return int(std::ceil(mobileCompleteLineClipHeight(full, lineBottoms(width), maxHeight)));
}

QSize MobileCompactMarkdownPreview::sizeHint() const {
    const int w = width() > 0 ? width() : 300;
    return QSize(w, heightForWidth(w));
}

QSize MobileCompactMarkdownPreview::minimumSizeHint() const { return QSize(0, 0); }

void MobileCompactMarkdownPreview::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        render();
    QWidget::changeEvent(event);
}

void MobileCompactMarkdownPreview::paintEvent(QPaintEvent *) {
    layoutAt(width());
    QPainter p(this);
    // A hard-edged clip at the widget's height, which ends after the last whole line.
    p.setClipRect(rect());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(rect());
    context.palette = palette();
    _doc->documentLayout()->draw(&p, context);
}

// ---- video ----

MobileNoteVideoPreview::MobileNoteVideoPreview(const NoteCardVideoResource &video, const QString &spaceId, QWidget *parent)
    : QWidget(parent), _video(video) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _preview = new ZorvLineRichTextVideoCardPreview(
        {.blockId = video.blockId, .assetId = video.assetId, .file = video.localPath, .playbackUrl = video.url,
         .title = video.title, .aspectRatio = video.aspectRatio, .spaceId = spaceId},
        this);
    _preview->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A width of zero or less is passed on as no width, which makes the helper use the screen's width,
// or 390 without a screen.
int MobileNoteVideoPreview::heightForWidth(int width) const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double screenWidth = screen ? screen->size().width() : 390;
    return int(std::round(mobileNoteVideoPreviewHeight(width > 0 ? std::optional<double>(width) : std::nullopt,
                                                       _video.aspectRatio, screenWidth)));
}

QSize MobileNoteVideoPreview::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    return QSize(w, heightForWidth(w));
}

// Setting the height causes another resize event. That ends after one round, because the wanted
// height depends on the width alone and then already matches.
void MobileNoteVideoPreview::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int h = heightForWidth(width());
    if (height() != h)
        setFixedHeight(h);
    _preview->setGeometry(rect());
}

void MobileNoteVideoPreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, MobileKitColors::of(this).surfaceContainerHighest);
}

} // namespace zorv
