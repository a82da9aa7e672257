/*
 * Builds the task rows for desktop and phone on a shared base that holds the inputs, the title
 * column and the description box. New inputs make a row delete its layout and build another, so
 * widget pointers taken from a row hold just until its next setInputs. The exception is the
 * description box of a row that stays expanded: keepDescription parks it, clearTaskRow empties the
 * row, and buildDescription puts it back with a fresh controller. A click on the row itself runs
 * onExpand, while the delete icon handles its own clicks.
 */
#include "features/ai/ui/shared/task_item_widget.h"
#include "moc_task_item_widget.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zorv {

namespace {

// An icon that runs an action on a click and keeps the click from the row.
class TaskRowIconButton : public LucideIcon {
public:
    TaskRowIconButton(const QString &name, double size, QColor colour, std::function<void()> onTap)
        : LucideIcon(name, size, colour), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Qt passes an ignored mouse event on to the parent, so press and release are both accepted
    // here; otherwise a click on the icon would also expand the row.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            // The action can lead to setInputs, which deletes this button together with _onTap.
            // The local copy keeps the closure alive until it returns.
            const auto action = _onTap;
            action();
        }
    }

private:
    std::function<void()> _onTap;
};

// The chevron of the phone row, turned by the row's animation.
class TaskRowChevron : public QWidget {
public:
    TaskRowChevron(QVariantAnimation *turn, QColor colour) : _turn(turn), _colour(colour) {
        setFixedSize(16, 16);
        setObjectName(QStringLiteral("taskRowChevron"));
        // The animation belongs to the row and outlives each chevron; with this as the receiver,
        // the connection ends when a rebuild deletes the chevron.
        connect(turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(8, 8);
        // The animated value is a fraction of a full turn, so 0.5 gives 180 degrees. The
        // translations around it put the pivot at the centre of the 16 by 16 box instead of its
        // corner.
        p.rotate(360.0 * _turn->currentValue().toDouble());
        p.translate(-8, -8);
        LucideIconRenderer::paint(p, QRectF(rect()), {QStringLiteral("chevron-right"), 16, _colour});
    }

private:
    QVariantAnimation *_turn;
    QColor _colour;
};

// Empties the row at once, not through deleteLater, and deletes the layout too, since a widget
// that still has a layout does not take a second one.
void clearTaskRow(QWidget *row) {
    if (QLayout *layout = row->layout()) {
        std::function<void(QLayout *)> drain = [&](QLayout *l) {
            while (QLayoutItem *item = l->takeAt(0)) {
                if (QWidget *w = item->widget())
                    delete w;
                // Deleting a layout leaves its widgets alive, so nested layouts are drained first.
                // For a nested layout, item is the layout itself and goes with the delete below.
                if (QLayout *inner = item->layout())
                    drain(inner);
                delete item;
            }
        };
        drain(layout);
        delete layout;
    }
}

} // namespace

TaskItemWidgetBase::TaskItemWidgetBase(TaskItemRowInputs inputs, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("taskItemRow"));
    setProperty("itemId", _inputs.item.id);
    setCursor(Qt::PointingHandCursor);
}

// Must run after the new inputs are stored and before clearTaskRow: it decides by the new expanded
// state, and a box it does not take out of the row is deleted with the rest. A box parked earlier
// but never reused is dropped first.
void TaskItemWidgetBase::keepDescription() {
    // The shown description survives the rebuild when the row stays expanded.
    delete _keptDescription;
    _keptDescription = nullptr;
    if (_description && expanded() && hasDescription()) {
        // A widget without a parent is a window of its own, so the box is hidden until build() has
        // placed it in the row again.
        _description->hide();
        _description->setParent(nullptr);
        _keptDescription = _description;
    }
    _description = nullptr;
}

// A parked box has no parent, so Qt's deletion of children would not reach it.
TaskItemWidgetBase::~TaskItemWidgetBase() { delete _keptDescription; }

bool TaskItemWidgetBase::isCompleted() const { return ItemStatusConfig::isCompleted(_inputs.item.status); }

