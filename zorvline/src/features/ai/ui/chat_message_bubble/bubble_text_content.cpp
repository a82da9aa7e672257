/*
 * Turns a message's text into the widgets of its card and keeps them in step with a stream. New
 * inputs are first tried on the shown widgets by updateInPlace; when the structure no longer fits,
 * rebuild discards them and makes an empty widget, the whole text, or a cut text with a strip. The
 * text goes through _resolveDisplayContent to a viewer over a controller, or to a chat Markdown
 * view fed by _pendingText, renderEmployeeText and applyFittedWidth. _shownText, _layoutKind and
 * the guarded view pointers carry the state between calls. A click on the strip opens a dialog
 * that works on its own copy of the message.
 */
#include "features/ai/ui/chat_message_bubble/bubble_text_content.h"
#include "moc_bubble_text_content.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "kit/theme/argb_color.h"
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"
#include "features/ai/ui/shared/chat_markdown_view.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_summary.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_icon_button.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// A frame that acts as one button: a left press and release inside it run the callback, and a
// release dragged outside cancels.
class TextContentTapArea : public QFrame {
public:
    TextContentTapArea(std::function<void()> onTap, QWidget *parent = nullptr)
        : QFrame(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press makes this frame the mouse grabber, so the release comes here too and
    // the press does not go on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            // The callable is copied to the stack first, so it outlives this widget should the
            // action destroy it while running.
            const auto action = _onTap;
            action();
        }
    }

private:
    std::function<void()> _onTap;
};

// The dialog's card: as large as the window allows, within 85 % of it.
class FullContentDialogCard : public QFrame {
public:
    explicit FullContentDialogCard(QSize size) : _size(size) {}
    // The hint is the given size and not that of the content, so a long text scrolls in the
    // dialog's body and does not stretch the card.
    QSize sizeHint() const override { return _size; }

private:
    QSize _size;
};

// While streaming, the streamed text is taken even when it is still empty. Afterwards the final
// text is taken, and the streamed one stands in when the final text is empty: content "" with
// streamingContent "abc" gives "abc".
QString textContentRaw(const ChatMessage &m, bool streaming) {
    const QString &text = streaming ? m.streamingContent : m.content;
    if (text.isEmpty() && !m.streamingContent.isEmpty())
        return m.streamingContent;
    return text;
}

} // namespace

BubbleTextContent::BubbleTextContent(BubbleTextInputs inputs, double maxWidth, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)), _maxWidth(maxWidth), _column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("bubbleTextContent"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    // Needs _inputs, _maxWidth and _column, which the initialiser list has set by now.
    rebuild();
}

BubbleTextContent::~BubbleTextContent() = default;

void BubbleTextContent::setInputs(BubbleTextInputs inputs, double maxWidth) {
    // Compared before _maxWidth is overwritten. A rebuild fits the text to the new width by
    // itself; an update in place may leave its rendering to the timer, so the width is applied
    // separately below.
    const bool widthChanged = maxWidth != _maxWidth;
    _inputs = std::move(inputs);
    _maxWidth = maxWidth;
    if (!updateInPlace())
        rebuild();
    else if (widthChanged)
        applyFittedWidth();
}

void BubbleTextContent::setMaxWidth(double maxWidth) {
    // Of what shows only the text's fitting depends on the width: a cut reply keeps its
    // Markdown view and strip when the conversation's scroll bar comes or goes.
    if (maxWidth == _maxWidth)
        return;
    _maxWidth = maxWidth;
    // The viewer asks for at least 120 pixels, but not for more than the bubble may take: a
    // maximum of 400 gives 120, a maximum of 90 gives 90.
    if (_viewer)
        _viewer->setMinimumWidth(int(std::min(_maxWidth, 120.0)));
    applyFittedWidth();
}

// A string to compare for equality: the brightness and the scheme's colours in hex, joined by
// colons. rebuild stores it and followTheme compares it; a colour newly used in the content
// belongs in this list, or a change of that colour alone would not remake the content.
QString BubbleTextContent::themeKey() const {
    const ColorScheme s = schemeOf(this);
    QString key = QString::number(int(s.brightness));
    for (const ArgbColor &c : {s.primary, s.onPrimary, s.tertiary, s.secondary, s.surface, s.onSurface, s.onSurfaceVariant,
                               s.outline, s.outlineVariant, s.surfaceContainer, s.shadow})
        key += u':' + QString::number(c.toArgb32(), 16);
    return key;
}

