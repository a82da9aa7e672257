/*
 * Shows the tool calls and errors of a turn, either as an inline frame that folds open or, when
 * compact, as a one-line entry that opens a bottom sheet. New inputs and each toggle go through
 * rebuild(), which throws the old widget tree away and builds another from the stored lists. What
 * must survive a rebuild therefore lives in the panel: the expanded flag and the animation, whose
 * current value drives both the body's height and the chevron's angle. The header, preview and
 * entry texts come from functions that work only on the lists passed to them. The timeline rows
 * and the error box are used by both the inline body and the sheet.
 */
#include "widgets/ai/tool_calls_panel/tool_calls_panel.h"

#include "widgets/ai/chat_message_bubble/bubble_styles.h"
#include "widgets/ai/chat_message_bubble/card_parts.h"
#include "widgets/ai/permission_detail_sheet/detail_sheet_parts.h"
#include "widgets/ai/shared/status_animations.h"
#include "widgets/ai/tool_calls_panel/tool_call_timeline_item.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "widgets/icons/lucide_icon.h"
#include "widgets/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zorv {

namespace {

// Each entry adds to total and to the one counter its state selects, so with the three known
// states pending, succeeded and failed add up to total.
struct PanelCounts {
    int total = 0, pending = 0, succeeded = 0, failed = 0;
};

PanelCounts panelCounts(const QList<ToolCallEntry> &entries) {
    PanelCounts c;
    c.total = int(entries.size());
    for (const ToolCallEntry &e : entries) {
        switch (ToolCallTimelineItem::stateOf(e)) {
        case ToolCallState::pending:
            ++c.pending;
            break;
        case ToolCallState::succeeded:
            ++c.succeeded;
            break;
        case ToolCallState::failed:
            ++c.failed;
            break;
        }
    }
    return c;
}

// True only for a metadata object whose "isError" is the boolean true. A missing result, missing
// metadata, an absent key or the string "true" all count as no error; the type is tested before
// get<bool>() for that reason.
bool panelResultIsError(const ToolCallEntry &e) {
    const auto &result = e.resultMessage();
    if (!result || !result->metadata || !result->metadata->is_object())
        return false;
    const Json &meta = *result->metadata;
    return meta.contains("isError") && meta["isError"].is_boolean() && meta["isError"].get<bool>();
}

// A clickable area that runs an action on a left click.
class PanelTapArea : public QFrame {
public:
    PanelTapArea(std::function<void()> onTap, QWidget *parent = nullptr) : QFrame(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press makes this widget the one that receives the matching release, instead of
    // passing the press on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Letting go outside the area cancels the tap, as does a button other than the left one.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            // The action is copied to the stack because it can destroy this widget: a tap on the
            // header runs _toggleExpanded(), whose rebuild() deletes the header and _onTap with it
            // while the function is still running. Nothing that touches members may follow the
            // call.
            const auto action = _onTap;
            action();
        }
    }

private:
    std::function<void()> _onTap;
};

