/*
 * Shows a turn's tool calls and error messages in one of four forms: nothing, a compact entry row,
 * a block of errors, or an inline panel that folds open into a timeline. New data comes in through
 * setInputs, which patches the existing widgets when the form and theme are the same and otherwise
 * falls back to rebuild. The build methods fill member pointers into the widget tree and the
 * update methods work through them, so rebuild clears them before it builds again. One animation
 * drives the height of the folding body and the angle of the chevron, and it outlives rebuilds. A
 * tap on the header folds or unfolds the panel, while a tap on the compact row opens a bottom
 * sheet with the same timeline rows.
 */
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "moc_tool_calls_panel.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/tool_calls_panel/tool_call_timeline_item.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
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

#include <algorithm>
#include <utility>

namespace zorv {

namespace {

// An entry falls under exactly one state, so pending, succeeded and failed add up to total. Five
// calls with one running and one failed give total 5, pending 1, succeeded 3, failed 1.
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

// True only when the result's metadata is an object whose isError is the boolean true. A missing
// result, other metadata, or an isError holding the text "true" or the number 1 counts as no
// error. The preview marks rest on this test, while the header badges rest on stateOf.
bool panelResultIsError(const ToolCallEntry &e) {
    const auto &result = e.resultMessage();
    if (!result || !result->metadata || !result->metadata->is_object())
        return false;
    const Json &meta = *result->metadata;
    // The order of the tests matters: contains comes before the const lookup, which needs the key
    // to be there, and is_boolean comes before get<bool>, which throws on another type.
    return meta.contains("isError") && meta["isError"].is_boolean() && meta["isError"].get<bool>();
}

// A clickable area that runs an action on a left click.
class PanelTapArea : public QFrame {
public:
    PanelTapArea(std::function<void()> onTap, QWidget *parent = nullptr) : QFrame(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // QWidget ignores a press by default and would hand it on to the parent, so it is accepted
    // here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The release has to fall inside the area, so pressing, dragging off and letting go
        // cancels the tap. An empty action is allowed and does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            // The action is copied because running it can destroy this widget: the header's tap
            // reaches rebuild(), which deletes the tree holding this area and _onTap with it. No
            // member may be used after the call.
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
    // The animation belongs to the panel, not to the chevron, and has to outlive it. Each value
    // change only asks for a repaint; the angle is read when painting.
    PanelChevron(QVariantAnimation *animation, QColor colour, QWidget *parent = nullptr)
        : QWidget(parent), _animation(animation), _colour(colour) {
        setFixedSize(16, 16);
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // The animation value runs between 0 (folded) and 1 (open), so 0.5 gives 90 degrees and 1
    // gives 180, with the arrow pointing up.
    double angle() const { return 180.0 * _animation->currentValue().toDouble(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the middle of the 16 by 16 widget and back makes the icon turn
        // about its centre instead of its top left corner.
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
    // The spinning starts when the widget is shown, not when it is made.
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        _animation->start();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(_colour, 1.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock, so the
        // negative start makes the arc travel clockwise. A value of 0.25 starts it at -1440, which
        // is six o'clock. The arc covers 270 degrees and leaves a gap of 90; the 1.5 inset keeps
        // the pen's width inside the 12 pixel widget.
        p.drawArc(QRectF(1.5, 1.5, 9, 9), int(-360 * 16 * _animation->value()), 270 * 16);
    }

private:
    QColor _colour;
    StatusAnimation *_animation;
};

QColor panelGreen() { return CardColors::of(currentDesktopTheme()).success(); }

// One line of text cut with "…" at the label's width, its whole text as the tooltip; the
// text can change in place.
class PanelLine : public card_parts::ElidedLabel {
public:
    PanelLine(const QString &text, int size, QColor colour, int weight) : ElidedLabel(text) {
        // Result texts come from tools and may contain markup; plain text shows it literally
        // instead of rendering it.
        setTextFormat(Qt::PlainText);
        setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(CardColors::css(colour)));
        QFont f = font();
        f.setPixelSize(scaledTextPixels(size));
        f.setWeight(QFont::Weight(weight));
        setFont(f);
    }
};

// The returned label is a PanelLine even though the type says QLabel. _updateHeader and
// updateInPlace cast it back to call setFullText, so this must go on creating that class.
QLabel *panelLine(const QString &text, int size, QColor colour, int weight = 400) {
    return new PanelLine(text, size, colour, weight);
}

// The id and content of each error, kept as values so that a later list can be compared with what
// is on screen. A change in another field of a message does not count as a change.
QList<std::pair<QString, QString>> panelErrorsShown(const QList<ChatMessage> &errors) {
    QList<std::pair<QString, QString>> shown;
    shown.reserve(errors.size());
    for (const ChatMessage &m : errors)
        shown.append({m.id, m.content});
    return shown;
}

// The errors under the timeline, 8 below it.
QWidget *panelErrorsBlock(const QList<ChatMessage> &errors) {
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolCallErrorsPanel(errors));
    return block;
}

// Lets clicks on the view fall through to the tap area around it. It covers the children that
// exist at the time of the call, so it has to run after the view is complete.
void panelPassClicks(QWidget *view) {
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget *child : view->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// What the collapsed preview shows (each finished line with its mark, the count line and the
// waiting line), to tell whether an update changes it.
QStringList panelPreviewShown(const QList<ToolCallEntry> &entries) {
    // The filter and the cut to the last three must match _buildResultPreview. If that method
    // showed something this list leaves out, a change in it would go unnoticed and the old preview
    // would stay.
    QList<const ToolCallEntry *> finished;
    for (const ToolCallEntry &e : entries)
        if (!e.isPending() && !ToolCallsPanel::_isDocumentSearchCall(e))
            finished.append(&e);
    QStringList shown;
    // With five finished calls the loop starts at index 2 and takes 2, 3 and 4; with two, the
    // signed subtraction gives -1 and max lifts it to 0. The mark in front makes a line differ
    // when its error state changes but its text does not.
    for (qsizetype i = std::max<qsizetype>(0, finished.size() - 3); i < finished.size(); ++i)
        shown.append((panelResultIsError(*finished[i]) ? QStringLiteral("!") : QStringLiteral("+")) +
                     finished[i]->resultSummary());
    const ToolCallsPanel::Preview p = ToolCallsPanel::_previewOf(entries);
    // Both entries are added even when there is nothing to show, so the comparison also notices
    // one of these lines appearing or going away.
    shown.append(QStringLiteral("more:") + p.more.value_or(QString()));
    shown.append(QStringLiteral("waiting:") + p.waiting.value_or(QString()));
    return shown;
}

} // namespace

// Any running call selects the "in progress" wording, and the number in it is the total, not the
// running ones: three calls with one pending read "正在处理 (3 个操作)...". Once none is pending, failed
// calls are counted as completed too.
QString ToolCallsPanel::_getHeaderText(const QList<ToolCallEntry> &entries) {
    const PanelCounts c = panelCounts(entries);
    if (c.pending == 0)
        return c.total == 1 ? QStringLiteral("已完成1个操作") : QStringLiteral("已完成%1个操作").arg(c.total);
    return c.total == 1 ? QStringLiteral("正在处理...") : QStringLiteral("正在处理 (%1 个操作)...").arg(c.total);
}

// The cases are tried in order: errors without calls, then running calls, then the outcome. As
// soon as there is a call, the error messages no longer affect the text.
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
    // failed is above 0 here because the case before has returned. With three calls, three
    // failures give "操作失败3个", while one failure gives "已完成3个操作，1个失败", where the total includes the
    // failed one.
    if (c.failed == c.total)
        return QStringLiteral("操作失败%1个").arg(c.failed);
    return QStringLiteral("已完成%1个操作，%2个失败").arg(c.total).arg(c.failed);
}

// Finished calls that match are left out of the collapsed preview, but still count in the header
// and keep their timeline row. The name may stand alone or follow a prefix ending in "__":
// "search_docs", "x__search_docs" and "search_doc_abc" match, "search_docs_abc" does not. A call
// without a function name does not match.
bool ToolCallsPanel::_isDocumentSearchCall(const ToolCallEntry &entry) {
    const QString name = entry.callMessage().functionName.value_or(QString());
    return name == u"search_docs" || name == u"search_doc_content" || name.endsWith(QLatin1String("__search_docs")) ||
           name.endsWith(QLatin1String("__search_doc_content")) || name.contains(QLatin1String("__search_doc_")) ||
           name.startsWith(QLatin1String("search_doc_"));
}

ToolCallsPanel::Preview ToolCallsPanel::_previewOf(const QList<ToolCallEntry> &entries) {
    // These point into the caller's list and must not outlive this call; the preview that is
    // returned holds only strings.
    QList<const ToolCallEntry *> finished, waiting;
    for (const ToolCallEntry &e : entries) {
        // The pending test comes first, so a document search is announced while it runs and drops
        // out once it has finished.
        if (e.isPending())
            waiting.append(&e);
        else if (!_isDocumentSearchCall(e))
            finished.append(&e);
    }
    Preview preview;
    for (qsizetype i = std::max<qsizetype>(0, finished.size() - 3); i < finished.size(); ++i)
        preview.results.append(finished[i]->resultSummary());
    // The number is that of all the finished calls listed here, not of the hidden ones: five
    // finished calls show the last three and "...等 5 个结果".
    if (finished.size() > 3)
        preview.more = QStringLiteral("...等 %1 个结果").arg(finished.size());
    if (!waiting.isEmpty())
        preview.waiting = waiting.size() == 1 ? QStringLiteral("正在") + waiting.front()->displayName() + QStringLiteral("...")
                                              : QStringLiteral("正在执行 %1 个操作...").arg(waiting.size());
    return preview;
}

// The animation and the layout must both exist before rebuild() runs, since the chevron connects
// to the one and the content is added to the other.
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
        // _body is looked up at each step rather than captured, because rebuild() replaces it
        // while the animation lives on. It is null in the forms that have no timeline.
        if (_body) {
            const double t = value.toDouble();
            // A body that wants 200 pixels is limited to 100 at 0.5. At 1 the limit is lifted
            // altogether, so that the open body can grow when rows are added later.
            _body->setMaximumHeight(t >= 1 ? QWIDGETSIZE_MAX : int(_body->sizeHint().height() * t));
            _body->setVisible(t > 0);
        }
    });
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    rebuild();
}

