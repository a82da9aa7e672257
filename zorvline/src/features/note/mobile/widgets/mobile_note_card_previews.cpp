/*
 * Turns a note's Markdown into a restyled QTextDocument and paints it in a widget whose height
 * ends at a whole text line, and frames a note's video at a bounded height. Rendering parses the
 * text, replaces its block, character and table formats, and forgets the last layout width. Size
 * queries, task boxes and painting then share that one document, so each sets the width it needs
 * before reading any line position. Theme colours are written into the document, which is why a
 * theme or palette change renders it again.
 */
#include "features/note/mobile/widgets/mobile_note_card_previews.h"
#include "moc_mobile_note_card_previews.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/color_scheme.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/table/scheme_colors.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_card_preview.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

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
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QList>

#include <utility>

#include <algorithm>
#include <cmath>

namespace zorv {

double mobileCompleteLineClipHeight(double childHeight, const QList<double> &lineBottoms, double maxHeight) {
    if (childHeight <= maxHeight)
        return std::max(0.0, childHeight);
    // Takes the largest bottom that fits, so neither order nor repeats in the list matter. With
    // bottoms 21, 44, 67, 90, 113 and a limit of 96 the result is 90, and the fifth line is hidden
    // whole.
    double bottom = 0;
    for (double b : lineBottoms)
        if (b <= maxHeight + 0.000001 && b > bottom)
            bottom = b;
    // The small tolerance above may accept a bottom a hair over the limit; the clamp brings it
    // back to the limit.
    return std::clamp(bottom, 0.0, maxHeight);
}

// The ratio is clamped before the division and the height after it. A width of 360 without a ratio
// gives 202.5, cut to 180; a width of 300 at ratio 2.4 gives 125, raised to 132.
double mobileNoteVideoPreviewHeight(std::optional<double> width, std::optional<double> aspectRatio, double screenWidth) {
    const double w = width && std::isfinite(*width) ? *width : screenWidth;
    const double ratio = aspectRatio && *aspectRatio > 0 ? std::clamp(*aspectRatio, 1.0, 2.4) : 16.0 / 9.0;
    return std::clamp(w / ratio, 132.0, 180.0);
}

// ---- compact Markdown preview ----

namespace {

// Strips Markdown images and HTML img tags before parsing, so the document has no picture to lay
// out. The pattern is static and compiled once.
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

// Quote borders, table borders and rules.
QColor previewRuleColor(const QWidget *context) { return schemeColor(schemeOf(context).outline, 0.55); }

// The task box width and the bullet padding make up the 23 pixels between a box's left edge and
// its text. render() reserves that room and taskBoxes() measures back through it, so both must use
// the same constants.
constexpr double kTaskBoxWidth = 20;
constexpr double kTaskBoxHeight = 21;
constexpr double kTaskIconSize = 18;
constexpr double kBulletPadding = 3;
constexpr double kQuotePadding = 8;
constexpr double kQuoteBorder = 2;

} // namespace

MobileCompactMarkdownPreview::MobileCompactMarkdownPreview(QString markdown, QWidget *parent)
    : QWidget(parent), _markdown(std::move(markdown)), _doc(std::make_unique<QTextDocument>()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without a margin, line bottoms count from the widget's top edge and can serve directly as
    // its height.
    _doc->setDocumentMargin(0);
    _doc->setUndoRedoEnabled(false);
    _doc->setIndentWidth(16);
    render();
    // A new font size sets the text again at once.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        render();
        updateGeometry();
        update();
    });
}

// Defined here, where QTextDocument is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
MobileCompactMarkdownPreview::~MobileCompactMarkdownPreview() = default;

// Equal text returns early and saves a parse and a layout. Otherwise render() itself asks for new
// geometry and a repaint, so callers need no further call.
void MobileCompactMarkdownPreview::setMarkdown(const QString &markdown) {
    if (markdown == _markdown)
        return;
    _markdown = markdown;
    render();
}