void BubbleTextContent::followTheme() {
    // The text's colours, the band's, the placeholder's and the strip's come from the theme
    // when the content is made: it is made again when they changed (a streamed text is then
    // read whole once).
    if (themeKey() != _themeKey)
        rebuild();
}

QString BubbleTextContent::_getDisplayContent() const { return textContentRaw(_inputs.message, streaming()); }

// Cuts after a separator, whose own characters are kept. Separators are tried by rank and not by
// position: a paragraph break at 160 wins over a full stop at 290. With no separator past 150 the
// cut falls at exactly 300.
QString BubbleTextContent::_truncateText(const QString &text) {
    if (text.size() <= kTruncateLength)
        return text;
    static const char *const separators[] = {"\n\n", "\n", "。", "！", "？", ".", "!", "?", "；", ";"};
    for (const char *s : separators) {
        const QString separator = QString::fromUtf8(s);
        // Searches backwards for a match that starts at 300 or before, so the result can be
        // slightly longer than the limit: a line break at 300 gives 301 characters.
        const qsizetype at = text.lastIndexOf(separator, kTruncateLength);
        // Keeps at least about half the limit: a separator at 150 is passed over and the next kind
        // is tried, one at 151 is taken.
        if (at > 150)
            return text.left(at + separator.size());
    }
    return text.left(kTruncateLength);
}

// Blank text and the "处理中..." filler give way to a summary of the tool calls, or to an empty
// string without any, which leads to the placeholder or to the panel alone. Other text is returned
// untrimmed, as its leading spaces can matter to Markdown.
QString BubbleTextContent::_resolveDisplayContent(const QString &text) const {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == u"处理中...")
        return _inputs.toolCalls.isEmpty() ? QString() : ToolCallsSummary::generate(_inputs.toolCalls);
    return text;
}

// An approximation used for measuring, not for display: markup characters are dropped wherever
// they stand and runs of white space, line breaks included, become one space. "**a**\nb" is
// measured as "a b".
QString BubbleTextContent::_plainTextForWidth(const QString &text) {
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text)
        if (!QStringView(u"*_`~#>[]()").contains(c))
            plain.append(c);
    return plain.simplified();
}

// Tells whether the text needs the full width because it has paragraphs, code fences, tables,
// headings, lists or quotes. The test is deliberately coarse: a single '|' anywhere is enough, and
// a false positive merely costs the snug fit.
bool BubbleTextContent::_hasBlockMarkdown(const QString &text) {
    if (text.contains(QLatin1String("\n\n")) || text.contains(QLatin1String("```")) || text.contains(u'|'))
        return true;
    // The white space after the dot is required, so "1. item" counts as a list while a line
    // starting with "1.5" does not. Static, so the pattern is built once.
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s"));
    for (const QString &line : text.split(u'\n')) {
        qsizetype i = 0;
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        const QStringView rest = QStringView(line).mid(i);
        if (rest.startsWith(u'#') || rest.startsWith(u"- ") || rest.startsWith(u"* ") || rest.startsWith(u'>') ||
            numbered.match(rest.toString()).hasMatch())
            return true;
    }
    return false;
}

// The width that lets a short message hug its text. No value is returned for the plain style, an
// unusable maximum, block Markdown, a panel below the text, or text that measures nothing; the
// caller then sets just a maximum.
std::optional<double> BubbleTextContent::_preferredMobileTextWidth(const QString &text, double maxWidth,
                                                                   bool employeeStyle, bool hasToolCallsOrErrors) {
    if (!employeeStyle || !std::isfinite(maxWidth) || maxWidth <= 0)
        return std::nullopt;
    if (hasToolCallsOrErrors || _hasBlockMarkdown(text))
        return std::nullopt;
    const QString plain = _plainTextForWidth(text);
    if (plain.isEmpty())
        return std::nullopt;
    QFont font = QApplication::font();
    font.setPixelSize(scaledTextPixels(16));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const double measured = QFontMetricsF(font).horizontalAdvance(plain);
    if (measured <= 0)
        return std::nullopt;
    // Room added to the measured line. With a maximum of 400, a text of 50 gets 62 and one of 100
    // gets 118. A text of 360 would get 378, which is past 94 % (376), so it takes the full 400
    // and no thin gap is left at the edge.
    const double allowance = measured >= 90 ? 18 : 12;
    if (measured + allowance >= 0.94 * maxWidth)
        return maxWidth;
    return std::clamp(measured + allowance, 18.0, maxWidth);
}

