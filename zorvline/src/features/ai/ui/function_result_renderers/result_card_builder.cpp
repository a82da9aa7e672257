/*
 * Builds the card widget that shows the result of a function call, as one column of lines, chips,
 * item cards and an optional button. The constructor reads the message once for failure and result
 * and may put a header in the column; each later call appends below what is already there, so the
 * order of calls is the order on screen. One of the two finish methods comes last and hands the
 * filled column to the renderer's container. Longer texts go through a label that breaks its text
 * into lines itself and breaks them again whenever its width or font changes.
 */
#include "features/ai/ui/function_result_renderers/result_card_builder.h"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;

namespace {

// Wraps at its width and keeps at most a number of lines, the last cut with "…".
class ClampedLabel : public QLabel {
public:
    // The label's own wrapping is off because refresh() puts the line breaks into the text, and a
    // second wrapping would break them again. Plain text format keeps markup in a result visible
    // as characters. The uncut text stays readable through the "fullText" property, since text()
    // returns only what is shown.
    ClampedLabel(QString text, int maxLines) : _full(std::move(text)), _maxLines(maxLines) {
        setWordWrap(false);
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setProperty("fullText", _full);
        refresh();
    }
    // The height follows the lines last shown, with at least one counted, so an empty text still
    // takes one line. With a line spacing of 15 and 3 lines shown this gives 3 * 15 + 2 = 47.
    QSize sizeHint() const override {
        return {QLabel::sizeHint().width(), fontMetrics().lineSpacing() * std::max(1, _shownLines) + 2};
    }
    // A minimum width of 0, with the ignored horizontal policy, lets a layout make the label
    // narrower than its text instead of the text widening the card.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    // Breaks the text for the width the layout asks about, not the current one, and changes
    // nothing, so a layout may try several widths.
    int heightForWidth(int width) const override {
        return fontMetrics().lineSpacing() * std::max<int>(1, int(lines(width).size())) + 2;
    }

protected:
    // A new width moves the line breaks. The refresh can change the height and so cause another
    // resize, but the same width gives the same lines, so this settles.
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        refresh();
    }
    // clampedLabel() sets the font after construction, when the lines have already been broken
    // with the default font; this breaks them again with the real one.
    void changeEvent(QEvent *event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            refresh();
    }

private:
    // Lays out each paragraph separately and stops as soon as enough lines are collected, so a
    // very long text is not laid out to its end. Widths below 40 count as 40, which keeps a label
    // without a usable width from breaking after nearly every character.
    QStringList lines(int width) const {
        const int w = std::max(40, width);
        QStringList out;
        const QStringList paragraphs = _full.split(u'\n');
        for (int p = 0; p < paragraphs.size() && out.size() < _maxLines; ++p) {
            QTextLayout layout(paragraphs[p], font());
            layout.beginLayout();
            while (true) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(w);
                out.append(paragraphs[p].mid(line.textStart(), line.textLength()));
                if (out.size() >= _maxLines)
                    break;
            }
            layout.endLayout();
            if (paragraphs[p].isEmpty())
                out.append(QString());
        }
        return out;
    }
    void refresh() {
        QStringList shown = lines(width());
        QString joined = shown.join(u'\n');
        if (joined.size() < _full.size() && !shown.isEmpty()) {
            // The added dots mark the cut even when the last line itself would fit; elidedText()
            // then shortens the line if text and dots are wider than the label.
            shown.last() = fontMetrics().elidedText(shown.last() + QStringLiteral("……"), Qt::ElideRight,
                                                    std::max(40, width()));
            if (!shown.last().endsWith(QChar(0x2026)))
                shown.last() += QChar(0x2026);
        }
        _shownLines = int(shown.size());
        setText(shown.join(u'\n'));
        updateGeometry();
    }
    QString _full;
    int _maxLines;
    int _shownLines = 1;
};

} // namespace

// The colour goes into the style sheet as fixed text, so a label already built keeps it when the
// theme changes.
QLabel *clampedLabel(const QString &text, const QFont &font, const QColor &colour, int maxLines) {
    auto *l = new ClampedLabel(text, maxLines);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(CardColors::css(colour)));
    return l;
}