// The animation is a child object and is destroyed by the base class, after this class's members
// are gone. Its handler reads _body, so it is stopped while the members still exist.
ToolCallsPanel::~ToolCallsPanel() { _animation->stop(); }

void ToolCallsPanel::setInputs(QList<ToolCallEntry> toolCalls, QList<ChatMessage> errors, bool compact, bool isBusy) {
    _toolCalls = std::move(toolCalls);
    _errors = std::move(errors);
    _compact = compact;
    _isBusy = isBusy;
    // The form and theme are tested first because updateInPlace works on the widgets built for
    // _form, and because colours are fixed when the widgets are made. Neither path touches
    // _expanded, so an open panel stays open when new data arrives.
    if (formOf() == _form && currentDesktopTheme() == _builtTheme && updateInPlace())
        return;
    rebuild();
}

// Compact wins over the errors form: errors without calls give the entry row when compact, and the
// errors block otherwise.
ToolCallsPanel::Form ToolCallsPanel::formOf() const {
    if (_toolCalls.isEmpty() && _errors.isEmpty())
        return Form::nothing;
    if (_compact)
        return Form::entry;
    return _toolCalls.isEmpty() ? Form::errors : Form::inlinePanel;
}

// Brings the built widgets up to the new data. False asks the caller for a rebuild, which happens
// only in the errors form when the errors differ from those shown.
bool ToolCallsPanel::updateInPlace() {
    switch (_form) {
    case Form::nothing:
        return true;
    case Form::errors:
        return panelErrorsShown(_errors) == _shownErrors;
    case Form::entry: {
        const QString text = _getMobileEntryText(_toolCalls, _errors);
        const bool animated = panelCounts(_toolCalls).pending > 0 || _isBusy;
        // Animated and plain text are different widget classes, so a change between them needs a
        // new widget. _entryAnimated records which class _entryText holds, and the two casts below
        // rely on it.
        if (animated != _entryAnimated) {
            // The old view is saved first because _buildMobileEntryText overwrites _entryText and
            // _entryAnimated. replaceWidget takes it out of the layout without deleting it.
            QWidget *old = _entryText;
            QWidget *made = _buildMobileEntryText();
            delete _entryRow->replaceWidget(old, made); // the old view's layout item
            delete old;
            made->show();
        } else if (animated) {
            static_cast<AnimatedStatusText *>(_entryText)->setText(text);
        } else {
            static_cast<PanelLine *>(_entryText)->setFullText(text);
        }
        return true;
    }
    case Form::inlinePanel:
        break;
    }
    _updateHeader();
    // The preview exists only while the panel is folded. It is replaced only when its content
    // differs, so an unchanged one keeps its running indicator instead of starting it over.
    if (_preview) {
        const QStringList shown = panelPreviewShown(_toolCalls);
        if (shown != _shownPreview) {
            QWidget *made = _buildResultPreview();
            delete _frameColumn->replaceWidget(_preview, made);
            delete _preview;
            _preview = made;
            _preview->show();
            _shownPreview = shown;
        }
    }
    // The body exists while folded too, merely hidden, so its rows are kept up to date in both
    // cases.
    _updateTimeline();
    return true;
}