QColor BubbleTextContent::textColor() const {
    return BubbleStyles::getTextColor(_inputs.message, _inputs.employeeStyle, this);
}

double BubbleTextContent::fontSize() const { return _inputs.employeeStyle ? 14 : 13; }

// The bright part of the sweep: white in a light theme for both roles; in a dark one the user's
// bubble takes the colour meant to lie on primary, and the reply takes primary itself.
QColor BubbleTextContent::_getSweepHighlightColor(bool isUser) const {
    const ColorScheme s = schemeOf(this);
    if (s.brightness != Brightness::dark)
        return QColor(Qt::white);
    return isUser ? schemeColor(s.onPrimary) : schemeColor(s.primary);
}

QString BubbleTextContent::placeholderText() const {
    return _placeholder ? (streaming() ? QStringLiteral("生成中...") : QStringLiteral("暂无内容")) : QString();
}

void BubbleTextContent::rebuild() {
    // Stored before the content is made, so that followTheme compares with the theme these colours
    // come from.
    _themeKey = themeKey();
    if (_content) {
        _content->hide();
        _column->removeWidget(_content);
        // Deletion waits for the event loop, since a rebuild can be reached from an event in
        // progress. Until then guarded pointers still refer to the old widgets, which is why the
        // builder below clears them itself.
        _content->deleteLater();
    }
    _content = nullptr;
    _shownText.clear();
    // A render waiting for the old view is dropped; a new Markdown view gets its text at once
    // while it is built.
    if (_render)
        _render->stop();
    if (_inputs.message.type != ChatMessageType::text) {
        // An empty widget stands in for messages of other kinds, so _content is valid for the
        // layout calls below.
        _content = new QWidget;
        _layoutKind = QStringLiteral("none");
    } else {
        const QString display = _getDisplayContent();
        // A streaming text is shown whole however long it gets, and is cut when the stream has
        // ended. Exactly 300 characters still count as whole.
        if (!streaming() && display.size() > kTruncateLength) {
            _layoutKind = QStringLiteral("cut");
            _content = _buildExpandableContent(_truncateText(display));
        } else {
            _layoutKind = QStringLiteral("whole");
            _content = _buildTextContentWithText(display, _inputs.message.id);
        }
    }
    _column->addWidget(_content);
    _content->show();
}

