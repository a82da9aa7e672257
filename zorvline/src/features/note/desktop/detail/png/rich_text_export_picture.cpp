/*
 * Turns a note, given as a list of blocks and an optional title, into one tall picture that can be
 * shown as a widget, rendered to an image or encoded as PNG. On first use the blocks become a list
 * of drawable items; a layout pass stacks these from top to bottom, and a paint pass draws them at
 * the places found. Layout is lazy and cached by width and padding, so size queries, painting and
 * export share one result until something invalidates it. Image blocks use a view from the media
 * resolver where there is one, or else a picture loaded through the shared loader. Late changes,
 * such as a finished load, reset the cached width and emit changed(), which refreshes the widget.
 */
#include "features/note/desktop/detail/png/rich_text_export_picture.h"
#include "moc_rich_text_export_picture.cpp"

#include "features/note/ui/detail/pdf/note_export_rules.h"
#include "parts/editor/richtext/zorv_line_media_image_loader.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "parts/editor/widget/note_editor_theme.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorv_editor/entity/zov_element.h"
#include "zorv_mindmap/utils/mind_png_export.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/ordered_list_numbers.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/render_box.h"
#include "zorvline_shared/log_util.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace zorv {

namespace {

// Guards the painter below, which is shared by the whole process. build() copies it under the lock
// and the items call their copies outside it, so a long paint doesn't hold the lock.
std::mutex g_zorvBlockPainterMutex;
ZorvBlockExportPainter g_zorvBlockPainter;

// Replaces the alpha, it doesn't multiply it: text with alpha 222 passed with 0.65 comes out at
// 0.65, not at 0.87 × 0.65.
QColor picAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Converts an sRGB channel in 0..1 to linear light, which the weighted sum in textColorFor()
// needs. Dark values take the straight part of the curve: 0.02 gives about 0.0015.
double picChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The colours the picture takes from the background and the theme.
struct PicColors {
    // Black at 222 of 255, the same dark colour textColorFor() returns. paintPicture() overwrites
    // it before an item sees it.
    QColor text = QColor(0, 0, 0, 222);
    QColor surfaceHighest;
    QColor outlineVariant;
    QColor primaryContainer;
    QColor primary;
};

// Builds on the application's font with a size in whole pixels, so 13.5 becomes 14. PicText
// multiplies that pixel size by its line factor, hence a pixel size rather than a point size.
QFont picFont(double size, int weight, bool mono = false) {
    QFont f = QGuiApplication::font();
    if (mono)
        f = richtext::asFixedPitch(f);
    // Size and weight are set after the switch to fixed pitch, so they hold for whichever font
    // that call returned.
    f.setPixelSize(int(std::lround(size)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A text laid out at a width with a line height (a multiple of the size), the leading shared
// above and below each line; at most maxLines lines, the last cut with an ellipsis.
class PicText {
public:
    PicText() = default;
    // A maxLines of 0 means no limit. A lineFactor of 0 or less takes the font's own line height.
    PicText(QString text, QFont font, double lineFactor, int maxLines = 0, Qt::Alignment align = Qt::AlignLeft)
        : _text(std::move(text)), _font(std::move(font)), _lineFactor(lineFactor), _maxLines(maxLines), _align(align) {}

    // Breaks the text for the width and returns the height. It must run before paint(), which
    // draws nothing without a layout, and again whenever the width changes. Each call makes a new
    // QTextLayout, so laying out one copy of a PicText leaves the layout shared by another copy
    // alone.
    double layout(double width) {
        _width = std::max(1.0, width);
        QString text = _text;
        // QTextLayout doesn't break lines at a newline character, but it does at a line separator.
        // The swap is one character for one, so positions in the layout still fit this string.
        text.replace(u'\n', QChar::LineSeparator);
        _layout = std::make_shared<QTextLayout>(text, _font);
        QTextOption option;
        // Words are kept whole where possible, but a long address or code line without spaces is
        // broken anywhere instead of running out of the picture.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(_align);
        _layout->setTextOption(option);
        const QFontMetricsF metrics(_font);
        _lineHeight = _lineFactor > 0 ? _font.pixelSize() * _lineFactor : metrics.height();
        // Half of the difference goes above the line. At 14 px and factor 1.5 a line is 21 high;
        // if the font needs 17, lead is 2. It is negative when the font is taller than the wanted
        // line.
        const double lead = (_lineHeight - metrics.height()) / 2;
        _layout->beginLayout();
        int count = 0;
        for (;;) {
            QTextLine line = _layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(_width);
            line.setPosition(QPointF(0, count * _lineHeight + lead));
            ++count;
        }
        _layout->endLayout();
        _shown = _maxLines > 0 ? std::min(count, _maxLines) : count;
        _elided.clear();
        if (_shown < count && _shown > 0) {
            const QTextLine last = _layout->lineAt(_shown - 1);
            // The last shown line is rebuilt from all the text that remains, not just from what
            // fitted on it, so elidedText() sees that more follows. Separators become spaces to
            // keep it on one line; with a limit of one line, "a\nb" is drawn as "a b" if that
            // fits.
            QString rest = text.mid(last.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            _elided = metrics.elidedText(rest, Qt::ElideRight, _width);
        }
        return height();
    }
    // Counts at least one line, so a text without lines still takes up a row once it has been laid
    // out.
    double height() const { return std::max(1, _shown) * _lineHeight; }
    void paint(QPainter &p, QPointF at, const QColor &color) const {
        if (!_layout)
            return;
        p.save();
        p.setPen(color);
        p.setFont(_font);
        for (int i = 0; i < _shown; ++i) {
            const QTextLine line = _layout->lineAt(i);
            if (i == _shown - 1 && !_elided.isEmpty()) {
                const QFontMetricsF metrics(_font);
                // drawText() wants the baseline, while QTextLine::draw() below takes the origin of
                // the whole layout. The ascent makes up the difference, so the shortened line sits
                // level with the others.
                p.drawText(QPointF(at.x(), at.y() + line.y() + metrics.ascent()), _elided);
                continue;
            }
            line.draw(&p, at);
        }
        p.restore();
    }

private:
    QString _text;
    QFont _font;
    double _lineFactor = 1.5;
    int _maxLines = 0;
    Qt::Alignment _align = Qt::AlignLeft;
    double _width = 1;
    double _lineHeight = 0;
    int _shown = 0;
    QString _elided;
    std::shared_ptr<QTextLayout> _layout;
};

void picRoundedBox(QPainter &p, const QRectF &r, double radius, const QColor &fill,
                   std::optional<QColor> border = std::nullopt, double borderWidth = 1) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    if (border) {
        p.setPen(QPen(*border, borderWidth));
        // A stroke is centred on its path, so the box is drawn in by half the border. A border of
        // 1 moves each edge in by 0.5 and the stroke stays within r.
        const double half = borderWidth / 2;
        p.drawRoundedRect(r.adjusted(half, half, -half, -half), radius, radius);
    } else {
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, radius, radius);
    }
    p.restore();
}

// One drawable piece of the picture. layout() returns the height for a width, Private::layout()
// then stores the resulting rect, and paint() draws at that rect. Subclasses keep measurements
// from layout() for paint(), so the two must be called in that order and work out the same widths.
struct PicItem {
    virtual ~PicItem() = default;
    QString kind;
    QRectF rect;
    virtual double layout(double width) = 0;
    virtual void paint(QPainter &p, const PicColors &c) = 0;
    virtual void describe(RichTextExportPicture::ItemInfo &) const {}
};

// Serves the title, headings, paragraphs, list items, quotes and the note for an empty picture;
// the optional parts decide which look comes out.
struct PicTextItem : PicItem {
    PicText text;
    std::optional<PicText> marker;
    bool quoted = false;
    double offset = 0;
    std::optional<double> alpha; // of the text colour; none: opaque text colour
    double layout(double width) override {
        // The indent takes at most three quarters of the width, so deeply nested text keeps a
        // column to wrap in. paint() repeats this sum and must stay in step with it.
        const double left = std::min(offset, width * 0.75);
        // A quote loses 27: a bar of 3 and a padding of 12 on each side. With a width of 360, an
        // offset of 36 and a quote, 297 remain, and a marker column of 28 leaves 269 for the text.
        double inner = width - left - (quoted ? 3 + 12 + 12 : 0);
        double markerWidth = 0;
        if (marker) {
            markerWidth = 28;
            marker->layout(markerWidth);
        }
        // A marker that wraps in its narrow column can be taller than the text, so the taller one
        // decides. The 20 extra for a quote is the 10 above and 10 below that paint() skips.
        const double h = std::max(text.layout(inner - markerWidth), marker ? marker->height() : 0.0);
        return h + (quoted ? 20 : 0);
    }
    void paint(QPainter &p, const PicColors &c) override {
        const double left = std::min(offset, rect.width() * 0.75);
        QPointF at(rect.left() + left, rect.top());
        if (quoted) {
            const QRectF box(at.x(), rect.top(), rect.width() - left, rect.height());
            p.fillRect(box, picAlpha(c.surfaceHighest, 0.26));
            p.fillRect(QRectF(box.left(), box.top(), 3, box.height()), c.outlineVariant);
            at += QPointF(3 + 12, 10);
        }
        const QColor color = alpha ? picAlpha(c.text, *alpha) : c.text;
        if (marker) {
            marker->paint(p, at, color);
            at.rx() += 28;
        }
        text.paint(p, at, color);
    }
};

// A framed row with an icon, a title of up to two lines and a subtitle of one. It stands for
// content that isn't drawn itself, such as videos and files, and PicImageItem also uses it inside
// its own box.
struct PicPlaceholderItem : PicItem {
    QString icon;
    QString title;
    PicText titleText;
    std::optional<PicText> subtitle;
    PicPlaceholderItem(QString iconName, const QString &titleValue, const QString &subtitleValue) {
        kind = QStringLiteral("placeholder");
        icon = std::move(iconName);
        // A blank title gets a general label, so the row is never without a name. The same string
        // is reported by describe().
        title = titleValue.trimmed().isEmpty() ? QStringLiteral("内容块") : titleValue.trimmed();
        titleText = PicText(title, picFont(14, 400), 1.5, 2);
        if (!subtitleValue.trimmed().isEmpty())
            subtitle = PicText(subtitleValue.trimmed(), picFont(12, 400), 1.5, 1);
    }
    double textHeight = 0;
    double layout(double width) override {
        // The text column is what remains after 12 of padding on both sides, the icon of 24 and a
        // gap of 10.
        const double inner = std::max(1.0, width - 24 - 24 - 10);
        textHeight = titleText.layout(inner);
        if (subtitle)
            textHeight += 2 + subtitle->layout(inner);
        // The icon sets the smallest row. A one-line title is 21 high, so the row stays 24 and the
        // box is 48; with a subtitle the text is 21 + 2 + 18 = 41 and the box 65.
        return 24 + std::max(24.0, textHeight);
    }
    void paint(QPainter &p, const PicColors &c) override {
        picRoundedBox(p, rect, 6, picAlpha(c.surfaceHighest, 0.30), picAlpha(c.outlineVariant, 0.65), 1);
        // Taken from rect and not from layout(), because an image item may give this box a taller
        // rect. Icon and text are then centred in it: in a view 240 high the row is 216.
        const double rowHeight = rect.height() - 24;
        const QRectF iconBox(rect.left() + 12, rect.top() + 12 + (rowHeight - 24) / 2, 24, 24);
        LucideIconRequest request;
        request.name = icon;
        request.size = 24;
        request.color = picAlpha(c.text, 0.68);
        LucideIconRenderer::paint(p, iconBox, request);
        QPointF at(rect.left() + 12 + 24 + 10, rect.top() + 12 + (rowHeight - textHeight) / 2);
        titleText.paint(p, at, c.text);
        if (subtitle) {
            at.ry() += titleText.height() + 2;
            subtitle->paint(p, at, picAlpha(c.text, 0.60));
        }
    }
    void describe(RichTextExportPicture::ItemInfo &info) const override {
        info.icon = icon;
        info.title = title;
    }
};

// Code is wrapped, not cut, since a picture can't be scrolled sideways. The language, if there is
// one, takes a line above it with a gap of 8.
struct PicCodeItem : PicItem {
    std::optional<PicText> language;
    PicText code;
    double layout(double width) override {
        const double inner = width - 24;
        // Three unwrapped code lines of 13 × 1.45 give 56.55; with the padding of 24 and a
        // language line of 18 + 8 the box is 106.55 high.
        double h = 24 + code.layout(inner);
        if (language)
            h += language->layout(inner) + 8;
        return h;
    }
    void paint(QPainter &p, const PicColors &c) override {
        picRoundedBox(p, rect, 6, picAlpha(c.surfaceHighest, 0.35));
        QPointF at(rect.left() + 12, rect.top() + 12);
        if (language) {
            language->paint(p, at, picAlpha(c.text, 0.65));
            at.ry() += language->height() + 8;
        }
        code.paint(p, at, c.text);
    }
};

// A grid with columns of equal width. Two things must hold: columns is above zero, because the
// width is divided by it, and each row has exactly that many cells, because paint() indexes them
// by column. build() sees to both.
struct PicTableItem : PicItem {
    struct Cell {
        PicText text;
        bool header = false;
    };
    std::vector<std::vector<Cell>> rows;
    int columns = 0;
    std::vector<double> rowHeights;
    double layout(double width) override {
        const double columnWidth = width / columns;
        rowHeights.clear();
        double total = 0;
        for (auto &row : rows) {
            double h = 0;
            // The tallest cell sets the row. The 16 taken from the width and added to the height
            // is the padding of 8 on each side at which paint() places the text.
            for (Cell &cell : row)
                h = std::max(h, cell.text.layout(columnWidth - 16));
            rowHeights.push_back(h + 16);
            total += h + 16;
        }
        return total;
    }
    void paint(QPainter &p, const PicColors &c) override {
        const double columnWidth = rect.width() / columns;
        double y = rect.top();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int col = 0; col < columns; ++col) {
                const QRectF cellRect(rect.left() + col * columnWidth, y, columnWidth, rowHeights[r]);
                Cell &cell = rows[r][std::size_t(col)];
                if (cell.header)
                    p.fillRect(cellRect, picAlpha(c.surfaceHighest, 0.35));
                cell.text.paint(p, cellRect.topLeft() + QPointF(8, 8), c.text);
            }
            y += rowHeights[r];
        }
        // The grid comes after the cells, so that header fills don't cover half of the lines.
        // Three rows and two columns give four horizontal and three vertical lines.
        p.save();
        p.setPen(QPen(c.outlineVariant, 0.8));
        p.setBrush(Qt::NoBrush);
        y = rect.top();
        for (double h : rowHeights) {
            p.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
            y += h;
        }
        p.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        for (int col = 0; col <= columns; ++col) {
            const double x = rect.left() + col * columnWidth;
            p.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
        }
        p.restore();
    }
};

struct PicDividerItem : PicItem {
    // The line of 1 lies in the middle of the 24: for a top of 100 it covers 111.5 to 112.5.
    double layout(double) override { return 24; }
    void paint(QPainter &p, const PicColors &c) override {
        p.fillRect(QRectF(rect.left(), rect.center().y() - 0.5, rect.width(), 1), c.outlineVariant);
    }
};

// A tinted box in the theme's primary colours. Title and body can both be missing, which leaves
// only the padding of 24.
struct PicCalloutItem : PicItem {
    std::optional<PicText> title;
    std::optional<PicText> body;
    double layout(double width) override {
        const double inner = width - 24;
        double h = 24;
        if (title)
            h += title->layout(inner);
        // The gap exists only between two texts; paint() uses the same condition. One line each
        // gives 24 + 21 + 6 + 21 = 72.
        if (title && body)
            h += 6;
        if (body)
            h += body->layout(inner);
        return h;
    }
    void paint(QPainter &p, const PicColors &c) override {
        picRoundedBox(p, rect, 6, picAlpha(c.primaryContainer, 0.32), picAlpha(c.primary, 0.25), 1);
        QPointF at(rect.left() + 12, rect.top() + 12);
        if (title) {
            title->paint(p, at, c.text);
            at.ry() += title->height() + (body ? 6 : 0);
        }
        if (body)
            body->paint(p, at, c.text);
    }
};

// Hands an older kind of block to the painter that was registered from outside. The same function
// measures when its QPainter is null and draws when it is given, so both calls must pass the same
// width.
struct PicZorvItem : PicItem {
    std::shared_ptr<const editor::ZovElement> block;
    ZorvBlockExportPainter painter;
    double layout(double width) override {
        // Block views lay themselves out for the editor's width.
        return painter ? painter(*block, std::min(width, RichTextExportPicture::kMaxWidth), nullptr) : 0;
    }
    void paint(QPainter &p, const PicColors &) override {
        // Without a painter the item has no height and draws nothing, but it still counts as
        // content and still appears in items().
        if (!painter)
            return;
        p.save();
        p.translate(rect.topLeft());
        painter(*block, std::min(rect.width(), RichTextExportPicture::kMaxWidth), &p);
        p.restore();
    }
};

} // namespace