void MobileCompactMarkdownPreview::render() {
    const MobileKitColors c = MobileKitColors::of(this);
    // Remembers which theme the formats were made for; paintEvent compares it with the current
    // colour.
    _renderedText = c.onSurface;
    _doc->setMarkdown(withoutImages(_markdown), QTextDocument::MarkdownDialectGitHub);
    QFont body = font();
    body.setPixelSize(scaledTextPixels(14));
    _doc->setDefaultFont(body);
    const QFont mono = richtext::fixedPitchFont();
    // Formats are gathered first and applied after: a change splits and merges fragments.
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    // Changes are kept by character position. Applying formats adds and removes no characters, so
    // the positions stay valid through both loops below.
    QList<std::pair<int, QTextBlockFormat>> blockChanges;
    QList<Change> changes;
    _tasks.clear();
    for (QTextBlock block = _doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        const int heading = bf.headingLevel();
        const bool quote = bf.intProperty(QTextFormat::BlockQuoteLevel) > 0;
        const bool code = bf.hasProperty(QTextFormat::BlockCodeFence) || block.charFormat().fontFixedPitch();
        // Sizes and line heights by example: heading 1 is 17 × 1.25, rounded to 21; heading 3 is
        // 15 × 1.25, rounded to 19; body text is 14 × 1.5 = 21; code is 14 × 1.35, rounded to 19.
        // Headings 4 to 6 take the body's size and line height but are still bold.
        const int size = heading == 1 ? 17 : heading == 2 ? 16 : heading == 3 ? 15 : 14;
        const double lineHeight = heading >= 1 && heading <= 3 ? 1.25 : code ? 1.35 : 1.5;
        bf.setTopMargin(0);
        bf.setBottomMargin(2);
        bf.setLineHeight(std::round(size * lineHeight), QTextBlockFormat::FixedHeight);
        // Replaces the reader's own quote margin with the room in which paintEvent draws the
        // border.
        if (quote)
            bf.setLeftMargin(kQuotePadding);
        // The layout would draw a task's box in the palette's colours: the preview draws it
        // in the theme's, in room made left of the text. The Markdown reader leaves a marker on
        // a paragraph after a task list too; only list items are tasks.
        if (bf.marker() != QTextBlockFormat::MarkerType::NoMarker && !block.textList()) {
            bf.setMarker(QTextBlockFormat::MarkerType::NoMarker);
        } else if (bf.marker() != QTextBlockFormat::MarkerType::NoMarker) {
            // The position and the tick must be saved before the marker is cleared, because
            // taskBoxes() has no other source for them.
            _tasks.append({block.position(), bf.marker() == QTextBlockFormat::MarkerType::Checked});
            bf.setMarker(QTextBlockFormat::MarkerType::NoMarker);
            // A list style on the block overrides that of its list, so no bullet is drawn beside
            // the preview's own box.
            bf.setProperty(QTextFormat::ListStyle, int(QTextListFormat::ListStyleUndefined));
            // Adds 20 + 3 - 16 + 1 = 8 pixels. With one list indent of 16 the text starts at 24,
            // and the box 23 pixels before it, at 1.
            bf.setLeftMargin(bf.leftMargin() + kTaskBoxWidth + kBulletPadding - _doc->indentWidth() + 1);
        }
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
                f.setPixelSize(scaledTextPixels(12));
                // Copies only the properties set on the font, so the fragment's other character
                // properties stay as parsed.
                cf.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
                cf.setFontFixedPitch(true);
                cf.setBackground(withAlpha(c.surfaceContainerHighest, 0.7));
            } else {
                // Headings carry a relative size of their own: the preview sets sizes itself.
                cf.clearProperty(QTextFormat::FontSizeAdjustment);
                // Starting from the fragment's own font keeps its bold and italic while the size
                // is replaced.
                QFont f = cf.font();
                f.setPixelSize(scaledTextPixels(size));
                if (heading)
                    f.setWeight(QFont::Bold);
                cf.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
            }
            // Tested after the code branch, so a link set in code type also gets the link colour
            // and underline.
            if (cf.isAnchor()) {
                cf.setForeground(c.primary);
                cf.setFontUnderline(true);
                cf.setUnderlineColor(withAlpha(c.primary, 0.65));
            } else {
                // A heading inside a quote takes the heading's opacity, as that is tested first.
                cf.setForeground(withAlpha(c.onSurface, heading ? 0.9 : quote ? 0.86 : 0.8));
            }
            changes.append({fragment.position(), fragment.length(), cf});
        }
    }
    QTextCursor cursor(_doc.get());
    // setBlockFormat replaces the whole format. Each stored format began as a copy of the block's
    // own, so the quote level that paintEvent reads later is still there.
    for (const auto &[position, format] : std::as_const(blockChanges)) {
        cursor.setPosition(position);
        cursor.setBlockFormat(format);
    }
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.position);
        // Keeping the anchor selects exactly the fragment's characters; without it the cursor
        // would only move and the format would miss the text.
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    // Tables: hairline borders, cells padded 4 across and 2 down.
    const QColor rule = previewRuleColor(this);
    // Visits the direct child frames of the root and skips those that are not tables.
    for (QTextFrame *frame : _doc->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        QTextTableFormat tf = table->format();
        tf.setBorder(0.5);
        tf.setBorderBrush(rule);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderCollapse(true);
        tf.setCellSpacing(0);
        // The table's padding is one value for all four sides, so it is set to zero and each cell
        // gets its own sides below.
        tf.setCellPadding(0);
        table->setFormat(tf);
        for (int r = 0; r < table->rows(); ++r)
            for (int col = 0; col < table->columns(); ++col) {
                QTextTableCell cell = table->cellAt(r, col);
                QTextTableCellFormat cf = cell.format().toTableCellFormat();
                cf.setLeftPadding(4);
                cf.setRightPadding(4);
                cf.setTopPadding(2);
                cf.setBottomPadding(2);
                cell.setFormat(cf);
            }
    }
    // No real width equals -1, so the next layoutAt() sets the text width again for the new
    // content.
    _laidOutWidth = -1;
    updateGeometry();
    update();
}