// A streamed change of the text alone: the shown Markdown view takes the new text.
bool BubbleTextContent::updateInPlace() {
    // Returning false asks setInputs for a rebuild. A cut text always takes that way, as its strip
    // and its shortened text are made together.
    if (_layoutKind != u"whole" || _inputs.message.type != ChatMessageType::text)
        return false;
    const QString display = _getDisplayContent();
    // The same test as in rebuild: a reply that has just finished with more than 300 characters
    // must now change from whole to cut.
    if (!streaming() && display.size() > kTruncateLength)
        return false;
    const QString shown = _resolveDisplayContent(display);
    const bool hasPanel = !_inputs.toolCalls.isEmpty() || !_inputs.errors.isEmpty();
    // The widgets must already have the right structure. The first tool call, for example, needs a
    // panel where none exists, and the first streamed words must replace the placeholder, so both
    // lead to a rebuild.
    if (shown.isEmpty() || bool(_panel) != hasPanel || !(_markdown || _viewer) || _placeholder)
        return false;
    if (_panel)
        _panel->setInputs(_inputs.toolCalls, _inputs.errors, _inputs.employeeStyle, _inputs.isBusy);
    if (_viewer && _viewerController) {
        _shownText = shown;
        // The update is a coroutine that is not awaited here; the controller brings the new text
        // to the viewer bound to it.
        fireAndForget(_viewerController->updateContent(fontSize(), shown, textColor(), streaming() || _inputs.isBusy));
        return true;
    }
    if (_markdown) {
        if (streaming() || _inputs.isBusy) {
            // While the reply streams, the text is laid out at most every 100 ms.
            _pendingText = shown;
            if (!_render) {
                _render = new QTimer(this);
                _render->setSingleShot(true);
                connect(_render, &QTimer::timeout, this, &BubbleTextContent::renderEmployeeText);
            }
            // A running timer is left alone. Restarting it with each chunk would put the rendering
            // off for as long as chunks come faster than 100 ms. Chunks at 0, 40 and 80 ms are
            // drawn together at 100 ms, from the latest _pendingText.
            if (!_render->isActive())
                _render->start(kStreamingRenderMs);
            return true;
        }
        // With the stream over there is nothing to gather: the waiting render is cancelled and the
        // final text is laid out now.
        _pendingText = shown;
        if (_render)
            _render->stop();
        renderEmployeeText();
        return true;
    }
    return false;
}

// Moves _pendingText into the view, called by the timer, by updateInPlace and while the view is
// built. The view can be gone by the time the timer fires, hence the check.
void BubbleTextContent::renderEmployeeText() {
    if (!_markdown)
        return;
    // An unchanged text skips the Markdown pass; its fit is renewed, since the width or the panel
    // may have changed.
    if (_pendingText == _shownText) {
        applyFittedWidth();
        return;
    }
    _shownText = _pendingText;
    const bool user = _inputs.message.role == ChatMessageRole::user;
    ChatMarkdownStyle style;
    style.text = BubbleStyles::getTextColor(_inputs.message, true, this);
    const ColorScheme s = schemeOf(this);
    // Links in a user's bubble take the text colour, because primary would vanish on a primary
    // fill. For the same reason code there gets a translucent white ground, while replies get a
    // translucent black one.
    style.link = user ? style.text : schemeColor(s.primary);
    style.codeBackground = user ? QColor(255, 255, 255, 46)
                                : (s.brightness == Brightness::dark ? QColor(0, 0, 0, 90) : QColor(0, 0, 0, 14));
    style.rule = user ? schemeColor(s.onPrimary, 0.35) : schemeColor(s.outlineVariant);
    style.lineHeight = user ? 1.55 : 1.65;
    _markdown->setMarkdownText(_shownText, style, streaming() || _inputs.isBusy);
    applyFittedWidth();
    // A reading still under way settles when it shows (`textRead`).
    if (!_markdown->isReading())
        settleGrowth();
}

void BubbleTextContent::settleGrowth() {
    // The layouts above take the new height in this turn, and with them a host's scroll that
    // follows the end: the reading is painted once, where it ends up (its paint came first,
    // in the turn of the reading, and the scroll's a turn later painted it all again).
    // Each layout that takes a changed size hint tells the one above (what its posted request
    // would do a turn later); the hosts' own requests are sent on the way up. A text given
    // another width takes another height: once more then.
    for (int pass = 0; pass < 3 && _markdown && isVisible(); ++pass) {
        const QSize before = _markdown->size();
        _markdown->updateGeometry();
        // Goes from the nearest parent up to and including the window, inner layouts first, since
        // each outer layout needs the hint the inner one has just taken.
        for (QWidget *w = _markdown->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            if (QLayout *layout = w->layout())
                layout->activate();
            QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
        }
        // An unchanged width means the height taken in this pass is final.
        if (_markdown->width() == before.width())
            break;
    }
}

// Fits the view to _shownText, the text it really holds, not to one still waiting in _pendingText.
// The style is passed as true because the Markdown view exists in the employee style alone.
void BubbleTextContent::applyFittedWidth() {
    if (!_markdown)
        return;
    const bool hasPanel = !_inputs.toolCalls.isEmpty() || !_inputs.errors.isEmpty();
    const std::optional<double> fitted = _preferredMobileTextWidth(_shownText, _maxWidth, true, hasPanel);
    // Rounded up, so that a lost fraction of a pixel does not wrap the last word: 118.3 becomes
    // 119.
    _markdown->setFittedWidth(fitted ? std::optional<int>(int(std::ceil(*fitted))) : std::nullopt);
    if (!fitted)
        _markdown->setMaximumWidth(int(_maxWidth));
}