// ---- images: the resolver's view, or the fallback ----

struct RichTextExportPicture::Private : richtext::RenderNodeHost {
    // The widget that owns this object; render nodes reach it through the host functions below.
    RichTextExportPicture *q = nullptr;
    std::vector<NoteExportBlock> blocks;
    std::optional<QString> title;
    std::shared_ptr<richtext::ZorvRichTextMediaResolver> resolver;
    std::optional<SpaceAssetFolders> folders;
    richtext::EditorTheme editorTheme;
    richtext::EditorViewContext viewContext;
    std::vector<std::unique_ptr<PicItem>> items;
    bool built = false;
    double laidOutWidth = -1;
    double laidOutPadding = -1;
    double height = 0;
    // Lives exactly as long as this object. Load callbacks hold it weakly and give up once it has
    // expired, before they touch a raw pointer.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    void repaintBox(const richtext::RenderBox &, const QRectF &) override { Q_EMIT q->changed(); }
    // Runs on a later turn of the event loop, and not at all if the widget has gone by then. A
    // render() that is under way therefore doesn't see its effect.
    void addPostFrameCallback(std::function<void()> callback) override {
        QTimer::singleShot(0, q, std::move(callback));
    }
    void requestLayout(richtext::BlockRenderNode &) override {
        // No real width is -1, since setPictureWidth() keeps widths at 1 or more, so the next
        // layout() call can't take the cached result.
        laidOutWidth = -1;
        Q_EMIT q->changed();
    }