// The chevron that turns by half a turn with the panel's animation.
class PanelChevron : public QWidget {
public:
    // The animation is borrowed from the panel. A chevron made by a rebuild in the middle of a
    // turn reads the current value and so goes on from the same angle.
    PanelChevron(QVariantAnimation *animation, QColor colour, QWidget *parent = nullptr)
        : QWidget(parent), _animation(animation), _colour(colour) {
        setFixedSize(16, 16);
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // A value of 0.5 gives 90 degrees; 0 leaves the chevron pointing down and 1 points it up. An
    // animation without a value yet reads as 0.
    double angle() const { return 180.0 * _animation->currentValue().toDouble(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moves the origin to the centre of the 16 by 16 widget, so the icon turns in place
        // instead of around its top left corner.
        p.translate(8, 8);
        p.rotate(angle());
        p.translate(-8, -8);
        LucideIconRenderer::paint(p, QRectF(rect()), {QStringLiteral("chevron-down"), 14, _colour});
    }

private:
    QVariantAnimation *_animation;
    QColor _colour;
};

// A small circular progress indicator.
class PanelProgress : public QWidget {
public:
    explicit PanelProgress(QColor colour, QWidget *parent = nullptr)
        : QWidget(parent), _colour(colour), _animation(new StatusAnimation(1000, this)) {
        setObjectName(QStringLiteral("toolCallsProgress"));
        setFixedSize(12, 12);
        connect(_animation, &StatusAnimation::frame, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        // Started on show and not in the constructor, so an indicator that is never shown does not
        // start its animation.
        _animation->start();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(_colour, 1.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise. The minus sign makes
        // the gap run clockwise: a value of 0.25 gives a start of -1440, which is -90 degrees. The
        // arc itself keeps a span of 270 degrees, and the inset of 1.5 keeps the pen inside the
        // widget.
        p.drawArc(QRectF(1.5, 1.5, 9, 9), int(-360 * 16 * _animation->value()), 270 * 16);
    }

private:
    QColor _colour;
    StatusAnimation *_animation;
};

QColor panelGreen() { return CardColors::of(currentDesktopTheme()).success(); }

QLabel *panelLine(const QString &text, int size, QColor colour, int weight = 400) {
    QLabel *label = card_parts::label(text, {size, weight, colour, false, false, true});
    // The width hint is ignored, so a long text cannot widen the panel; the label takes whatever
    // width its row has left.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

// The number is the total in both states. Three calls with one failure read as three completed,
// and the failure shows only in the header's badge; with one of three still pending the text also
// says three.
QString ToolCallsPanel::_getHeaderText(const QList<ToolCallEntry> &entries) {
    const PanelCounts c = panelCounts(entries);
    if (c.pending == 0)
        return c.total == 1 ? QStringLiteral("已完成1个操作") : QStringLiteral("已完成%1个操作").arg(c.total);
    return c.total == 1 ? QStringLiteral("正在处理...") : QStringLiteral("正在处理 (%1 个操作)...").arg(c.total);
}

// The order of the tests matters. Errors count only when there are no calls, any pending call
// hides the failures, and the test for no failures comes before the one for all failed, because
// with a total of 0 both would hold. Of three finished calls with one failed the result is
// "已完成3个操作，1个失败"; with two of two failed it is "操作失败2个".
QString ToolCallsPanel::_getMobileEntryText(const QList<ToolCallEntry> &entries, const QList<ChatMessage> &errors) {
    const PanelCounts c = panelCounts(entries);
    const int e = int(errors.size());
    if (c.total == 0 && e == 1)
        return QStringLiteral("执行错误");
    if (c.total == 0 && e > 1)
        return QStringLiteral("%1 个执行错误").arg(e);
    if (c.pending > 0)
        return c.total == 1 ? QStringLiteral("正在执行操作") : QStringLiteral("正在执行 %1 个操作").arg(c.total);
    if (c.failed == 0)
        return c.total == 1 ? QStringLiteral("已完成1个操作") : QStringLiteral("已完成%1个操作").arg(c.total);
    if (c.failed == c.total)
        return QStringLiteral("操作失败%1个").arg(c.failed);
    return QStringLiteral("已完成%1个操作，%2个失败").arg(c.total).arg(c.failed);
}

// Matches the plain names and names with a prefix that ends in two underscores, such as
// "x__search_docs". "search_docs" needs its own tests because it does not begin with
// "search_doc_". A call without a function name gives an empty string and does not match.
bool ToolCallsPanel::_isDocumentSearchCall(const ToolCallEntry &entry) {
    const QString name = entry.callMessage().functionName.value_or(QString());
    return name == u"search_docs" || name == u"search_doc_content" || name.endsWith(QLatin1String("__search_docs")) ||
           name.endsWith(QLatin1String("__search_doc_content")) || name.contains(QLatin1String("__search_doc_")) ||
           name.startsWith(QLatin1String("search_doc_"));
}

// Splits the calls into waiting and finished ones. A document search is left out only once it has
// finished; while it is pending it still counts as waiting.
ToolCallsPanel::Preview ToolCallsPanel::_previewOf(const QList<ToolCallEntry> &entries) {
    // These pointers refer to elements of the caller's list and are used only within this call,
    // during which the list does not change.
    QList<const ToolCallEntry *> finished, waiting;
    for (const ToolCallEntry &e : entries) {
        if (e.isPending())
            waiting.append(&e);
        else if (!_isDocumentSearchCall(e))
            finished.append(&e);
    }
    Preview preview;
    // Takes the last three in their original order: with five finished calls the index runs from 2
    // to 4. With fewer than three the signed subtraction goes below zero and max() brings the
    // start back to 0.
    for (qsizetype i = std::max<qsizetype>(0, finished.size() - 3); i < finished.size(); ++i)
        preview.results.append(finished[i]->resultSummary());
    if (finished.size() > 3)
        preview.more = QStringLiteral("...等 %1 个结果").arg(finished.size());
    if (!waiting.isEmpty())
        preview.waiting = waiting.size() == 1 ? QStringLiteral("正在") + waiting.front()->displayName() + QStringLiteral("...")
                                              : QStringLiteral("正在执行 %1 个操作...").arg(waiting.size());
    return preview;
}

ToolCallsPanel::ToolCallsPanel(QList<ToolCallEntry> toolCalls, QList<ChatMessage> errors, bool compact, bool isBusy,
                               QWidget *parent)
    : QWidget(parent), _toolCalls(std::move(toolCalls)), _errors(std::move(errors)), _compact(compact), _isBusy(isBusy),
      _animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("toolCallsPanel"));
    _animation->setDuration(kExpandMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // There is no body in compact mode, in the errors-only view or when the panel is empty,
        // yet the animation may still tick.
        if (_body) {
            const double t = value.toDouble();
            // The height cap follows the animation: a body with a hint of 200 is capped at 100 at
            // 0.5. At 1 the cap is lifted altogether, so the body can grow when its rows wrap or
            // change.
            _body->setMaximumHeight(t >= 1 ? QWIDGETSIZE_MAX : int(_body->sizeHint().height() * t));
            _body->setVisible(t > 0);
        }
    });
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    rebuild();
}

// The animation is a child object and is deleted only after this class's members are gone, so it
// is stopped here, before its ticks could reach a lambda that reads _body.
ToolCallsPanel::~ToolCallsPanel() { _animation->stop(); }

// Replaces all inputs but leaves _expanded and the animation alone, so a panel that is open stays
// open while results arrive.
void ToolCallsPanel::setInputs(QList<ToolCallEntry> toolCalls, QList<ChatMessage> errors, bool compact, bool isBusy) {
    _toolCalls = std::move(toolCalls);
    _errors = std::move(errors);
    _compact = compact;
    _isBusy = isBusy;
    rebuild();
}

// Deletes the old content at once and not from the event loop, so pointers to widgets inside it
// are invalid afterwards. _body and _chevron point into that tree and are cleared together with
// _content.
void ToolCallsPanel::rebuild() {
    if (_content) {
        layout()->removeWidget(_content);
        delete _content;
    }
    _content = nullptr;
    _body = nullptr;
    _chevron = nullptr;
    if (_toolCalls.isEmpty() && _errors.isEmpty()) {
        // With nothing to show the panel shrinks to no size. The limits set here stay on the
        // widget, which is why the next rebuild with content has to reset the minimum and maximum
        // below.
        setFixedSize(0, 0);
        return;
    }
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (_compact) {
        _content = _buildMobileEntry();
    } else if (_toolCalls.isEmpty()) {
        _content = buildToolCallErrorsPanel(_errors);
    } else {
        const DesktopTheme &theme = currentDesktopTheme();
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("toolCallsInline"));
        frame->setStyleSheet(QStringLiteral("QFrame#toolCallsInline { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceSoftColor(theme)),
                                      CardColors::css(DesktopLayoutTokens::neutralLineColor(theme, 0.08))));
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(6);
        column->addWidget(_buildHeader());
        // The preview exists only while the panel is folded, but the body is built in both states
        // because the animation needs it for opening and closing.
        if (!_expanded)
            column->addWidget(_buildResultPreview());
        _body = _buildExpandedContent();
        column->addWidget(_body);
        const double t = _animation->currentValue().isValid() ? _animation->currentValue().toDouble() : 0;
        // While closing, _expanded is already false but the value is still above 0, so the new
        // body stays visible and can shrink. While opening, the flag is true although the value
        // may still be 0.
        _body->setVisible(_expanded || t > 0);
        if (!_expanded && t <= 0)
            _body->setMaximumHeight(0);
        _content = frame;
    }
    layout()->addWidget(_content);
    // A widget added to a parent that is already visible starts out hidden, so it is shown
    // explicitly.
    _content->show();
}

QWidget *ToolCallsPanel::_buildHeader() {
    const DesktopTheme &t = currentDesktopTheme();
    const QColor muted = DesktopLayoutTokens::neutralMutedColor(t);
    const PanelCounts c = panelCounts(_toolCalls);
    auto *header = new PanelTapArea([this] { _toggleExpanded(); });
    header->setObjectName(QStringLiteral("toolCallsHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new LucideIcon(QStringLiteral("wrench"), 14, muted));
    QLabel *text = panelLine(_getHeaderText(_toolCalls), 13, DesktopLayoutTokens::neutralTextColor(t), 500);
    text->setObjectName(QStringLiteral("toolCallsHeaderText"));
    row->addWidget(text, 1);
    const QColor error = schemeColor(schemeOf(this).error);
    if (c.succeeded > 0) {
        QLabel *ok = card_parts::label(QStringLiteral("✓ %1").arg(c.succeeded), {11, 500, panelGreen()});
        ok->setObjectName(QStringLiteral("toolCallsSuccessBadge"));
        row->addWidget(ok);
    }
    if (c.failed > 0) {
        QLabel *bad = card_parts::label(QStringLiteral("✗ %1").arg(c.failed), {11, 500, error});
        bad->setObjectName(QStringLiteral("toolCallsFailureBadge"));
        row->addWidget(bad);
    }
    if (c.pending > 0)
        row->addWidget(new PanelProgress(DesktopLayoutTokens::blueColor(t)));
    auto *chevron = new PanelChevron(_animation, muted);
    chevron->setObjectName(QStringLiteral("toolCallsChevron"));
    _chevron = chevron;
    row->addWidget(chevron);
    // Lets clicks on the icon, texts and chevron fall through to the tap area. The loop must stay
    // after the last addWidget, since a child added later would catch its own clicks.
    for (QWidget *child : header->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return header;
}

QWidget *ToolCallsPanel::_buildResultPreview() {
    const DesktopTheme &t = currentDesktopTheme();
    auto *preview = new QWidget;
    preview->setObjectName(QStringLiteral("toolCallsPreview"));
    auto *column = new QVBoxLayout(preview);
    column->setContentsMargins(20, 0, 0, 0);
    column->setSpacing(2);
    // Uses the same filter and the same last-three window as _previewOf, but keeps the entries
    // themselves, because each line also needs its error state for icon and colour. A change to
    // one selection has to be made in the other, or the lines and the "more" text will disagree.
    QList<const ToolCallEntry *> finished;
    for (const ToolCallEntry &e : _toolCalls)
        if (!e.isPending() && !_isDocumentSearchCall(e))
            finished.append(&e);
    const Preview p = _previewOf(_toolCalls);
    const QColor error = schemeColor(schemeOf(this).error);
    for (qsizetype i = std::max<qsizetype>(0, finished.size() - 3); i < finished.size(); ++i) {
        const bool isError = panelResultIsError(*finished[i]);
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(new LucideIcon(isError ? QStringLiteral("triangle-alert") : QStringLiteral("circle-check"), 11,
                                       isError ? error : panelGreen()));
        QLabel *text = panelLine(finished[i]->resultSummary(), 11, DesktopLayoutTokens::neutralMutedColor(t));
        text->setObjectName(QStringLiteral("toolCallsPreviewLine"));
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    if (p.more) {
        QLabel *more = panelLine(*p.more, 11, DesktopLayoutTokens::neutralFaintColor(t));
        more->setObjectName(QStringLiteral("toolCallsPreviewMore"));
        column->addWidget(more);
    }
    if (p.waiting) {
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(new PanelProgress(schemeColor(schemeOf(this).primary)));
        auto *waiting = new AnimatedStatusText(*p.waiting);
        waiting->setObjectName(QStringLiteral("toolCallsPreviewWaiting"));
        QFont small = waiting->font();
        small.setPixelSize(11);
        waiting->setTextFont(small);
        waiting->setBaseColor(schemeColor(schemeOf(this).primary));
        line->addWidget(waiting, 1);
        column->addLayout(line);
    }
    // This happens, for example, when the only calls are finished document searches: there is no
    // line to show, so the preview is given no height.
    if (finished.isEmpty() && !p.waiting)
        preview->setFixedHeight(0);
    return preview;
}

QWidget *ToolCallsPanel::_buildExpandedContent() {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("toolCallsBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.1))));
    column->addWidget(rule);
    column->addSpacing(8);
    // The second argument marks the last row, which has no following row to draw a line to. Errors
    // come after the timeline and do not change which call is last.
    for (qsizetype i = 0; i < _toolCalls.size(); ++i)
        column->addWidget(new ToolCallTimelineItem(_toolCalls[i], i == _toolCalls.size() - 1));
    if (!_errors.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(buildToolCallErrorsPanel(_errors));
    }
    return body;
}

QWidget *ToolCallsPanel::_buildMobileEntry() {
    const DesktopTheme &t = currentDesktopTheme();
    auto *entry = new PanelTapArea([this] { _showMobileBottomSheet(); });
    entry->setObjectName(QStringLiteral("toolCallsEntry"));
    entry->setStyleSheet(QStringLiteral("QFrame#toolCallsEntry { background: %1; border-radius: 10px; }")
                             .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceSoftColor(t))));
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(10, 6, 8, 6);
    row->setSpacing(4);
    const QString text = _getMobileEntryText(_toolCalls, _errors);
    // A busy panel keeps the animated text even when no call is pending, so the entry may shimmer
    // over a text that says the operations are completed.
    const bool animated = panelCounts(_toolCalls).pending > 0 || _isBusy;
    // Matches the size of 12 and weight of 600 of the plain label below, so the text keeps its
    // look when the animation ends.
    QFont bold = font();
    bold.setPixelSize(12);
    bold.setWeight(QFont::DemiBold);
    if (animated) {
        auto *status = new AnimatedStatusText(text);
        status->setObjectName(QStringLiteral("toolCallsEntryText"));
        status->setTextFont(bold);
        const bool dark = t.isDark();
        status->setBaseColor(QColor::fromRgba(dark ? 0xFF6F838B : 0xFF757575));
        status->setHighlightColor(QColor::fromRgba(dark ? 0xFFE5F3F6 : 0xFF212121));
        row->addWidget(status, 1);
    } else {
        QLabel *label = panelLine(text, 12, DesktopLayoutTokens::neutralMutedColor(t), 600);
        label->setObjectName(QStringLiteral("toolCallsEntryText"));
        row->addWidget(label, 1);
    }
    row->addWidget(new LucideIcon(QStringLiteral("chevron-right"), 14, DesktopLayoutTokens::neutralMutedColor(t)));
    for (QWidget *child : entry->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return entry;
}

void ToolCallsPanel::_toggleExpanded() {
    _expanded = !_expanded;
    // Runs before the animation starts, so that the ticks reach the new body and chevron. It also
    // deletes the header whose tap led here, so the old header must not be used after this.
    rebuild();
    _animation->stop();
    // Read before the start and end values are replaced, because setting them makes Qt recompute
    // the current value.
    const double from = _animation->currentValue().isValid() ? _animation->currentValue().toDouble() : 0;
    _animation->setStartValue(from);
    _animation->setEndValue(_expanded ? 1.0 : 0.0);
    // The time shrinks with the distance left, which keeps the speed even when a tap reverses the
    // movement. Closing from 0.4 takes 40 percent of kExpandMs; opening from 0 takes all of it.
    _animation->setDuration(int(kExpandMs * std::abs((_expanded ? 1.0 : 0.0) - from)));
    _animation->start();
}

void ToolCallsPanel::_showMobileBottomSheet() {
    // The sheet is built from the lists as they are now and the panel keeps no pointer to it, so a
    // later setInputs() does not update a sheet that is open.
    QWidget *sheet = buildToolCallsSheet(_toolCalls, _errors, _getMobileEntryText(_toolCalls, _errors));
    fireAndForget(BottomSheetHost::present(this, sheet, 0.68, 0.68, 0.68));
}

// The panel draws nothing of its own; background and border come from the style sheet of the child
// that rebuild() adds.
void ToolCallsPanel::paintEvent(QPaintEvent *) {}

// The parent is optional and also decides which colour scheme is looked up; the callers here pass
// none and hand the box to a layout, which then parents it.
QWidget *buildToolCallErrorsPanel(const QList<ChatMessage> &errors, QWidget *parent) {
    const QColor error = schemeColor(schemeOf(parent).error);
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("toolCallErrors"));
    panel->setStyleSheet(QStringLiteral("QFrame#toolCallErrors { background: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(CardColors::css(CardColors::at(error, 0.06)), CardColors::css(CardColors::at(error, 0.2))));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new LucideIcon(QStringLiteral("triangle-alert"), 14, error));
    title->addWidget(card_parts::label(QStringLiteral("执行错误"), {12, 600, error}), 1);
    column->addLayout(title);
    for (const ChatMessage &m : errors) {
        QLabel *text = card_parts::label(m.content, {12, 400, error, false, true});
        text->setObjectName(QStringLiteral("toolCallErrorText"));
        // Plain text keeps Qt from reading markup in a message, so an error that contains tags is
        // shown letter by letter.
        text->setTextFormat(Qt::PlainText);
        column->addWidget(text);
    }
    return panel;
}

// Returns a sheet without a parent; it belongs to the caller until a host takes it.
QWidget *buildToolCallsSheet(const QList<ToolCallEntry> &toolCalls, const QList<ChatMessage> &errors,
                             const QString &entryText) {
    const DesktopTheme &t = currentDesktopTheme();
    auto *sheet = new QFrame;
    sheet->setObjectName(QStringLiteral("toolCallsSheet"));
    sheet->setStyleSheet(QStringLiteral("QFrame#toolCallsSheet { background: %1; border-top-left-radius: 16px; "
                                        "border-top-right-radius: 16px; }")
                             .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceRaisedColor(t))));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    column->addWidget(DetailSheetParts::dragHandle(), 0, Qt::AlignHCenter);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 8, 8, 8);
    titleRow->setSpacing(8);
    titleRow->addWidget(card_parts::label(QStringLiteral("工具调用"), {15, 600, DesktopLayoutTokens::neutralTextColor(t)}));
    QLabel *entry = panelLine(entryText, 12, DesktopLayoutTokens::neutralMutedColor(t));
    entry->setObjectName(QStringLiteral("toolCallsSheetEntryText"));
    titleRow->addWidget(entry, 1);
    auto *close = new QPushButton;
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setIcon(QIcon(LucideIconRenderer::pixmap({QStringLiteral("x"), 16, DesktopLayoutTokens::neutralMutedColor(t)})));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    QObject::connect(close, &QPushButton::clicked, sheet, [sheet] {
        // The host is looked up at the click, because the sheet has no parent yet when this is
        // connected. If its direct parent is not a BottomSheetHost, the button does nothing.
        if (auto *host = qobject_cast<BottomSheetHost *>(sheet->parentWidget()))
            host->close();
    });
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(t, 0.1))));
    column->addWidget(divider);
    // The header and its close button are already in place, so an empty sheet can still be closed.
    // The label takes the stretch that the scroll area would have had.
    if (toolCalls.isEmpty() && errors.isEmpty()) {
        QLabel *empty = card_parts::label(QStringLiteral("暂无工具调用"), {13, 400, DesktopLayoutTokens::neutralMutedColor(t)});
        empty->setObjectName(QStringLiteral("toolCallsSheetEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
        return sheet;
    }
    auto *scroll = new QScrollArea;
    // Lets the list follow the width of the scroll area, so rows fit the sheet and the content
    // scrolls by height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("toolCallsSheetList"));
    auto *items = new QVBoxLayout(list);
    items->setContentsMargins(16, 12, 16, 12);
    items->setSpacing(0);
    for (qsizetype i = 0; i < toolCalls.size(); ++i)
        items->addWidget(new ToolCallTimelineItem(toolCalls[i], i == toolCalls.size() - 1));
    if (!errors.isEmpty()) {
        items->addSpacing(8);
        items->addWidget(buildToolCallErrorsPanel(errors));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows
    // over the sheet.
    items->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return sheet;
}

} // namespace zorv