// Builds the text view, the panel, or both, and falls back to the placeholder when there is
// neither. The key names the viewer's controller in the chat controller's cache.
QWidget *BubbleTextContent::_buildTextContentWithText(const QString &raw, const QString &key) {
    const QString shown = _resolveDisplayContent(raw);
    _shownText = shown;
    const bool hasPanel = !_inputs.toolCalls.isEmpty() || !_inputs.errors.isEmpty();
    // Cleared before building, so that updateInPlace finds just the views made here and not those
    // of content still waiting for its deletion.
    _markdown = nullptr;
    _viewer = nullptr;
    _panel = nullptr;
    _placeholder = nullptr;
    if (shown.isEmpty() && !hasPanel)
        return _buildEmptyContentPlaceholder();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Left alignment lets the view keep its own width; without it the column would stretch a short
    // text.
    if (!shown.isEmpty())
        column->addWidget(_buildMarkdownViewer(shown, key), 0, Qt::AlignLeft);
    if (hasPanel) {
        _panel = new ToolCallsPanel(_inputs.toolCalls, _inputs.errors, _inputs.employeeStyle, _inputs.isBusy);
        column->addWidget(_panel);
    }
    return box;
}

QWidget *BubbleTextContent::_buildMarkdownViewer(const QString &text, const QString &key) {
    const bool viewerStreaming = streaming() || _inputs.isBusy;
    if (!_inputs.employeeStyle) {
        const QColor colour = textColor();
        const double size = fontSize();
        auto create = [text, colour, size, viewerStreaming] {
            return std::make_shared<MarkdownViewerController>(text, colour, size, viewerStreaming);
        };
        // The cache may hand back a controller made for an earlier build and skip the factory.
        // Without a chat controller a new one is made for each build.
        _viewerController = _inputs.controller ? _inputs.controller->getOrCreateMarkdownController(key, create) : create();
        // A controller from the cache can still hold an older text, colour or streaming state, so
        // it is brought up to date before the viewer is made.
        fireAndForget(_viewerController->updateContent(size, text, colour, viewerStreaming));
        _viewer = new MarkdownContentViewerView(_viewerController, key);
        _viewer->setMinimumWidth(int(std::min(_maxWidth, 120.0)));
        return _viewer;
    }
    QWidget *view = _buildMobileMarkdownViewer(text);
    // The busy state adds the sweeping mask around the view. _markdown keeps pointing at the view
    // inside, so text updates bypass the mask.
    if (!_inputs.isBusy)
        return view;
    const bool user = _inputs.message.role == ChatMessageRole::user;
    QColor base = BubbleStyles::getTextColor(_inputs.message, true, this);
    // The resting text is dimmed so that the passing highlight stands out.
    base.setAlphaF(user ? 0.76f : 0.7f);
    auto *mask = new AnimatedSweepMask(view, base, _getSweepHighlightColor(user));
    // The band keeps what shows of the text and draws again only what changed of it.
    SweepMaskEffect *effect = mask->effect();
    effect->setReportingChild(_markdown);
    // The effect is the receiver, so the connection ends with whichever of the two is destroyed
    // first.
    connect(_markdown, &ChatMarkdownView::contentChanged, effect, &SweepMaskEffect::childChanged);
    return mask;
}

QWidget *BubbleTextContent::_buildMobileMarkdownViewer(const QString &text) {
    _markdown = new ChatMarkdownView;
    // A streaming reply's new blocks are read on a pooled thread; the reading settles when shown.
    _markdown->setReadsOnWorker(true);
    connect(_markdown, &ChatMarkdownView::textRead, this, [this] { settleGrowth(); });
    _pendingText = text;
    // Emptied so that the text differs from _pendingText and the first render is not skipped as
    // unchanged.
    _shownText.clear();
    renderEmployeeText();
    return _markdown;
}