// Throws the content away and builds it anew from the current inputs, _expanded and the
// animation's value.
void ToolCallsPanel::rebuild() {
    if (_content) {
        layout()->removeWidget(_content);
        delete _content;
    }
    // All these members pointed into the tree that has just been deleted. A new member that points
    // into it has to be reset here as well, or the update methods would use a dead widget.
    _content = nullptr;
    _body = nullptr;
    _chevron = nullptr;
    _headerRow = nullptr;
    _headerText = nullptr;
    _successBadge = nullptr;
    _failureBadge = nullptr;
    _headerProgress = nullptr;
    _frameColumn = nullptr;
    _preview = nullptr;
    _shownPreview.clear();
    _bodyColumn = nullptr;
    _rows.clear();
    _errorsPanel = nullptr;
    _entryRow = nullptr;
    _entryText = nullptr;
    _form = formOf();
    _builtTheme = currentDesktopTheme();
    _shownErrors = panelErrorsShown(_errors);
    if (_form == Form::nothing) {
        // A fixed size sets both the minimum and the maximum, which is why the two calls below
        // undo it once there is something to show again.
        setFixedSize(0, 0);
        return;
    }
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (_form == Form::entry) {
        _content = _buildMobileEntry();
    } else if (_form == Form::errors) {
        _content = buildToolCallErrorsPanel(_errors);
    } else {
        const DesktopTheme &theme = currentDesktopTheme();
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("toolCallsInline"));
        frame->setStyleSheet(QStringLiteral("QFrame#toolCallsInline { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceSoftColor(theme)),
                                      CardColors::css(DesktopLayoutTokens::neutralLineColor(theme, 0.08))));
        _frameColumn = new QVBoxLayout(frame);
        _frameColumn->setContentsMargins(10, 8, 10, 8);
        _frameColumn->setSpacing(6);
        _frameColumn->addWidget(_buildHeader());
        if (!_expanded) {
            _preview = _buildResultPreview();
            _shownPreview = panelPreviewShown(_toolCalls);
            _frameColumn->addWidget(_preview);
        }
        _body = _buildExpandedContent();
        _frameColumn->addWidget(_body);
        // A toggle rebuilds before it starts the animation. Folding an open panel therefore
        // arrives here with _expanded false and t at 1: the new body stays visible at full height
        // and the animation then shrinks it. Only a panel at rest in its folded state gets height
        // 0.
        const double t = _animation->currentValue().isValid() ? _animation->currentValue().toDouble() : 0;
        _body->setVisible(_expanded || t > 0);
        if (!_expanded && t <= 0)
            _body->setMaximumHeight(0);
        _content = frame;
    }
    layout()->addWidget(_content);
    _content->show();
}