    void build();
    void layout(double width, double padding);
};

namespace {

// Exactly one of four things fills the view, tried in this order: the resolver's node, a
// placeholder, the loaded image, or a plain box while nothing is there yet. The caption goes below
// it.
struct PicImageItem : PicItem {
    RichTextExportPicture::Private *owner = nullptr;
    std::shared_ptr<const richtext::ImageBlockNode> block;
    std::unique_ptr<richtext::BlockRenderNode> node;
    // Set only after mount() has returned, so the destructor doesn't unmount a node that was never
    // mounted.
    bool nodeMounted = false;
    // The fallback view.
    std::unique_ptr<PicPlaceholderItem> placeholder;
    QImage image;
    bool loading = false;
    double viewHeight = 240;
    double nodeWidth = 0;
    double nodeHeight = 0;
    std::optional<PicText> caption;

    ~PicImageItem() override {
        if (node && nodeMounted)
            node->unmount();
    }
    double layout(double width) override {
        viewHeight = std::clamp(block->showHeight.value_or(240.0), 96.0, 420.0);
        // A NaN fails both comparisons in clamp and comes through unchanged; it gets the default
        // height here. Infinite values were already brought to 96 or 420.
        if (!std::isfinite(viewHeight))
            viewHeight = 240;
        if (node) {
            // The resolver's view keeps its own aspect: it is fitted inside the view's box.
            nodeWidth = width;
            nodeHeight = node->layout(width);
            if (nodeHeight > viewHeight && nodeHeight > 0) {
                // A node that is too tall is narrowed in proportion and laid out again. At width
                // 600 with a height of 800 and a view of 240, the new width is 600 × 240 / 800 =
                // 180. A node that fits keeps the full width.
                nodeWidth = std::max(1.0, width * viewHeight / nodeHeight);
                nodeHeight = node->layout(nodeWidth);
            }
        }
        // The returned height is dropped, because the view keeps its own. The call is still
        // needed: it breaks the texts and sets the textHeight that paint() centres by.
        if (placeholder)
            placeholder->layout(width);
        double h = viewHeight;
        if (caption)
            h += 6 + caption->layout(width);
        return h;
    }
    void paint(QPainter &p, const PicColors &c) override {
        const QRectF view(rect.left(), rect.top(), rect.width(), viewHeight);
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(view, 6, 6);
        p.setClipPath(clip, Qt::IntersectClip);
        if (node) {
            // Centres the node sideways and downwards. If it is still taller than the view after
            // the second layout, it starts at the top and the clip cuts the rest.
            p.translate(view.topLeft() + QPointF((view.width() - nodeWidth) / 2, std::max(0.0, (viewHeight - nodeHeight) / 2)));
            node->paint(p, QRectF(0, 0, nodeWidth, nodeHeight));
        } else if (placeholder) {
            placeholder->rect = view;
            placeholder->paint(p, c);
        } else if (!image.isNull()) {
            // Fits the whole picture without cropping: 1200 × 600 in a view of 600 × 240 becomes
            // 480 × 240, with 60 free on either side.
            const QSizeF fitted = QSizeF(image.size()).scaled(view.size(), Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(view.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
        } else {
            p.fillRect(view, picAlpha(c.surfaceHighest, 0.35));
        }
        // The clip has to go before the caption is drawn, because the caption lies below the
        // clipped view and would not show.
        p.restore();
        if (caption)
            caption->paint(p, QPointF(rect.left(), view.bottom() + 6), picAlpha(c.text, 0.65));
    }
    // Follows the same precedence as paint(). A caller can look for the state "loading" to learn
    // that an export made now would contain an empty box.
    void describe(RichTextExportPicture::ItemInfo &info) const override {
        if (node) {
            info.state = QStringLiteral("resolver");
        } else if (placeholder) {
            info.state = QStringLiteral("placeholder");
            info.icon = placeholder->icon;
            info.title = placeholder->title;
        } else {
            info.state = image.isNull() ? QStringLiteral("loading") : QStringLiteral("image");
        }
    }

    void setFallback(QString icon, const QString &title) {
        placeholder = std::make_unique<PicPlaceholderItem>(std::move(icon), title, QString());
    }
    // Picks the source and ends in one of three ways: a placeholder, an image at hand at once, or
    // loading set. setAssetFolders() may run it again, after clearing placeholder and loading.
    void startFallback() {
        const QString label = note_export::imageLabel(*block);
        auto labelOr = [&label](const char *fallback) { return label.isEmpty() ? QString::fromUtf8(fallback) : label; };
        const QString file = block->file.trimmed();
        // The file wins over the asset id; the id is used as a source only when no file is named.
        const QString source = file.isEmpty() ? block->assetId.trimmed() : file;
        if (source.isEmpty()) {
            setFallback(QStringLiteral("image-off"), labelOr("图片资源缺失"));
            return;
        }
        // An asset id that is neither a remote address nor a data URI can't be read from here, so
        // a placeholder says that it needs loading. A file name goes on to the checks below.
        if (file.isEmpty() && !note_export::isRemoteSource(source) && !note_export::isImageDataUri(source)) {
            setFallback(QStringLiteral("image"), labelOr("图片资源需加载"));
            return;
        }
        const QString failed = labelOr("图片加载失败");
        using Kind = ZorvLineMediaImageLoader::SourceKind;
        Kind kind = Kind::localFile;
        QString what = source;
        if (note_export::isRemoteSource(source)) {
            kind = Kind::remote;
        } else if (note_export::isImageDataUri(source)) {
            kind = Kind::dataUri;
        } else {
            // Without the folders a local path can't be checked, so nothing is read and the item
            // waits as loading. setAssetFolders() starts it again.
            if (!owner->folders) {
                loading = true; // until the space's folders are known
                return;
            }
            // Content comes from other devices: only the space's own asset files are shown.
            const std::optional<QString> confined = owner->folders->confine(note_export::localPathOf(source));
            if (!confined) {
                setFallback(QStringLiteral("image-off"), failed);
                return;
            }
            what = *confined;
        }
        ZorvLineMediaImageLoader &loader = ZorvLineMediaImageLoader::shared();
        // A cached picture is taken straight away, so it is already in place for the layout that
        // follows build() and needs no later refresh.
        const QImage cached = loader.cached(kind, what);
        if (!cached.isNull()) {
            image = cached;
            return;
        }
        loading = true;
        // The raw pointers captured below rely on this token. Items leave the list only when the
        // widget is destroyed, so self is still there as long as the owner is.
        std::weak_ptr<int> alive = owner->alive;
        auto *self = this;
        auto *privateOwner = owner;
        loader.load(kind, what, [alive, self, privateOwner, failed](const QImage &loaded) {
            if (!alive.lock())
                return;
            self->loading = false;
            if (loaded.isNull())
                self->setFallback(QStringLiteral("image-off"), failed);
            else
                self->image = loaded;
            // Forces a new layout, since a fallback placeholder has to measure its text before it
            // can be painted.
            privateOwner->laidOutWidth = -1;
            Q_EMIT privateOwner->q->changed();
        });
    }
};

} // namespace

// Runs once in the picture's life, at the first layout. Blocks, title, resolver and the painter
// for older blocks are read here, so a painter registered later has no effect on this picture.
void RichTextExportPicture::Private::build() {
    if (built)
        return;
    built = true;
    editorTheme = noteEditorTheme(q);
    viewContext.theme = &editorTheme;
    viewContext.view = q;
    const QString normalizedTitle = title.value_or(QString()).trimmed();
    if (!normalizedTitle.isEmpty()) {
        auto item = std::make_unique<PicTextItem>();
        item->kind = QStringLiteral("title");
        item->text = PicText(normalizedTitle, picFont(22, 700), 1.3);
        items.push_back(std::move(item));
    }
    std::vector<richtext::BlockPtr> richBlocks;
    // Numbering needs the whole sequence of rich blocks in advance. Older blocks and null pointers
    // are left out, so they don't show up as a break between two list items.
    for (const NoteExportBlock &b : blocks)
        if (const auto *rich = std::get_if<std::shared_ptr<const richtext::BlockNode>>(&b); rich && *rich)
            richBlocks.push_back(*rich);
    const std::vector<std::optional<int>> numbers = richtext::orderedListNumbersFor(richBlocks);
    std::size_t richIndex = 0;
    ZorvBlockExportPainter zorvPainter;
    {
        std::lock_guard lock(g_zorvBlockPainterMutex);
        zorvPainter = g_zorvBlockPainter;
    }
    bool zorvLogged = false;
    // Remembers the count after the title, so that a picture with only a title still gets the note
    // about empty content at the end.
    const std::size_t before = items.size();
    for (const NoteExportBlock &b : blocks) {
        if (const auto *zorv = std::get_if<std::shared_ptr<const editor::ZovElement>>(&b)) {
            if (!*zorv)
                continue;
            // Logged once per picture, however many such blocks it has.
            if (!zorvPainter && !zorvLogged) {
                LogUtil::print(QStringLiteral("RichTextExportPicture: 旧格式块的视图尚未接入"));
                zorvLogged = true;
            }
            auto item = std::make_unique<PicZorvItem>();
            item->kind = QStringLiteral("zorv");
            item->block = *zorv;
            item->painter = zorvPainter;
            items.push_back(std::move(item));
            continue;
        }
        // std::get throws if the variant holds something else, so a further kind of block has to
        // be handled before this line.
        const richtext::BlockPtr &block = std::get<std::shared_ptr<const richtext::BlockNode>>(b);
        if (!block)
            continue;
        // The index moves on for each non-null rich block, whatever its type, exactly as the list
        // above was filled. Skipping a block before this line on some other condition would shift
        // the numbers of the items after it.
        const std::optional<int> number = numbers[richIndex++];
        if (const auto *text = block->as<richtext::TextBlockNode>()) {
            const richtext::BlockAttributes &a = text->attributes();
            const bool heading = text->type() == richtext::BlockType::heading;
            const QFont font = heading ? picFont(note_export::headingSize(a.level), 700) : picFont(14, 400);
            const double factor = heading ? 1.25 : 1.5;
            auto item = std::make_unique<PicTextItem>();
            item->quoted = text->isQuoted();
            // The quote decides the kind when a block is both a quote and a list item; the marker
            // is still added below.
            item->kind = item->quoted ? QStringLiteral("quote")
                                      : (note_export::isListItem(*text) ? QStringLiteral("item") : QStringLiteral("text"));
            const QString plain = text->plainText();
            item->text = PicText(plain.isEmpty() ? QStringLiteral(" ") : plain, font, factor);
            if (note_export::isListItem(*text))
                item->marker = PicText(note_export::listMarker(*text, number), font, factor);
            // Each indent level moves the text by 18, so level 2 gives an offset of 36, provided
            // the clamp leaves it at 2.
            item->offset = note_export::clampedIndent(a.indent) * 18.0;
            items.push_back(std::move(item));
        } else if (const auto *code = block->as<richtext::CodeBlockNode>()) {
            auto item = std::make_unique<PicCodeItem>();
            item->kind = QStringLiteral("code");
            if (!code->language.trimmed().isEmpty())
                item->language = PicText(code->language.trimmed(), picFont(12, 400), 1.5);
            item->code = PicText(code->code, picFont(13, 400, true), 1.45);
            items.push_back(std::move(item));
        } else if (const auto *table = block->as<richtext::TableBlockNode>()) {
            const richtext::TableModel &model = table->table();
            const int columns = model.columnCount();
            // Caught here because PicTableItem divides by the number of columns.
            if (model.rows.size() == 0 || columns == 0) {
                items.push_back(std::make_unique<PicPlaceholderItem>(QStringLiteral("table"), QStringLiteral("空表格"),
                                                                     QString()));
                continue;
            }
            auto item = std::make_unique<PicTableItem>();
            item->kind = QStringLiteral("table");
            item->columns = columns;
            for (int r = 0; r < int(model.rows.size()); ++r) {
                std::vector<PicTableItem::Cell> row;
                for (int col = 0; col < columns; ++col) {
                    const richtext::TableCellPtr cell = model.cellAt(r, col);
                    // A missing cell, or one covered by a merged neighbour, gets a blank text
                    // instead of being left out, which keeps each row at the full number of
                    // columns. The grid lines are drawn through merged areas as well.
                    const QString t = cell && !cell->covered() ? cell->plainText() : QString();
                    const bool header = cell && cell->isHeader();
                    row.push_back({PicText(t.isEmpty() ? QStringLiteral(" ") : t, picFont(14, header ? 600 : 400), 1.5),
                                   header});
                }
                item->rows.push_back(std::move(row));
            }
            items.push_back(std::move(item));
        } else if (auto image = richtext::blockCast<richtext::ImageBlockNode>(block)) {
            auto item = std::make_unique<PicImageItem>();
            item->kind = QStringLiteral("image");
            item->owner = this;
            item->block = image;
            if (!image->caption.trimmed().isEmpty())
                item->caption = PicText(image->caption.trimmed(), picFont(12, 400), 1.5, 0, Qt::AlignHCenter);
            if (resolver) {
                try {
                    item->node = resolver->resolve(viewContext, *image, richtext::ZorvRichTextVideoMediaResolveEntry::inlineFrame);
                } catch (...) {
                    item->node.reset();
                }
            }
            if (item->node) {
                // The node is mounted before the first layout, with this object as its host, so
                // its requests for repaint or layout come back to the picture.
                item->node->mount(*this, nullptr);
                item->nodeMounted = true;
            } else {
                item->startFallback();
            }
            items.push_back(std::move(item));
        } else if (const auto *video = block->as<richtext::VideoBlockNode>()) {
            items.push_back(std::make_unique<PicPlaceholderItem>(QStringLiteral("video"), note_export::videoTitle(*video),
                                                                 note_export::videoSubtitle(*video)));
        } else if (const auto *callout = block->as<richtext::CalloutBlockNode>()) {
            auto item = std::make_unique<PicCalloutItem>();
            item->kind = QStringLiteral("callout");
            const QString t = callout->effectiveTitle().trimmed();
            const QString body = richtext::inlinePlainText(callout->content()).trimmed();
            if (!t.isEmpty())
                item->title = PicText(t, picFont(14, 700), 1.5);
            if (!body.isEmpty())
                item->body = PicText(body, picFont(14, 400), 1.5);
            items.push_back(std::move(item));
        } else if (block->as<richtext::DividerBlockNode>()) {
            auto item = std::make_unique<PicDividerItem>();
            item->kind = QStringLiteral("divider");
            items.push_back(std::move(item));
        } else if (const auto *file = block->as<richtext::FileBlockNode>()) {
            const QString name = file->displayName().trimmed();
            items.push_back(std::make_unique<PicPlaceholderItem>(
                QStringLiteral("file"), name.isEmpty() ? QStringLiteral("文件附件") : name,
                note_export::formattedSize(file->size)));
        } else if (const auto *embed = block->as<richtext::BlockEmbedNode>()) {
            // The first text that isn't blank wins: the display text, then the embed type, then a
            // fixed word.
            QString t = embed->displayText().trimmed();
            if (t.isEmpty())
                t = embed->embedType().trimmed();
            if (t.isEmpty())
                t = QStringLiteral("custom");
            items.push_back(std::make_unique<PicPlaceholderItem>(QStringLiteral("package"), t, QString()));
        } else {
            // Block types without a view of their own are shown as plain text, so their words
            // aren't lost from the export.
            auto item = std::make_unique<PicTextItem>();
            item->kind = QStringLiteral("text");
            item->text = PicText(block->plainText(), picFont(14, 400), 1.5);
            items.push_back(std::move(item));
        }
    }
    // Reached when there were no blocks or only null ones.
    if (items.size() == before) {
        auto item = std::make_unique<PicTextItem>();
        item->kind = QStringLiteral("empty");
        item->text = PicText(QStringLiteral("内容为空"), picFont(14, 400), 1.5);
        item->alpha = 0.65;
        items.push_back(std::move(item));
    }
}

// Stacks the items downwards. With padding 16, a one-line title (22 × 1.3 = 28.6) puts the next
// block at 16 + 28.6 + 14 = 58.6. A paragraph line of 21 ends at 79.6, the block after it would
// start at 87.6, and without one the height is 79.6 + 16 + 16 = 111.6.
void RichTextExportPicture::Private::layout(double width, double padding) {
    build();
    if (laidOutWidth == width && laidOutPadding == padding)
        return;
    // Stored before the loop on purpose: if a node calls requestLayout() while it is being laid
    // out, its -1 stays and the next call lays out again.
    laidOutWidth = width;
    laidOutPadding = padding;
    // A narrow picture with wide padding would give zero or less; the items get at least 1.
    const double inner = std::max(1.0, width - 2 * padding);
    double y = padding;
    bool first = true;
    for (auto &item : items) {
        if (!first)
            y += item->kind == u"title" ? 0 : 8;
        const double h = item->layout(inner);
        item->rect = QRectF(padding, y, inner, h);
        y += h;
        if (item->kind == u"title") {
            y += 14;
            first = true; // the title's own gap, not the blocks' one
            continue;
        }
        first = false;
    }
    height = y + 16 + padding;
}

// ---- RichTextExportPicture ----

RichTextExportPicture::RichTextExportPicture(std::vector<NoteExportBlock> blocks, std::optional<QString> title,
                                             std::shared_ptr<richtext::ZorvRichTextMediaResolver> mediaResolver,
                                             QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
    d->q = this;
    d->blocks = std::move(blocks);
    d->title = std::move(title);
    d->resolver = std::move(mediaResolver);
    // Each change goes through this signal, so the preview takes its new size and repaints without
    // the setters calling the widget functions themselves.
    connect(this, &RichTextExportPicture::changed, this, [this] {
        updateGeometry();
        update();
    });
}

RichTextExportPicture::~RichTextExportPicture() {
    // Nodes unmount before the host they were mounted on goes.
    d->items.clear();
}

// Applies to pictures that are built afterwards; those already laid out keep the painter they
// copied.
void RichTextExportPicture::setZorvBlockPainter(ZorvBlockExportPainter painter) {
    std::lock_guard lock(g_zorvBlockPainterMutex);
    g_zorvBlockPainter = std::move(painter);
}

void RichTextExportPicture::setAssetFolders(std::optional<SpaceAssetFolders> folders) {
    d->folders = std::move(folders);
    // Fallback pictures waiting for the folders are read again.
    if (d->built) {
        // Only images without a node and without a loaded picture are tried again, which includes
        // remote ones that failed earlier. Pictures already shown stay, even if the folders
        // change.
        for (auto &item : d->items)
            if (auto *image = dynamic_cast<PicImageItem *>(item.get()); image && !image->node && image->image.isNull()) {
                // The placeholder must go first: it comes before the image in paint() and would
                // hide a picture that now loads.
                image->placeholder.reset();
                image->loading = false;
                image->startFallback();
            }
        invalidate();
    }
}

// Drops the cached layout but keeps the items, so nodes stay mounted and loaded images are not
// read again.
void RichTextExportPicture::invalidate() {
    d->laidOutWidth = -1;
    Q_EMIT changed();
}

// Colours are gathered at each paint and don't affect measurements, so no new layout is needed.
void RichTextExportPicture::setBackgroundColor(const QColor &color) {
    _background = color;
    Q_EMIT changed();
}

void RichTextExportPicture::setPadding(double padding) {
    _padding = std::clamp(padding, 0.0, 32.0);
    invalidate();
}

void RichTextExportPicture::setPictureWidth(double width) {
    _width = std::clamp(width, 1.0, kMaxWidth);
    invalidate();
}

// Chooses dark or white text by the relative luminance of the background; its alpha is ignored. Of
// the greys, 160 gives about 0.352 and gets dark text, while 159 gives about 0.347 and gets white.
QColor RichTextExportPicture::textColorFor(const QColor &background) {
    const double luminance = 0.2126 * picChannel(background.redF()) + 0.7152 * picChannel(background.greenF()) +
                             0.0722 * picChannel(background.blueF());
    return luminance >= 0.35 ? QColor(0, 0, 0, int(std::lround(0.87 * 255))) : QColor(Qt::white);
}

// May build the items and start image loads on the first call, so it is more than a getter. The
// height can be fractional.
double RichTextExportPicture::pictureHeight() {
    d->layout(_width, _padding);
    return d->height;
}

// Lays out first, so the rects are current; they are in picture units, before any pixel ratio is
// applied.
QList<RichTextExportPicture::ItemInfo> RichTextExportPicture::items() {
    d->layout(_width, _padding);
    QList<ItemInfo> out;
    for (const auto &item : d->items) {
        ItemInfo info;
        info.kind = item->kind;
        info.rect = item->rect;
        item->describe(info);
        out.append(info);
    }
    return out;
}

void RichTextExportPicture::paintPicture(QPainter &painter) {
    d->layout(_width, _padding);
    // Read at each paint, so a theme change shows in the boxes and lines at the next one. The
    // theme given to resolver nodes was fixed in build().
    const ColorScheme scheme = schemeOf(this);
    PicColors colors;
    colors.text = textColor();
    colors.surfaceHighest = scheme.surfaceContainerHighest.toQColor();
    colors.outlineVariant = scheme.outlineVariant.toQColor();
    colors.primaryContainer = scheme.primaryContainer.toQColor();
    colors.primary = scheme.primary.toQColor();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, _width, d->height), _background);
    for (const auto &item : d->items) {
        // Saved per item, so that a clip, translation or pen left by a resolver node or a block
        // painter can't reach the next item.
        painter.save();
        item->paint(painter, colors);
        painter.restore();
    }
    painter.restore();
}