QWidget *BubbleTextContent::_buildEmptyContentPlaceholder() {
    QColor dim = textColor();
    dim.setAlphaF(0.55f);
    const QString text = streaming() ? QStringLiteral("生成中...") : QStringLiteral("暂无内容");
    QLabel *label = card_parts::label(text, {_inputs.employeeStyle ? 14 : 12, 600, dim, false, false, true});
    label->setObjectName(QStringLiteral("bubblePlaceholder"));
    // Points at the label itself even when a mask is returned; its presence makes updateInPlace
    // refuse, so the text that follows replaces the placeholder.
    _placeholder = label;
    if (!_inputs.isBusy)
        return label;
    return new AnimatedSweepMask(label, dim, _getSweepHighlightColor(_inputs.message.role == ChatMessageRole::user));
}

QWidget *BubbleTextContent::_buildExpandableContent(const QString &cut) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The cut text has its own key, so it does not share a cached controller with the whole text
    // of the same message.
    column->addWidget(_buildTextContentWithText(cut, _inputs.message.id + QStringLiteral("_truncated")));
    const bool user = _inputs.message.role == ChatMessageRole::user;
    const ColorScheme s = schemeOf(this);
    const QColor accent = user ? schemeColor(s.onPrimary) : schemeColor(s.primary);
    // A guarded pointer, since the click comes long after this call; the message and colour are
    // read at the click and so are the current ones.
    QPointer<BubbleTextContent> self(this);
    auto *strip = new TextContentTapArea([self] {
        if (self)
            fireAndForget(showFullContentDialog(self, self->_inputs.message, self->textColor()));
    });
    strip->setObjectName(QStringLiteral("readAllStrip"));
    // The selector names the strip, so its border and fill do not spread to the label and icon
    // inside.
    strip->setStyleSheet(QStringLiteral("QFrame#readAllStrip { background: %1; border-top: 1px solid %2; }")
                             .arg(CardColors::css(CardColors::at(accent, 0.06)), CardColors::css(CardColors::at(accent, 0.18))));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    row->addStretch(1);
    QLabel *text = card_parts::label(QStringLiteral("阅读全文"), {12, 500, accent});
    text->setObjectName(QStringLiteral("readAllText"));
    row->addWidget(text);
    row->addWidget(new LucideIcon(QStringLiteral("external-link"), 12, accent));
    row->addStretch(1);
    // Clicks on the text or icon must reach the strip, which does the handling. This has to follow
    // the adding of the children, as it finds those present at this moment.
    for (QWidget *child : strip->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    _strip = strip;
    column->addWidget(strip);
    return box;
}

// ---- the full-content dialog ----

FullContentDialogView::FullContentDialogView(std::shared_ptr<MarkdownViewerController> controller, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)) {
    setObjectName(QStringLiteral("fullContentDialogView"));
    auto *scroll = new QScrollArea(this);
    // The inner widget follows the width of the viewport, so the text wraps there and scrolls
    // down.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The arrows scroll a long reply; the ring shows the keyboard is on it.
    makeKeyboardScrollView(scroll);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(8, 4, 8, 8);
    column->addWidget(new MarkdownContentViewerView(_controller, QStringLiteral("fullContent")));
    // Takes up spare height, so a short text stays at the top.
    column->addStretch(1);
    scroll->setWidget(inner);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(scroll);
}

