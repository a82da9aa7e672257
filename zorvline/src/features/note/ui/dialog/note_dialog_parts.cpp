/*
 * Builds the rows, row list, placeholder states and step indicator of the note dialogs. The list
 * keeps no pointer to its current row, only a key and an index, and works the row out again from
 * its layout on each request, so rows can be deleted and made again at will. Mouse and keyboard
 * meet in the row's choose(), which queues the tap so that a handler may tear down the list. One
 * flag, _shown, together with the list's focus decides whether the current row is drawn as the
 * keyboard's and scrolled into view. Changes among the rows come in through an event filter and
 * end in rowsChanged(), which renews focus policy, painting and scroll position.
 */
#include "features/note/ui/dialog/note_dialog_parts.h"
#include "moc_note_dialog_parts.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

// ---- rows

NoteDialogListRow::NoteDialogListRow(QString key, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _key(std::move(key)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Does nothing for a disabled row or one without a tap, so callers need no check of their own.
void NoteDialogListRow::choose() {
    if (!isEnabled() || !_onTap)
        return;
    // The tap may rebuild the list this row is in: run it after the event.
    std::function<void()> tap = _onTap;
    // The lambda owns a copy of the tap, so the function outlives the row if the tap deletes it.
    // The row is the context object: if it is destroyed before the queued call is delivered, the
    // tap does not run.
    QMetaObject::invokeMethod(this, [tap] { tap(); }, Qt::QueuedConnection);
}

// Asked afresh at each paint. The row holds no focus state, so whoever changes the list's current
// row, focus or _shown must also repaint the rows.
bool NoteDialogListRow::hasKeyboardFocus() const {
    const NoteDialogRowList *list = NoteDialogRowList::enclosing(this);
    return list && list->showsKeyboardFocus() && list->currentRow() == this;
}

void NoteDialogListRow::mousePressEvent(QMouseEvent *event) {
    // The list took the focus for the click (its rows take none): the keyboard goes on from here.
    if (event->button() == Qt::LeftButton)
        if (NoteDialogRowList *list = NoteDialogRowList::enclosing(this)) {
            // Not scrolled: the release must find the row where it was pressed.
            list->_shown = false;
            // Makes this the current row at the press, before it is known whether the release will
            // choose it. A scroll here could move the row from under the pointer, and the release
            // test on rect() would then fail.
            list->place(this, false);
        }
    QWidget::mousePressEvent(event);
}

void NoteDialogListRow::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the row chooses nothing, so a press can be cancelled by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        choose();
    QWidget::mouseReleaseEvent(event);
}

void NoteDialogListRow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // A row disabled under the keyboard hands it to its neighbour: drawn there at once.
    if (event->type() == QEvent::EnabledChange)
        if (NoteDialogRowList *list = NoteDialogRowList::enclosing(this))
            list->rowsChanged();
}

// The base is initialised first and copies key and tap out of `settings`; only then is the rest
// moved into _settings. The body must therefore read _settings, not the moved-from parameter. The
// selection is fixed for the row's life: a new choice needs a new row.
DesktopSelectableRow::DesktopSelectableRow(Settings settings, QWidget *parent)
    : NoteDialogListRow(settings.key, settings.onTap, parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("DesktopSelectableRow"));
    const DesktopTheme &theme = currentDesktopTheme();
    const bool selected = _settings.selected;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // The icon gets a finished colour, worked out once here, while the texts get a function from
    // theme to style.
    const QColor iconColour = selected ? DesktopLayoutTokens::primaryColor(theme)
                                       : DesktopLayoutTokens::neutralMutedColor(theme);
    row->addWidget(new LucideIcon(_settings.icon, 20, iconColour), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto *title = new DesktopText(_settings.title, [selected](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 14;
        s.weight = selected ? 700 : 600;
        s.color = selected ? DesktopLayoutTokens::primaryColor(c) : DesktopLayoutTokens::neutralTextColor(c);
        return s;
    }, 1);
    title->setObjectName(QStringLiteral("DesktopSelectableRowTitle"));
    texts->addWidget(title);
    // An empty subtitle counts as none: no label is made, and subtitleText() returns null.
    if (_settings.subtitle && !_settings.subtitle->isEmpty()) {
        _subtitle = new DesktopText(*_settings.subtitle, [](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 12;
            s.color = DesktopLayoutTokens::neutralMutedColor(c);
            return s;
        }, 1);
        texts->addWidget(_subtitle);
    }
    // The stretch of 1 gives the texts all spare width and so pushes the trailing widget to the
    // right edge. Adding that widget to the layout makes it a child of the row, which then deletes
    // it.
    row->addLayout(texts, 1);
    if (_settings.trailing)
        row->addWidget(_settings.trailing, 0, Qt::AlignVCenter);
}