// Lays the shared document out at a width and remembers it, so repeated queries at one width cost
// nothing. A query at a trial width leaves the document at that width, so code that reads
// positions must call this first.
void MobileCompactMarkdownPreview::layoutAt(int width) const {
    if (width == _laidOutWidth)
        return;
    // QTextDocument takes a negative width as no limit and would not wrap the text; at least 1
    // keeps wrapping on.
    _doc->setTextWidth(std::max(1, width));
    _laidOutWidth = width;
}

double MobileCompactMarkdownPreview::contentHeight(int width) const {
    // An empty document still has one blank block with a line's height, so it is given height 0
    // explicitly.
    if (_doc->isEmpty())
        return 0;
    layoutAt(width);
    return _doc->documentLayout()->documentSize().height();
}

QList<double> MobileCompactMarkdownPreview::lineBottoms(int width) const {
    layoutAt(width);
    QList<double> out;
    QAbstractTextDocumentLayout *layout = _doc->documentLayout();
    for (QTextBlock block = _doc->begin(); block.isValid(); block = block.next()) {
        // Blank blocks offer no bottom, so the clip ends below visible text and not below an empty
        // line.
        if (block.text().isEmpty() || !block.layout())
            continue;
        const double top = layout->blockBoundingRect(block).top();
        const QTextLayout *lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // A line's y counts from its own block, so the block's top is added: top 23, y 21 and
            // height 21 give a bottom of 65.
            out << top + line.y() + line.height();
        }
    }
    return out;
}

int MobileCompactMarkdownPreview::heightForWidth(int width) const {
    const double full = contentHeight(width);
    if (full <= maxHeight)
        return int(std::ceil(full));
    // Rounded up, since cutting off a fraction of a pixel could shave the last line.
    return int(std::ceil(mobileCompleteLineClipHeight(full, lineBottoms(width), maxHeight)));
}

QSize MobileCompactMarkdownPreview::sizeHint() const {
    // With no width yet, 300 stands in so that the hint has a plausible height; taskBoxes() uses
    // the same fallback.
    const int w = width() > 0 ? width() : 300;
    return QSize(w, heightForWidth(w));
}

// A zero minimum lets a parent layout make the preview smaller than its hint.
QSize MobileCompactMarkdownPreview::minimumSizeHint() const { return QSize(0, 0); }

void MobileCompactMarkdownPreview::changeEvent(QEvent *event) {
    // Colours are stored in the document's formats, so a repaint alone would keep the old ones.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        render();
    QWidget::changeEvent(event);
}

// Finds each saved task block again and places its box left of the first line's text, centred on
// that line's height, so a wrapped task keeps its box at the top. A block without laid-out lines
// is skipped.
QList<MobileCompactMarkdownPreview::TaskBox> MobileCompactMarkdownPreview::taskBoxes() const {
    layoutAt(width() > 0 ? width() : 300);
    QList<TaskBox> out;
    for (const auto &[position, checked] : _tasks) {
        const QTextBlock block = _doc->findBlock(position);
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        const QTextLine first = layout->lineAt(0);
        const QPointF start = layout->position() + QPointF(first.naturalTextRect().left(), first.y());
        out.append({QRectF(start.x() - kBulletPadding - kTaskBoxWidth, start.y() + (first.height() - kTaskBoxHeight) / 2,
                           kTaskBoxWidth, kTaskBoxHeight),
                    checked});
    }
    return out;
}