// The message and colour are taken by value because the coroutine's frame must own them; the
// caller does not wait for it. Without a context it ends at once.
QCoro::Task<> showFullContentDialog(QWidget *context, ChatMessage message, QColor textColor) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        co_return;
    // The raw text, neither cut nor replaced by a tool summary. It is a snapshot taken at opening.
    const QString text = textContentRaw(message, message.isStreaming);
    // The dialog lies on the neutral background, not on the bubble's fill: a colour made for
    // that fill (white on a user message's primary) that does not read there gives way.
    const DesktopTheme &theme = currentDesktopTheme();
    const double ink = color_math::relativeLuminance(ArgbColor::fromQColor(textColor));
    const double paper = color_math::relativeLuminance(ArgbColor::fromQColor(DesktopLayoutTokens::neutralBackgroundColor(theme)));
    // The contrast ratio, lighter over darker, with 0.05 added to both. White on white gives 1.05
    // / 1.05 = 1 and is replaced; black on white gives 1.05 / 0.05 = 21 and stays.
    if ((std::max(ink, paper) + 0.05) / (std::min(ink, paper) + 0.05) < 3)
        textColor = DesktopLayoutTokens::neutralTextColor(theme);
    auto controller = std::make_shared<MarkdownViewerController>(text, textColor, 14, message.isStreaming);
    // A window of 1000 by 800 gives a limit of 850 by 680; the card then caps its width at 720 and
    // keeps the height of 680.
    const QSize limit(int(window->width() * 0.85), int(window->height() * 0.85));
    const bool user = message.role == ChatMessageRole::user;
    const Moment created = message.createdAt;
    // A named builder: a lambda temporary inside the awaited call would be destroyed out of order.
    std::function<QWidget *()> builder = [controller, text, limit, user, created]() -> QWidget * {
        // Read again when the card is built, so the builder holds no reference to a theme from
        // before.
        const DesktopTheme &t = currentDesktopTheme();
        auto *card = new FullContentDialogCard(QSize(std::min(limit.width(), 720), limit.height()));
        card->setObjectName(QStringLiteral("fullContentDialog"));
        const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(t);
        card->setStyleSheet(QStringLiteral("QFrame#fullContentDialog { background: %1; border: %2px solid %3; border-radius: %4px; }")
                                .arg(CardColors::css(DesktopLayoutTokens::neutralBackgroundColor(t)))
                                .arg(shape.sideWidth)
                                .arg(CardColors::css(shape.sideColor))
                                .arg(shape.radius));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new QFrame;
        header->setObjectName(QStringLiteral("fullContentHeader"));
        header->setStyleSheet(QStringLiteral("QFrame#fullContentHeader { border: none; border-bottom: 1px solid %1; }")
                                  .arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(t, 0.1))));
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(10);
        auto *icon = new LucideIcon(user ? QStringLiteral("user") : QStringLiteral("bot"), 20,
                                    DesktopLayoutTokens::neutralTextColor(t));
        icon->setObjectName(QStringLiteral("fullContentIcon"));
        row->addWidget(icon);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        QLabel *title = card_parts::label(user ? QStringLiteral("我的消息") : QStringLiteral("AI 回复"),
                                          {15, 600, DesktopLayoutTokens::neutralTextColor(t)});
        title->setObjectName(QStringLiteral("fullContentTitle"));
        titles->addWidget(title);
        QLabel *time = card_parts::label(BubbleStyles::formatTime(created), {11, 400, DesktopLayoutTokens::neutralMutedColor(t)});
        time->setObjectName(QStringLiteral("fullContentTime"));
        titles->addWidget(time);
        row->addLayout(titles, 1);
        // The button callbacks hold a guarded pointer, as the card may be gone when they run.
        QPointer<QFrame> guard(card);
        DesktopButton *copy = desktopIconButton(QStringLiteral("copy"), QStringLiteral("复制"), [guard, text] {
            // Copies the whole message with its Markdown marks, even where the bubble shows a cut
            // text.
            QApplication::clipboard()->setText(text);
            BubbleActionButtons::showToast(guard, QStringLiteral("已复制到剪贴板"));
        });
        copy->setObjectName(QStringLiteral("fullContentCopy"));
        row->addWidget(copy);
        DesktopButton *close = desktopIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [guard] {
            if (guard)
                closeDesktopDialog(guard);
        });
        close->setObjectName(QStringLiteral("fullContentClose"));
        row->addWidget(close);
        column->addWidget(header);
        // The stretch gives the body the height the header leaves, so the header stays in place
        // while the text scrolls.
        column->addWidget(new FullContentDialogView(controller), 1);
        return card;
    };
    // The coroutine is suspended here while the dialog is open; its result carries nothing needed
    // afterwards.
    QVariant closed = co_await showDesktopDialog(context, std::move(builder));
    Q_UNUSED(closed);
}

} // namespace zorv