QWidget *ToolCallsPanel::_buildHeader() {
    const DesktopTheme &t = currentDesktopTheme();
    const QColor muted = DesktopLayoutTokens::neutralMutedColor(t);
    auto *header = new PanelTapArea([this] { _toggleExpanded(); });
    header->setObjectName(QStringLiteral("toolCallsHeader"));
    _headerRow = new QHBoxLayout(header);
    _headerRow->setContentsMargins(0, 0, 0, 0);
    _headerRow->setSpacing(6);
    _headerRow->addWidget(new LucideIcon(QStringLiteral("wrench"), 14, muted));
    _headerText = panelLine(_getHeaderText(_toolCalls), 13, DesktopLayoutTokens::neutralTextColor(t), 500);
    _headerText->setObjectName(QStringLiteral("toolCallsHeaderText"));
    _headerRow->addWidget(_headerText, 1);
    auto *chevron = new PanelChevron(_animation, muted);
    chevron->setObjectName(QStringLiteral("toolCallsChevron"));
    _chevron = chevron;
    _headerRow->addWidget(chevron);
    // This needs _headerText and _chevron in the row already, since badges and progress are placed
    // relative to them. It runs before the loop below, so the badges made now let clicks through
    // as well.
    _updateHeader();
    for (QWidget *child : header->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return header;
}

// Adjusts the header in place, and also completes a header that is still being built.
void ToolCallsPanel::_updateHeader() {
    const DesktopTheme &t = currentDesktopTheme();
    const PanelCounts c = panelCounts(_toolCalls);
    static_cast<PanelLine *>(_headerText)->setFullText(_getHeaderText(_toolCalls));
    // The badges follow the text and the progress comes before the chevron, each only while
    // its count is not 0.
    const auto place = [this](QLabel *&badge, int count, const QString &mark, const QColor &colour, const char *name,
                              QWidget *after) {
        // The badge is a reference to the member itself, so a count that falls to 0 deletes the
        // label and leaves the member null, ready to be made again later. Deleting the widget also
        // takes it out of the layout.
        if (count <= 0) {
            delete badge;
            badge = nullptr;
            return;
        }
        const QString text = mark + QString::number(count);
        if (badge) {
            badge->setText(text);
            return;
        }
        badge = card_parts::label(text, {11, 500, colour});
        badge->setObjectName(QString::fromLatin1(name));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        _headerRow->insertWidget(_headerRow->indexOf(after) + 1, badge);
        badge->show();
    };
    place(_successBadge, c.succeeded, QStringLiteral("✓ "), panelGreen(), "toolCallsSuccessBadge", _headerText);
    // The failures stand after the successes if those have a badge, otherwise right after the
    // text. The order also holds when the success badge comes later, because it is inserted
    // directly behind the text and pushes the other along.
    place(_failureBadge, c.failed, QStringLiteral("✗ "), schemeColor(schemeOf(this).error), "toolCallsFailureBadge",
          _successBadge ? static_cast<QWidget *>(_successBadge) : _headerText);
    // An existing indicator is left alone while calls are still pending, so its rotation goes on
    // without a jump.
    if (c.pending > 0 && !_headerProgress) {
        _headerProgress = new PanelProgress(DesktopLayoutTokens::blueColor(t));
        _headerProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
        _headerRow->insertWidget(_headerRow->indexOf(_chevron), _headerProgress);
        _headerProgress->show();
    } else if (c.pending == 0 && _headerProgress) {
        delete _headerProgress;
        _headerProgress = nullptr;
    }
}

QWidget *ToolCallsPanel::_buildResultPreview() {
    const DesktopTheme &t = currentDesktopTheme();
    auto *preview = new QWidget;
    preview->setObjectName(QStringLiteral("toolCallsPreview"));
    auto *column = new QVBoxLayout(preview);
    column->setContentsMargins(20, 0, 0, 0);
    column->setSpacing(2);
    // The entries are collected again, although _previewOf has their texts, because the icon of
    // each line needs the entry's error flag.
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
        small.setPixelSize(scaledTextPixels(11));
        waiting->setTextFont(small);
        waiting->setBaseColor(schemeColor(schemeOf(this).primary));
        line->addWidget(waiting, 1);
        column->addLayout(line);
    }
    // With nothing to show, for instance when only document searches have finished, an empty
    // widget of height 0 is still returned. updateInPlace needs a preview in the layout that it
    // can replace later.
    if (finished.isEmpty() && !p.waiting)
        preview->setFixedHeight(0);
    return preview;
}