void DesktopSelectableRow::paintEvent(QPaintEvent *) {
    const DesktopTheme &theme = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The keyboard's row: the hover colour (the selected tint on the chosen row) inside the
    // accent border, twice as wide.
    const bool keyboard = hasKeyboardFocus();
    const double pen = keyboard ? 2 : 1;
    // A pen is centred on its path, so the box is inset by half the pen to keep the whole stroke
    // inside the widget. With the 2 wide pen a 200x40 row gives a box of 198x38 at (1, 1), whose
    // stroke reaches exactly to the edges.
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QColor fill = Qt::transparent;
    QColor border = DesktopLayoutTokens::line(theme, theme.isDark() ? 0.12 : 0.08);
    // Selection wins over hover: a selected row looks the same under the mouse, and only the
    // keyboard changes its border.
    if (_settings.selected) {
        fill = DesktopLayoutTokens::primarySoft(theme, 0.12);
        border = keyboard ? DesktopLayoutTokens::primaryColor(theme) : DesktopLayoutTokens::primarySoft(theme, 0.55);
    } else if (_hovered || keyboard) {
        fill = DesktopLayoutTokens::neutralSurfaceHoverColor(theme);
        if (keyboard)
            border = DesktopLayoutTokens::primarySoft(theme, 0.55);
    }
    p.setPen(QPen(border, pen));
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
}

void DesktopSelectableRow::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void DesktopSelectableRow::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// The returned widget has no parent, so the caller owns it until it is put in a layout or given
// one. Equal stretches above and below centre the column. `detail` is tested for presence only: an
// empty string still adds a second label.
QWidget *noteDialogEmptyState(const QString &icon, const QString &text, const std::optional<QString> &detail,
                              std::optional<int> height) {
    const DesktopTheme &theme = currentDesktopTheme();
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("NoteDialogEmptyState"));
    if (height)
        area->setFixedHeight(*height);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new LucideIcon(icon, 40, DesktopLayoutTokens::neutralFaintColor(theme)), 0, Qt::AlignHCenter);
    auto *label = new DesktopText(text, [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 14;
        s.color = DesktopLayoutTokens::neutralMutedColor(c);
        return s;
    }, 2);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(label);
    if (detail) {
        auto *second = new DesktopText(*detail, [](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 12;
            s.color = DesktopLayoutTokens::neutralFaintColor(c);
            return s;
        }, 2);
        second->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(second);
    }
    column->addStretch(1);
    return area;
}

// Parentless like the empty state, and centred the same way between two stretches.
QWidget *noteDialogLoadingState(std::optional<int> height) {
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("NoteDialogLoadingState"));
    if (height)
        area->setFixedHeight(*height);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(new NoteProgressIndicator(32), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return area;
}

// ---- the row list

NoteDialogRowList::NoteDialogRowList(int spacing, QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("NoteDialogScrollList"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A Tab stop while it holds a row.
    setFocusPolicy(Qt::NoFocus);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("NoteDialogScrollListRows"));
    inner->setAutoFillBackground(false);
    // setWidget() below turns on background filling for the widget it is given, so this style is
    // what keeps the rows' column transparent. The selectors match by object name and must change
    // together with the two names set above.
    setStyleSheet(QStringLiteral("QScrollArea#NoteDialogScrollList { background: transparent; }"
                                 "QWidget#NoteDialogScrollListRows { background: transparent; }"));
    _rows = new QVBoxLayout(inner);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(spacing);
    // The layout has to be on the inner widget before this call, as QScrollArea requires. From
    // here the scroll area owns the inner widget.
    setWidget(inner);
    inner->installEventFilter(this);
    viewport()->installEventFilter(this);
}