// Draws the current state and doesn't wait for images: one that is still loading is exported as an
// empty box. Throws std::runtime_error if the picture is too large or the memory can't be had.
QImage RichTextExportPicture::render(double devicePixelRatio) {
    const QSizeF size(_width, pictureHeight());
    const std::optional<double> ratio = mindmap::mindExportPixelRatio(size, devicePixelRatio);
    if (!ratio)
        throw std::runtime_error(QStringLiteral("图片过大，无法导出（%1 × %2）")
                                     .arg(std::lround(size.width()))
                                     .arg(std::lround(size.height()))
                                     .toStdString());
    // Rounded up so that a fraction isn't cut off: a height of 111.6 at ratio 2 is 223.2 and takes
    // 224 rows.
    QImage image(int(std::ceil(size.width() * *ratio)), int(std::ceil(size.height() * *ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw std::runtime_error("无法分配图片内存");
    // Set before the painter is opened, so that painting goes on in picture units and Qt scales it
    // to the pixels.
    image.setDevicePixelRatio(*ratio);
    // New image memory isn't initialised, and the last row or column may be covered only in part
    // by the fractional rectangle that paintPicture() fills.
    image.fill(_background);
    QPainter painter(&image);
    paintPicture(painter);
    painter.end();
    return image;
}

// Exceptions from render() pass through, and a failed encoding throws as well, so a returned array
// is a complete PNG.
QByteArray RichTextExportPicture::renderPng(double devicePixelRatio) {
    const QImage image = render(devicePixelRatio);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(60); // a faster zlib level for long pictures
    if (!writer.write(image))
        throw std::runtime_error(("无法编码 PNG: " + writer.errorString()).toStdString());
    return bytes;
}

QSize RichTextExportPicture::sizeHint() const {
    // The height comes from the lazy layout, which changes the cache and may build the items; the
    // cast allows that from a const function.
    auto *self = const_cast<RichTextExportPicture *>(this);
    return QSize(int(std::ceil(_width)), int(std::ceil(self->pictureHeight())));
}

// Paints with the same code as the export, so the widget shows what the PNG will contain.
void RichTextExportPicture::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintPicture(painter);
}

} // namespace zorv