QWidget *ToolCallsPanel::_buildExpandedContent() {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("toolCallsBody"));
    _bodyColumn = new QVBoxLayout(body);
    _bodyColumn->setContentsMargins(0, 4, 0, 0);
    _bodyColumn->setSpacing(0);
    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.1))));
    // The rule and the spacing are items 0 and 1 of the column. _updateTimeline counts on this
    // with its firstRow of 2, so anything added above the rows must change that number too.
    _bodyColumn->addWidget(rule);
    _bodyColumn->addSpacing(8);
    // After a rebuild there are no rows and no errors block yet, so this call creates them all.
    _updateTimeline();
    return body;
}

void ToolCallsPanel::_updateTimeline() {
    // Rows are kept in the order of the calls: each shows the call at its place, new calls get
    // new rows at the end, and the rows of calls that went away are dropped.
    const qsizetype count = _toolCalls.size();
    // The last flag is passed again for existing rows too: when two rows become four, row 1 is no
    // longer the last and has to learn it.
    for (qsizetype i = 0; i < std::min(count, _rows.size()); ++i)
        _rows[i]->setEntry(_toolCalls[i], i == count - 1);
    const int firstRow = 2; // after the rule and its gap
    for (qsizetype i = _rows.size(); i < count; ++i) {
        auto *row = new ToolCallTimelineItem(_toolCalls[i], i == count - 1);
        // Inserting by index instead of appending keeps new rows above an errors block that
        // already closes the column: with two rows present, the third goes to index 4.
        _bodyColumn->insertWidget(firstRow + int(i), row);
        row->show();
        _rows.append(row);
    }
    while (_rows.size() > count)
        delete _rows.takeLast();
    const QList<std::pair<QString, QString>> errors = panelErrorsShown(_errors);
    // The pointer has to be tested as well. rebuild() stores the new errors in _shownErrors before
    // any block exists, so comparing the lists alone would leave the block out.
    if (_errorsPanel && errors == _shownErrors)
        return;
    delete _errorsPanel;
    _errorsPanel = nullptr;
    _shownErrors = errors;
    if (!_errors.isEmpty()) {
        _errorsPanel = panelErrorsBlock(_errors);
        _bodyColumn->addWidget(_errorsPanel);
        _errorsPanel->show();
    }
}