// The base hint is capped at a size based on the font, so its height is replaced by that of the
// content: three rows of 40 with spacing 8 ask for 136, the frame adding nothing as it has no
// shape.
QSize NoteDialogRowList::sizeHint() const {
    QSize s = QScrollArea::sizeHint();
    if (widget())
        s.setHeight(widget()->sizeHint().height() + 2 * frameWidth());
    return s;
}

// A row's direct parent is the inner widget, itself inside the viewport, so the search climbs
// several levels. It stops at the window and gives null for a null row or one outside any list.
NoteDialogRowList *NoteDialogRowList::enclosing(const QWidget *row) {
    for (QWidget *w = row ? row->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget())
        if (auto *list = qobject_cast<NoteDialogRowList *>(w))
            return list;
    return nullptr;
}

// Reads the layout anew each time; spacers and widgets of other types are left out. Indexes used
// elsewhere in this class are positions in this result, not in the layout.
QList<NoteDialogListRow *> NoteDialogRowList::listRows() const {
    QList<NoteDialogListRow *> out;
    for (int i = 0; i < _rows->count(); ++i)
        if (auto *row = qobject_cast<NoteDialogListRow *>(_rows->itemAt(i)->widget());
            row && !(row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide))) // a new row is hidden until shown
            out.append(row);
    return out;
}

// Resolves the current row in order: the stored key (the first match if keys repeat), then, if no
// place was ever stored, the chosen enabled row or the first, then the stored index. With the
// third of three rows current and that row removed, index 2 is clamped to 1 and the new last row
// takes over. Changes no state; gives null when there are no rows or all are disabled.
NoteDialogListRow *NoteDialogRowList::currentRow() const {
    const QList<NoteDialogListRow *> rows = listRows();
    if (rows.isEmpty())
        return nullptr;
    qsizetype at = -1;
    if (!_currentKey.isEmpty())
        for (qsizetype i = 0; i < rows.size() && at < 0; ++i)
            if (rows[i]->rowKey() == _currentKey)
                at = i;
    if (at < 0 && _currentIndex < 0) {
        // Not moved yet: the chosen row, else the first.
        for (qsizetype i = 0; i < rows.size() && at < 0; ++i)
            if (rows[i]->isChosen() && rows[i]->isEnabled())
                at = i;
        at = std::max<qsizetype>(at, 0);
    }
    if (at < 0) // the row is gone: the one that took its place
        at = std::clamp<qsizetype>(_currentIndex, 0, rows.size() - 1);
    // A disabled row is passed over for the nearest enabled one, after it first.
    for (qsizetype d = 0; d < rows.size(); ++d) {
        if (at + d < rows.size() && rows[at + d]->isEnabled())
            return rows[at + d];
        if (at - d >= 0 && rows[at - d]->isEnabled())
            return rows[at - d];
    }
    return nullptr;
}

void NoteDialogRowList::setCurrentRow(NoteDialogListRow *row) { place(row, true); }

// Stores both key and index: the key finds the row after a reorder, the index gives its neighbour
// once it is gone. A null row, or one not in the list, leaves everything as it was.
void NoteDialogRowList::place(NoteDialogListRow *row, bool inView) {
    const qsizetype at = listRows().indexOf(row);
    if (!row || at < 0)
        return;
    _currentKey = row->rowKey();
    _currentIndex = int(at);
    repaintRows();
    if (inView)
        keepCurrentInView();
}

// _shown has to be set first, because setCurrentRow() scrolls only while the keyboard's row is
// being shown.
void NoteDialogRowList::moveTo(NoteDialogListRow *row) {
    _shown = true;
    setCurrentRow(row);
}

bool NoteDialogRowList::showsKeyboardFocus() const { return _shown && hasFocus(); }