// A left click released inside the row expands or collapses it when there is a description. The
// labels and the chevron let mouse events through, so clicks on them arrive here too.
void TaskItemWidgetBase::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && hasDescription() &&
        _inputs.onExpand) {
        const auto action = _inputs.onExpand;
        action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// titleSize is the size before text scaling; the preview is 2 pixels smaller, so 13 gives 11 and
// 15 gives 13.
void TaskItemWidgetBase::buildTitleColumn(QVBoxLayout *column, int titleSize) {
    const DesktopTheme &t = currentDesktopTheme();
    const ColorScheme s = schemeOf(this);
    auto *title = new QLabel(_inputs.item.title);
    title->setObjectName(QStringLiteral("taskRowTitle"));
    title->setWordWrap(true);
    // Without this, QLabel would guess the format and could render a title that looks like HTML as
    // rich text.
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setPixelSize(scaledTextPixels(titleSize));
    f.setStrikeOut(isCompleted());
    title->setFont(f);
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, isCompleted() ? schemeColor(s.onSurfaceVariant) : DesktopLayoutTokens::neutralTextColor(t));
    title->setPalette(p);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title);
    _title = title;
    // The former preview was deleted with the old layout, so the pointer is reset even when no new
    // one follows.
    _preview = nullptr;
    if (!expanded() && hasDescription()) {
        // At most three lines, cut with an ellipsis.
        QFont small = font();
        small.setPixelSize(scaledTextPixels(titleSize - 2));
        auto *preview = new QLabel;
        preview->setObjectName(QStringLiteral("taskRowPreview"));
        preview->setTextFormat(Qt::PlainText);
        preview->setWordWrap(true);
        preview->setFont(small);
        QPalette mp = preview->palette();
        mp.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(t));
        preview->setPalette(mp);
        const QFontMetrics fm(small);
        // The height does the limiting: with a line spacing of 15 pixels the label gets at most
        // 45.
        preview->setMaximumHeight(fm.lineSpacing() * 3);
        QString text = _inputs.item.content;
        // Line breaks become spaces so that short or blank lines do not use up the three lines;
        // the fullText property keeps the content as it came.
        text.replace(u'\n', u' ');
        preview->setText(text);
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        preview->setProperty("fullText", _inputs.item.content);
        column->addWidget(preview);
        _preview = preview;
    }
}

QWidget *TaskItemWidgetBase::buildDescription(QColor background, std::optional<QColor> textColor,
                                              std::optional<double> fontSize) {
    // A new controller on every build; the view hands it the editor it already built.
    _controller = std::make_shared<MarkdownViewerController>(_inputs.item.content, textColor, fontSize, false);
    // A parked box comes back with its frame and view as they were; the view just switches to the
    // new controller.
    if (_keptDescription) {
        QWidget *box = _keptDescription;
        // Cleared because the row's layout takes the box over again; a pointer left here would
        // make the destructor or keepDescription delete it a second time.
        _keptDescription = nullptr;
        if (auto *view = box->findChild<MarkdownContentViewerView *>())
            view->setSharedController(_controller);
        _description = box;
        return box;
    }
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("taskRowDescription"));
    // The object name in the selector keeps the background and radius off frames and labels inside
    // the box.
    box->setStyleSheet(QStringLiteral("QFrame#taskRowDescription { background: %1; border-radius: 8px; }").arg(CardColors::css(background)));
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    auto *view = new MarkdownContentViewerView(_controller, _inputs.item.id);
    inner->addWidget(view);
    _description = box;
    return box;
}

namespace desktop_todo {

TaskItemWidget::TaskItemWidget(TaskItemRowInputs inputs, QWidget *parent)
    : TaskItemWidgetBase(std::move(inputs), parent) {
    setAttribute(Qt::WA_Hover);
    build();
}

void TaskItemWidget::setInputs(TaskItemRowInputs inputs) {
    _inputs = std::move(inputs);
    build();
}

// Each member pointer is set anew here, because clearTaskRow has deleted what the old ones pointed
// to.
void TaskItemWidget::build() {
    keepDescription();
    clearTaskRow(this);
    const DesktopTheme &t = currentDesktopTheme();
    const ColorScheme s = schemeOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _status = buildStatusIcon(s, _inputs.item.status, 18, _inputs.onStatus);
    row->addWidget(_status, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    buildTitleColumn(column, 13);
    row->addLayout(column, 1);
    _expand = nullptr;
    if (hasDescription()) {
        auto *chevron = new LucideIcon(expanded() ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"), 16,
                                       DesktopLayoutTokens::neutralMutedColor(t));
        chevron->setObjectName(QStringLiteral("taskRowExpand"));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron, 0, Qt::AlignTop);
        _expand = chevron;
    }
    // The delete slot: the "x" only while the pointer is over the row.
    auto *slot = new QWidget;
    // The slot keeps its 16 pixels while the button is hidden, so the title does not wrap
    // differently when the pointer enters.
    slot->setFixedSize(16, 16);
    auto *slotBox = new QHBoxLayout(slot);
    slotBox->setContentsMargins(0, 0, 0, 0);
    auto *remove = new TaskRowIconButton(QStringLiteral("x"), 14, DesktopLayoutTokens::neutralMutedColor(t), _inputs.onDelete);
    remove->setObjectName(QStringLiteral("taskRowDelete"));
    // Taken from _hover so that a rebuild under a resting pointer does not hide the button.
    remove->setVisible(_hover);
    slotBox->addWidget(remove);
    _delete = remove;
    row->addWidget(slot, 0, Qt::AlignTop);
    outer->addLayout(row);
    _description = nullptr;
    if (expanded() && hasDescription()) {
        auto *indent = new QHBoxLayout;
        // 18 pixels of status icon plus 8 of spacing make 26, which lines the box up with the
        // title.
        indent->setContentsMargins(26, 0, 0, 0);
        indent->addWidget(buildDescription(DesktopLayoutTokens::neutralSurfaceSoftColor(t), std::nullopt, std::nullopt));
        outer->addLayout(indent);
        // A reused box was hidden explicitly and would stay so. Showing it has to wait until
        // addLayout has given it a parent, or it would open as a window.
        _description->show();
    }
}

void TaskItemWidget::enterEvent(QEnterEvent *event) {
    _hover = true;
    if (_delete)
        _delete->setVisible(true);
    TaskItemWidgetBase::enterEvent(event);
}

void TaskItemWidget::leaveEvent(QEvent *event) {
    _hover = false;
    if (_delete)
        _delete->setVisible(false);
    TaskItemWidgetBase::leaveEvent(event);
}

} // namespace desktop_todo