QWidget *ToolCallsPanel::_buildMobileEntry() {
    const DesktopTheme &t = currentDesktopTheme();
    auto *entry = new PanelTapArea([this] { _showMobileBottomSheet(); });
    entry->setObjectName(QStringLiteral("toolCallsEntry"));
    entry->setStyleSheet(QStringLiteral("QFrame#toolCallsEntry { background: %1; border-radius: 10px; }")
                             .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceSoftColor(t))));
    _entryRow = new QHBoxLayout(entry);
    _entryRow->setContentsMargins(10, 6, 8, 6);
    _entryRow->setSpacing(4);
    _entryRow->addWidget(_buildMobileEntryText(), 1);
    _entryRow->addWidget(new LucideIcon(QStringLiteral("chevron-right"), 14, DesktopLayoutTokens::neutralMutedColor(t)));
    for (QWidget *child : entry->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return entry;
}

// Sets _entryText and _entryAnimated together, so that the flag always tells the class of the
// current view. The text is also animated when the turn is busy though no call is pending.
QWidget *ToolCallsPanel::_buildMobileEntryText() {
    const DesktopTheme &t = currentDesktopTheme();
    const QString text = _getMobileEntryText(_toolCalls, _errors);
    _entryAnimated = panelCounts(_toolCalls).pending > 0 || _isBusy;
    if (_entryAnimated) {
        QFont bold = font();
        bold.setPixelSize(scaledTextPixels(12));
        bold.setWeight(QFont::DemiBold);
        auto *status = new AnimatedStatusText(text);
        status->setObjectName(QStringLiteral("toolCallsEntryText"));
        status->setTextFont(bold);
        const bool dark = t.isDark();
        status->setBaseColor(QColor::fromRgba(dark ? 0xFF6F838B : 0xFF757575));
        status->setHighlightColor(QColor::fromRgba(dark ? 0xFFE5F3F6 : 0xFF212121));
        _entryText = status;
    } else {
        QLabel *label = panelLine(text, 12, DesktopLayoutTokens::neutralMutedColor(t), 600);
        label->setObjectName(QStringLiteral("toolCallsEntryText"));
        _entryText = label;
    }
    // The loop in _buildMobileEntry covers only the first view. One swapped in later by
    // updateInPlace would otherwise catch the clicks meant for the row.
    panelPassClicks(_entryText);
    return _entryText;
}