// Records the row as currentRow() resolves it, not the raw stored key, so it must be taken while
// the old rows still exist. Without a usable row, key and index keep their defaults, and restoring
// them starts again at the chosen row.
NoteDialogListFocus NoteDialogRowList::focusState() const {
    NoteDialogListFocus state;
    state.held = hasFocus();
    state.shown = _shown;
    if (NoteDialogListRow *row = currentRow()) {
        state.key = row->rowKey();
        state.index = int(listRows().indexOf(row));
    }
    return state;
}

namespace {
// No control of the dialog has the keyboard: it is on the dialog itself (or an ancestor of the list).
bool noteDialogListFocusIdle(const QWidget *list) {
    // isAncestorOf() is also true for the widget itself, hence the separate test against the list.
    // It does not look past a window, so focus in another window counts as taken and is not pulled
    // away.
    const QWidget *focus = QApplication::focusWidget();
    return !focus || (focus != list && focus->isAncestorOf(list));
}
} // namespace

// The order matters. Key and index come first because the focus policy depends on currentRow();
// _shown comes after setFocus(), whose focusInEvent() would overwrite it with true. Focus is taken
// only if the old list held it and no other control has it since.
void NoteDialogRowList::restoreFocusState(const NoteDialogListFocus &state) {
    _currentKey = state.key;
    _currentIndex = state.index;
    syncFocusPolicy();
    if (state.held && focusPolicy() != Qt::NoFocus && noteDialogListFocusIdle(this))
        setFocus(Qt::OtherFocusReason);
    _shown = state.shown;
    repaintRows();
    keepCurrentInView();
}

void NoteDialogRowList::keyPressEvent(QKeyEvent *event) {
    // Keys of the number pad carry their own modifier; dropping it lets its arrows and Enter work
    // here. With any other modifier the key goes to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    NoteDialogListRow *current = currentRow();
    if (!current || modifiers != Qt::NoModifier) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    const QList<NoteDialogListRow *> rows = listRows();
    const qsizetype at = rows.indexOf(current);
    // The next enabled row from `from` in the direction `by`; none at the end.
    auto enabledFrom = [&](qsizetype from, int by) -> NoteDialogListRow * {
        for (qsizetype i = from + by; i >= 0 && i < rows.size(); i += by)
            if (rows[i]->isEnabled())
                return rows[i];
        return nullptr;
    };
    // A page on: the farthest enabled row within a view's height of the current one, at least one.
    auto pageFrom = [&](int by) -> NoteDialogListRow * {
        NoteDialogListRow *to = nullptr;
        const int page = std::max(1, viewport()->height());
        for (qsizetype i = at + by; i >= 0 && i < rows.size(); i += by) {
            if (!rows[i]->isEnabled())
                continue;
            const int distance = by > 0 ? rows[i]->geometry().bottom() - current->geometry().top()
                                        : current->geometry().bottom() - rows[i]->geometry().top();
            if (to && distance > page)
                break;
            to = rows[i];
        }
        return to;
    };
    NoteDialogListRow *next = nullptr;
    switch (event->key()) {
    case Qt::Key_Up:
        next = enabledFrom(at, -1);
        break;
    case Qt::Key_Down:
        next = enabledFrom(at, 1);
        break;
    case Qt::Key_Home:
        next = enabledFrom(-1, 1);
        break;
    case Qt::Key_End:
        next = enabledFrom(rows.size(), -1);
        break;
    case Qt::Key_PageUp:
        next = pageFrom(-1);
        break;
    case Qt::Key_PageDown:
        next = pageFrom(1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key is accepted but ignored while it repeats, so one press gives one tap.
        // moveTo() makes the keyboard's mark visible again if a click had hidden it.
        event->accept();
        if (!event->isAutoRepeat()) {
            moveTo(current);
            current->choose();
        }
        return;
    default:
        QScrollArea::keyPressEvent(event);
        return;
    }
    event->accept(); // at an end the current row stays, and the view does not scroll past it
    moveTo(next ? next : current);
}

// Any reason but the mouse, such as Tab or the window becoming active again, shows the keyboard's
// row. After a click the mark stays hidden until a key moves or chooses.
void NoteDialogRowList::focusInEvent(QFocusEvent *event) {
    QScrollArea::focusInEvent(event);
    // A click that gave the focus keeps the rows where they are (it chooses the row under it).
    _shown = event->reason() != Qt::MouseFocusReason;
    repaintRows();
    if (_shown)
        keepCurrentInView();
}

void NoteDialogRowList::focusOutEvent(QFocusEvent *event) {
    QScrollArea::focusOutEvent(event);
    // hasFocus() is false by now, so this repaint removes the keyboard's mark. _shown and the
    // current row are kept for the next focus.
    repaintRows();
}

void NoteDialogRowList::showEvent(QShowEvent *event) {
    QScrollArea::showEvent(event);
    // Shown while no control has the keyboard (the dialog opened, a step or a list made again):
    // the keyboard goes to its rows. Once the show is done, since its dialog may move it on.
    QPointer<NoteDialogRowList> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (!self || !self->isVisible())
            return;
        // The policy may still be that of an empty list if rows were added just before the show,
        // so it is renewed before it is tested. A list without an enabled row does not take the
        // focus.
        self->syncFocusPolicy();
        if (self->focusPolicy() != Qt::NoFocus && noteDialogListFocusIdle(self))
            self->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

bool NoteDialogRowList::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == widget() && (type == QEvent::LayoutRequest || type == QEvent::ChildAdded || type == QEvent::ChildRemoved)) {
        // Rows came or went (one may be half destroyed now): looked at once the event is done.
        // Its height follows them.
        updateGeometry();
        // Filling the list raises several events in a row; the flag folds them into one queued
        // rowsChanged(), which clears it.
        if (!_rowsPending) {
            _rowsPending = true;
            QPointer<NoteDialogRowList> self(this);
            QMetaObject::invokeMethod(this, [self] {
                if (self)
                    self->rowsChanged();
            }, Qt::QueuedConnection);
        }
    } else if ((watched == widget() || watched == viewport()) && type == QEvent::Resize) {
        keepCurrentInView();
    }
    // The base class watches the inner widget as well, to adjust its scroll bars, so each event is
    // passed on and none is swallowed here.
    return QScrollArea::eventFilter(watched, event);
}