// `message` is kept as a reference, so it must outlive the builder. The content widget starts
// without a parent and reaches the container only through finish() or finishUntinted(). The error
// text is parsed only for a failed call.
ResultCardBuilder::ResultCardBuilder(FunctionResultRenderer &renderer, QWidget *context, const ChatMessage &message,
                                     bool header)
    : renderer(renderer), context(context), message(message), failed(FunctionResultRenderer::isFailed(message)),
      result(FunctionResultRenderer::parseResult(message)), _content(new QWidget) {
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (header)
        _column->addWidget(renderer.buildHeader(failed ? FunctionResultRenderer::parseError(message) : std::nullopt,
                                                !failed));
}

void ResultCardBuilder::gap(int pixels) { _column->addSpacing(pixels); }

// The column makes the widget a child of the content widget, which then owns it.
void ResultCardBuilder::add(QWidget *widget) { _column->addWidget(widget); }

QLabel *ResultCardBuilder::titleLine(const QString &text) {
    const CardColors c = CardColors::of(currentDesktopTheme());
    QLabel *l = label(text, {14, 500, c.text, false, false, true});
    l->setObjectName(QStringLiteral("titleLine"));
    l->setProperty("fullText", text);
    add(l);
    return l;
}

QLabel *ResultCardBuilder::secondaryLine(const QString &text, int maxLines) {
    const CardColors c = CardColors::of(currentDesktopTheme());
    QFont font = _content->font();
    font.setPixelSize(scaledTextPixels(12));
    QLabel *l = clampedLabel(text, font, CardColors::at(c.onSurface, 0.6), maxLines);
    l->setObjectName(QStringLiteral("secondaryLine"));
    add(l);
    return l;
}

QLabel *ResultCardBuilder::codeLine(const QString &text, int pixelSize, int maxLines, std::optional<QColor> colour,
                                    int weight) {
    // The weight is cast straight to QFont::Weight, so it is on Qt's scale, where 400 is normal
    // and 700 is bold.
    const CardColors c = CardColors::of(currentDesktopTheme());
    QFont font = monospaceFont(pixelSize);
    font.setWeight(QFont::Weight(weight));
    QLabel *l = clampedLabel(text, font, colour.value_or(c.text), maxLines);
    l->setObjectName(QStringLiteral("codeLine"));
    add(l);
    return l;
}

// The object name is "countLine", not the method's name, so a style rule or a findChild() has to
// use that one.
QLabel *ResultCardBuilder::smallText(const QString &text, std::optional<QColor> colour) {
    const CardColors c = CardColors::of(currentDesktopTheme());
    QLabel *l = label(text, {12, 400, colour.value_or(c.text), false, true});
    l->setObjectName(QStringLiteral("countLine"));
    add(l);
    return l;
}

// The label sits in a row with a stretch behind it, so the coloured background is as wide as the
// text and not as the card. The column holds the row's widget, but the caller gets the label.
QWidget *ResultCardBuilder::chip(const QString &text, int pixelSize, bool monospace, double backgroundAlpha,
                                 int weight) {
    const CardColors c = CardColors::of(currentDesktopTheme());
    QLabel *l = label(text, {pixelSize, weight, c.primary, monospace});
    l->setObjectName(QStringLiteral("chip"));
    l->setStyleSheet(QStringLiteral("QLabel#chip { color: %1; background: %2; border-radius: 9px; padding: 2px 8px; }")
                         .arg(CardColors::css(c.primary),
                              CardColors::css(CardColors::at(c.primaryContainer, backgroundAlpha))));
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(l);
    row->addStretch();
    add(holder);
    return l;
}

// Returns before the gap is added, so a failed card has no empty space at its end; `onTap` is then
// dropped.
void ResultCardBuilder::openButton(const QString &label, std::function<void()> onTap) {
    if (failed)
        return;
    gap(8);
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(FunctionResultRenderer::buildOpenButton(label, std::move(onTap)));
    row->addStretch();
    add(holder);
}

// The frame is in the column before it has content; what the caller adds to the returned layout
// becomes a child of the frame. The gap of 4 follows every card, the last one too.
QVBoxLayout *ResultCardBuilder::itemCard() {
    const CardColors c = CardColors::of(currentDesktopTheme());
    QFrame *frame = box(c.background, std::nullopt, 4);
    frame->setProperty("role", QStringLiteral("itemCard"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    add(frame);
    gap(4);
    return layout;
}

QWidget *ResultCardBuilder::finish() { return renderer.buildContainer(_content, failed); }

// Passes false in place of `failed`, so the container is built as for a call that succeeded, even
// when this one failed.
QWidget *ResultCardBuilder::finishUntinted() { return renderer.buildContainer(_content, false); }

} // namespace zorv