void ToolCallsPanel::_toggleExpanded() {
    _expanded = !_expanded;
    // The rebuild adds or drops the preview and makes a new body, which must be in place before
    // the animation sends its next values.
    rebuild();
    _animation->stop();
    // Starting from the current value avoids a jump when the panel is toggled halfway. The
    // duration shrinks with the distance left: folding again at 0.4 runs from 0.4 to 0 in 0.4 of
    // kExpandMs.
    const double from = _animation->currentValue().isValid() ? _animation->currentValue().toDouble() : 0;
    _animation->setStartValue(from);
    _animation->setEndValue(_expanded ? 1.0 : 0.0);
    _animation->setDuration(int(kExpandMs * std::abs((_expanded ? 1.0 : 0.0) - from)));
    _animation->start();
}

// The sheet is built from the data at the moment of the tap. The panel keeps no pointer to it, so
// a later setInputs does not change a sheet that is already open.
void ToolCallsPanel::_showMobileBottomSheet() {
    QWidget *sheet = buildToolCallsSheet(_toolCalls, _errors, _getMobileEntryText(_toolCalls, _errors));
    fireAndForget(BottomSheetHost::present(this, sheet, 0.68, 0.68, 0.68));
}

// The panel draws nothing itself; background and border come from the frame inside it.
void ToolCallsPanel::paintEvent(QPaintEvent *) {}

// Serves the errors form, the end of the timeline and the sheet. An empty list would give a box
// with only its title, so the callers check for errors first. The colours are taken once, when the
// box is built.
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
        text->setTextFormat(Qt::PlainText);
        column->addWidget(text);
    }
    return panel;
}

// Builds the sheet without a parent. The calls are shown with the same row class as in the inline
// timeline, but all at once and without later updates.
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
        // The host is looked up on the click because the sheet has none yet while it is being
        // built. If the parent is not a BottomSheetHost, the button does nothing.
        if (auto *host = qobject_cast<BottomSheetHost *>(sheet->parentWidget()))
            host->close();
    });
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(t, 0.1))));
    column->addWidget(divider);
    // The notice takes the place of the whole list, so the scroll area is not made at all.
    if (toolCalls.isEmpty() && errors.isEmpty()) {
        QLabel *empty = card_parts::label(QStringLiteral("暂无工具调用"), {13, 400, DesktopLayoutTokens::neutralMutedColor(t)});
        empty->setObjectName(QStringLiteral("toolCallsSheetEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
        return sheet;
    }
    auto *scroll = new QScrollArea;
    // The list follows the width of the scroll area, so long lines are cut or wrapped to it
    // instead of keeping a width of their own.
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
    // Takes up the spare height, so that a short list stays at the top instead of spreading over
    // the sheet.
    items->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return sheet;
}

} // namespace zorv