// Also called directly by a row whose enabled state changed, perhaps with a queued call still
// waiting. That call then simply runs again, which does no harm as each step works from the
// present state.
void NoteDialogRowList::rowsChanged() {
    _rowsPending = false;
    syncFocusPolicy();
    repaintRows();
    keepCurrentInView();
}

// A list whose rows are all disabled is left out of the Tab chain, just like an empty one.
void NoteDialogRowList::syncFocusPolicy() { setFocusPolicy(currentRow() ? Qt::StrongFocus : Qt::NoFocus); }

// Walks outward from this list, so the row is first brought into its own view and then into each
// scroll area around it. The margin is the row spacing, limited to half the free height so that
// row and margins fit: a row of 40 with spacing 8 gets 8 in a view of 100, but 2 in a view of 44,
// and 0 if the row is higher than the view.
void NoteDialogRowList::keepCurrentInView() {
    if (!showsKeyboardFocus()) // the mouse's user scrolls for themselves
        return;
    NoteDialogListRow *row = currentRow();
    if (!row)
        return;
    // In this list's view, and in the views around it (a dialog whose content scrolls in a small window).
    for (QWidget *w = this; w && !w->isWindow(); w = w->parentWidget())
        if (auto *view = qobject_cast<QScrollArea *>(w); view && view->widget() && view->widget()->isAncestorOf(row))
            view->ensureWidgetVisible(row, 0, std::min(_rows->spacing(), std::max(0, (view->viewport()->height() - row->height()) / 2)));
}

// Repaints all rows, since the one that was current before is not remembered and would otherwise
// keep its mark.
void NoteDialogRowList::repaintRows() {
    for (NoteDialogListRow *row : listRows())
        row->update();
}

// `rows` must not be null. The list has no parent yet, and the layout handed out belongs to it.
NoteDialogRowList *noteDialogScrollList(int spacing, QVBoxLayout **rows) {
    auto *list = new NoteDialogRowList(spacing);
    *rows = list->rowLayout();
    return list;
}