namespace mobile_todo {

// _expanded reads _inputs and not the parameter, which has already been moved into the base.
TaskItemWidget::TaskItemWidget(TaskItemRowInputs inputs, QWidget *parent)
    : TaskItemWidgetBase(std::move(inputs), parent), _expanded(_inputs.expanded), _turn(new QVariantAnimation(this)) {
    _turn->setDuration(200);
    _turn->setStartValue(0.0);
    _turn->setEndValue(0.5);
    // Sets the chevron to its end position without running the animation, so a row that starts
    // expanded does not turn on first display.
    _turn->setCurrentTime(_expanded ? 200 : 0);
    // Called from this constructor and not from the base one, where expanded() would not yet reach
    // the override.
    build();
}

double TaskItemWidget::chevronTurn() const { return _turn->currentValue().toDouble(); }

void TaskItemWidget::setInputs(TaskItemRowInputs inputs) {
    const bool was = _expanded;
    _inputs = std::move(inputs);
    _expanded = _inputs.expanded;
    if (was != _expanded) {
        // A change in mid-turn reverses from the current angle, because start() does nothing on a
        // running animation.
        _turn->setDirection(_expanded ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        _turn->start();
    }
    // The new chevron reads the same _turn, so a rebuild does not interrupt the turn.
    build();
}

void TaskItemWidget::build() {
    keepDescription();
    clearTaskRow(this);
    const DesktopTheme &t = currentDesktopTheme();
    const ColorScheme s = schemeOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 0);
    outer->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    _status = buildStatusIcon(s, _inputs.item.status, 22, _inputs.onStatus);
    row->addWidget(_status, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    buildTitleColumn(column, 15);
    row->addLayout(column, 1);
    _expand = nullptr;
    if (hasDescription()) {
        auto *chevron = new TaskRowChevron(_turn, DesktopLayoutTokens::neutralMutedColor(t));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron, 0, Qt::AlignTop);
        _expand = chevron;
    }
    auto *remove = new TaskRowIconButton(QStringLiteral("x"), 18, DesktopLayoutTokens::neutralMutedColor(t), _inputs.onDelete);
    remove->setObjectName(QStringLiteral("taskRowDelete"));
    row->addWidget(remove, 0, Qt::AlignTop);
    _delete = remove;
    outer->addLayout(row);
    _description = nullptr;
    if (expanded() && hasDescription()) {
        auto *indent = new QHBoxLayout;
        indent->setContentsMargins(32, 0, 0, 0);
        indent->addWidget(buildDescription(schemeColor(s.surfaceContainerLow), schemeColor(s.onSurface), 14));
        outer->addLayout(indent);
        _description->show();
    }
    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("taskRowDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(schemeColor(s.outlineVariant, 0.5))));
    auto *indent = new QHBoxLayout;
    // 22 pixels of icon plus 10 of spacing: the line starts under the title, like the description.
    indent->setContentsMargins(32, 0, 0, 0);
    indent->addWidget(divider);
    outer->addLayout(indent);
}

} // namespace mobile_todo

} // namespace zorv