void MobileCompactMarkdownPreview::paintTaskBox(QPainter &p, const QRectF &box, bool checked, const QColor &primary,
                                                const QColor &muted, const QColor &ground) {
    // On whole pixels, so that the box's edges stay sharp: a 14-pixel square inside the icon.
    const QPointF origin(std::round(box.center().x() - kTaskIconSize / 2), std::round(box.center().y() - kTaskIconSize / 2));
    const QRectF icon(origin, QSizeF(kTaskIconSize, kTaskIconSize));
    // Two pixels off each side of the 18-pixel icon leave the 14-pixel square. For a box at (1, 0)
    // the centre is (11, 10.5), so the icon's origin is (2, 1.5), rounded to (2, 2).
    const QRectF square = icon.adjusted(2, 2, -2, -2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(primary);
        p.drawRoundedRect(square, 2, 2);
        // The tick is a stroke painted over the fill, so it looks cut out only if `ground` matches
        // the colour behind the preview.
        p.setPen(QPen(ground, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QList<QPointF>{origin + QPointF(5, 9), origin + QPointF(8, 12), origin + QPointF(13, 6.5)});
    } else {
        p.setPen(QPen(muted, 2));
        p.setBrush(Qt::NoBrush);
        // A 2-pixel pen reaches 1 pixel to each side of its path; moving the path in by 1 gives
        // the outline the same outer size as the filled box.
        p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 1.5, 1.5);
    }
    p.restore();
}

// Rendering from here asks for one more paint, but also updates the remembered colour, so the next
// paint finds them equal and does not loop.
void MobileCompactMarkdownPreview::paintEvent(QPaintEvent *) {
    const MobileKitColors c = MobileKitColors::of(this);
    // Made before it had a window, the text may carry another theme's colours.
    if (c.onSurface != _renderedText)
        render();
    // A size query may have left the document at another width, so the real one is set again
    // before drawing.
    layoutAt(width());
    QPainter p(this);
    // A hard-edged clip at the widget's height, which ends after the last whole line.
    p.setClipRect(rect());
    const QColor rule = previewRuleColor(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(rect());
    context.palette = palette();
    // Bullets take the body colour; the layout draws rules in the window-text colour.
    context.palette.setColor(QPalette::Text, withAlpha(c.onSurface, 0.8));
    // Set for all three groups, so rules keep their colour whether the window is active or not.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        context.palette.setColor(group, QPalette::WindowText, rule);
    _doc->documentLayout()->draw(&p, context);
    // Quotes: a 2-pixel border on the left, in the padding.
    for (QTextBlock block = _doc->begin(); block.isValid(); block = block.next()) {
        // Quoted list items get no border of their own.
        if (block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) <= 0 || !block.layout() || block.textList())
            continue;
        const QTextLayout *layout = block.layout();
        if (layout->lineCount() == 0)
            continue;
        const QRectF box = _doc->documentLayout()->blockBoundingRect(block);
        // Measured back from the text by the left margin that render() gave the quote, so the bar
        // lies inside that margin.
        const double left = layout->position().x() + layout->lineAt(0).naturalTextRect().left() - kQuotePadding;
        p.fillRect(QRectF(left, box.top(), kQuoteBorder, box.height()), rule);
    }
    for (const TaskBox &task : taskBoxes())
        paintTaskBox(p, task.box, task.checked, c.primary, c.onSurfaceVariant, c.surface);
}

// ---- video ----

MobileNoteVideoPreview::MobileNoteVideoPreview(const NoteCardVideoResource &video, const QString &spaceId, QWidget *parent)
    : QWidget(parent), _video(video) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The parent widget owns the player preview and deletes it. It also ignores the mouse, because
    // a child would otherwise take the tap itself.
    _preview = new ZorvLineRichTextVideoCardPreview(
        {.blockId = video.blockId, .assetId = video.assetId, .file = video.localPath, .playbackUrl = video.url,
         .title = video.title, .aspectRatio = video.aspectRatio, .spaceId = spaceId},
        this);
    _preview->setAttribute(Qt::WA_TransparentForMouseEvents);
}

int MobileNoteVideoPreview::heightForWidth(int width) const {
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, 390 serves as the width.
    const double screenWidth = screen ? screen->size().width() : 390;
    return int(std::round(mobileNoteVideoPreviewHeight(width > 0 ? std::optional<double>(width) : std::nullopt,
                                                       _video.aspectRatio, screenWidth)));
}

QSize MobileNoteVideoPreview::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    return QSize(w, heightForWidth(w));
}

void MobileNoteVideoPreview::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int h = heightForWidth(width());
    // Setting the height causes another resize event; the comparison ends that after one round,
    // since the height depends on the width alone.
    if (height() != h)
        setFixedHeight(h);
    // Done after the height is fixed, so the child fills the final rectangle.
    _preview->setGeometry(rect());
}

// A parent paints before its children, so this rounded plate lies beneath the video preview and
// shows wherever the preview paints nothing.
void MobileNoteVideoPreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, MobileKitColors::of(this).surfaceContainerHighest);
}

} // namespace zorv