// ---- step indicator

namespace {
// Shared by sizeHint() and paintEvent(), which add them up separately: a change to the order or
// gaps in one must be made in the other.
constexpr double kNoteStepCircle = 18;
constexpr double kNoteStepBar = 28;
constexpr double kNoteStepGap = 6;

QFont noteStepFont(bool bold) {
    QFont f = QApplication::font();
    f.setPixelSize(scaledTextPixels(12));
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}
} // namespace

NoteDialogStepIndicator::NoteDialogStepIndicator(QString first, QString second, QWidget *parent)
    : QWidget(parent), _labels{std::move(first), std::move(second)} {
    setObjectName(QStringLiteral("NoteDialogStepIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The value is not limited to 1 and 2: at 3 both steps show as finished, at 0 neither is finished
// or current.
void NoteDialogStepIndicator::setStep(int step) {
    if (_step == step)
        return;
    _step = step;
    updateGeometry();
    update();
}

QSize NoteDialogStepIndicator::sizeHint() const {
    double width = 0;
    for (int i = 0; i < 2; ++i) {
        // Both labels are measured in bold, though only the current one is drawn so, which keeps
        // the width the same at every step. Labels 50 and 60 wide give 74 + 84 + 40 = 198, plus 2
        // for the margin: a hint of 200x20.
        const QFontMetricsF metrics(noteStepFont(true));
        width += kNoteStepCircle + kNoteStepGap + metrics.horizontalAdvance(_labels[i]);
    }
    width += 2 * kNoteStepGap + kNoteStepBar;
    return QSize(int(std::ceil(width)) + 2, int(kNoteStepCircle) + 2);
}

void NoteDialogStepIndicator::paintEvent(QPaintEvent *) {
    const DesktopTheme &theme = currentDesktopTheme();
    const QColor accent = DesktopLayoutTokens::primaryColor(theme);
    const QColor idle = DesktopLayoutTokens::line(theme, theme.isDark() ? 0.22 : 0.14);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // x starts one pixel in, matching the 2 added in sizeHint(), and moves right past each piece
    // as it is drawn.
    double x = 1;
    const double cy = height() / 2.0;
    for (int i = 0; i < 2; ++i) {
        const int number = i + 1;
        const bool finished = number < _step;
        const bool current = number == _step;
        const QRectF circle(x, cy - kNoteStepCircle / 2, kNoteStepCircle, kNoteStepCircle);
        p.setPen(Qt::NoPen);
        p.setBrush(finished || current ? accent : idle);
        p.drawEllipse(circle);
        const QColor onCircle = finished || current ? DesktopLayoutTokens::onPrimaryColor(theme)
                                                    : DesktopLayoutTokens::neutralMutedColor(theme);
        // The check is drawn in the circle inset by 3 on each side, 18 - 6 = 12, the size
        // requested for the icon.
        if (finished) {
            LucideIconRenderer::paint(p, circle.adjusted(3, 3, -3, -3),
                                      LucideIconRequest{QStringLiteral("check"), 12, onCircle});
        } else {
            p.setPen(onCircle);
            p.setFont(noteStepFont(true));
            p.drawText(circle, Qt::AlignCenter, QString::number(number));
        }
        x += kNoteStepCircle + kNoteStepGap;
        const QFont labelFont = noteStepFont(current);
        const QFontMetricsF metrics(labelFont);
        p.setFont(labelFont);
        p.setPen(current ? DesktopLayoutTokens::neutralTextColor(theme) : DesktopLayoutTokens::neutralMutedColor(theme));
        const double labelWidth = metrics.horizontalAdvance(_labels[i]);
        p.drawText(QRectF(x, 0, labelWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, _labels[i]);
        x += labelWidth + kNoteStepGap;
        // The bar follows the first step only, so its width and gap are added once, as in
        // sizeHint().
        if (i == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(_step >= 2 ? accent : idle);
            p.drawRoundedRect(QRectF(x, cy - 1, kNoteStepBar, 2), 1, 1);
            x += kNoteStepBar + kNoteStepGap;
        }
    }
}

} // namespace zorv
