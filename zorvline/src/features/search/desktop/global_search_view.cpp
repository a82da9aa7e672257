/*
 * Builds the global search dialog: title bar, keyword field, filter row and a list of result
 * cards, fed by one GlobalSearchController. Input handlers change the controller, and build()
 * copies its state into the widgets. syncResults() compares the controller's results with those
 * last shown, offers the old cards to appendCards() for reuse and lets it make further cards in
 * batches as the list scrolls. A chosen result passes through chooseResult(), which asks for a
 * deletion notice before onOpenResult closes the dialog and opens the page. Work that waits holds
 * the view in a QPointer, as the dialog can close meanwhile.
 */
#include "features/search/desktop/global_search_view.h"
#include "moc_global_search_view.cpp"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/dialog_box.h"
#include "features/search/ui/global_search_controller.h"
#include "kit/desktop/sideways_strip.h"
#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "features/task/desktop/task_list_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_day_picker.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_icon_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"
#include "kit/search/search_text_highlight_widget.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The colour is chosen inside the style function from the theme handed to it, so the text is not
// tied to the theme it was made in. A role other than 0 or 1 gives the faint colour.
DesktopText *searchViewText(const QString &text, double size, int weight, int role, int maxLines = 1) {
    // role: 0 text, 1 muted, 2 faint
    return new DesktopText(text, [size, weight, role](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = role == 0   ? DesktopLayoutTokens::neutralTextColor(c)
                  : role == 1 ? DesktopLayoutTokens::neutralMutedColor(c)
                              : DesktopLayoutTokens::neutralFaintColor(c);
        return s;
    }, maxLines);
}

// A chip of the filter row: tinted with `color` while selected, neutral otherwise.
DesktopButtonStyle searchChipStyle(const DesktopTheme &t, const QColor &color, bool selected, double height,
                                   double minWidth) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::text;
    s.minimumSize = QSizeF(minWidth, height);
    s.padding = QMarginsF(12, 0, 12, 0);
    s.radius = 8;
    s.borderWidth = 1;
    // These colours are read from the theme now and copied into the functions below, which are
    // called later and must not keep a reference to `t`.
    const QColor line = DesktopLayoutTokens::neutralLineColor(t, 0.12);
    const QColor hover = DesktopLayoutTokens::neutralSurfaceHoverColor(t);
    const QColor surface = DesktopLayoutTokens::neutralSurfaceColor(t);
    const QColor text = DesktopLayoutTokens::neutralMutedColor(t);
    // Selection goes before hover: a selected chip keeps its tint under the pointer.
    s.backgroundColor = [=](ControlStates st) -> std::optional<QColor> {
        if (selected)
            return colorAtAlpha(color, 0.10);
        return st.testFlag(ControlState::hovered) ? hover : surface;
    };
    // The keyboard on a chip shows as its border in the accent.
    const QColor focusLine = DesktopLayoutTokens::primaryColor(t);
    // Focus goes before selection here, so that the keyboard position can be seen on a selected
    // chip too.
    s.borderColor = [=](ControlStates st) -> std::optional<QColor> {
        if (st.testFlag(ControlState::focused))
            return focusLine;
        return selected ? colorAtAlpha(color, 0.45) : line;
    };
    s.foregroundColor = [=](ControlStates) -> std::optional<QColor> { return selected ? color : text; };
    // Takes a copy of the function set in the line before, so this has to stay after it; set
    // earlier, the icon would get an empty function and not the text's colour.
    s.iconColor = s.foregroundColor;
    // Hover already shows in backgroundColor, so no second tint is laid over it.
    s.overlayColor = [](ControlStates) -> std::optional<QColor> { return QColor(Qt::transparent); };
    s.textStyle.size = 13;
    s.textStyle.weight = selected ? 600 : 400;
    s.iconSize = 14;
    return s;
}

// The small filter buttons: 30 high, primary-tinted while selected.
DesktopButton *searchFilterToolButton(const QString &icon, const QString &label, const QString &tooltip,
                                      bool selected, std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.label = label;
    s.tooltip = tooltip;
    s.iconGap = 6;
    // A button without a label becomes a square of 30: the minimum width is 30, and its icon of 14
    // with 7 on either side needs just 28. With a label the width is free and the padding is 10.
    // Whether there is a label is settled here, when the button is made; a later setLabel() does
    // not change it.
    s.style = [selected, hasLabel = !label.isEmpty()](const DesktopTheme &t) {
        DesktopButtonStyle st =
            searchChipStyle(t, DesktopLayoutTokens::primaryStrongColor(t), selected, 30, hasLabel ? 0 : 30);
        if (!hasLabel)
            st.padding = QMarginsF(7, 0, 7, 0);
        else
            st.padding = QMarginsF(10, 0, 10, 0);
        if (selected)
            st.backgroundColor = [t](ControlStates) -> std::optional<QColor> {
                return DesktopLayoutTokens::primarySoft(t, 0.12);
            };
        return st;
    };
    s.onPressed = std::move(onPressed);
    auto *b = new DesktopButton(s);
    b->setToolTipDuration(-1);
    return b;
}

// Read by appendCards(): while false, a new card is built for each result and no old one is
// rebound. It is shared by the whole process, so a change through setCardReuseEnabled() reaches
// every open view.
bool g_cardReuse = true;

// The alpha is out of 255: 128 covers about half of what lies behind in a dark theme, 56 about 22
// percent in a light one.
QColor searchBarrierColor() {
    return currentDesktopTheme().isDark() ? QColor(0, 0, 0, 128) : QColor(0, 0, 0, 56);
}

// The filter row: the type chips and the tools after them on one 36 high line while
// both fit; in a narrow box the chips take a line of their own and the tools wrap below.
class GlobalSearchFilterRow : public QWidget {
public:
    static constexpr int lineHeight = 36;
    static constexpr int margin = 18;
    static constexpr int gap = 8;

    // `chips` has to be a QScrollArea, since chipsWidth() casts it without a check. The pieces
    // become children of the row, so Qt deletes them with it. No layout is installed: relayout()
    // places them, and the order of `tools` is their order from left to right.
    GlobalSearchFilterRow(QWidget *chips, QList<QWidget *> tools) : _chips(chips), _tools(std::move(tools)) {
        setObjectName(QStringLiteral("GlobalSearchFilterRow"));
        chips->setParent(this);
        for (QWidget *w : std::as_const(_tools))
            w->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(lineHeight);
    }
    // Asks for the width at which everything stands on one line, while the minimum width below is
    // 0, so that a narrow dialog can squeeze the row and make it wrap.
    QSize sizeHint() const override { return QSize(wideWidth(), height()); }
    QSize minimumSizeHint() const override { return QSize(0, height()); }

protected:
    // A tool shown, hidden or relabelled.
    bool event(QEvent *e) override {
        // As the row has no layout of its own, it must answer the LayoutRequest that Qt sends a
        // parent when a child's size hint or visibility changes. Without this a longer date label
        // would overlap its neighbour until the next resize.
        if (e->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent *) override { relayout(); }

private:
    // The height follows the lines the pieces need at this width (a layout's height-for-width
    // would give the space to the result list below first). Set after the running layout pass,
    // which would drop a change made inside it.
    void relayout() {
        // The pieces are placed at once; only a change of the row's height waits for the queued
        // call.
        const int h = place(width(), true);
        if (h != height())
            QMetaObject::invokeMethod(this, [this] {
                // Measured again, because the width or the shown tools may have changed before the
                // queued call runs. With `this` as its context the call is dropped if the row is
                // destroyed first. The resize that setFixedHeight() causes leads back to
                // relayout(), which then finds the height right and stops.
                const int now = place(width(), false);
                if (now != height())
                    setFixedHeight(now);
            }, Qt::QueuedConnection);
    }

    QList<QWidget *> shownTools() const {
        // Tests isHidden() and not isVisible(): before the dialog is on screen isVisible() is
        // false for each tool, and the first measurement would count none of them.
        QList<QWidget *> out;
        for (QWidget *w : _tools)
            if (!w->isHidden())
                out << w;
        return out;
    }
    // Measures the strip's content and not the strip, which scrolls sideways and can be narrower
    // than its chips.
    int chipsWidth() const {
        auto *area = static_cast<QScrollArea *>(_chips);
        return area->widget() ? area->widget()->sizeHint().width() : 0;
    }
    // The width needed for a single line. For example, chips of 400 with shown tools of 80 and 100
    // need 36 + 400 + 88 + 108 = 632; a row of 631 wraps.
    int wideWidth() const {
        int w = 2 * margin + chipsWidth();
        for (QWidget *t : shownTools())
            w += gap + t->sizeHint().width();
        return w;
    }
    // Places the pieces (when told) and answers the height they take.
    int place(int width, bool apply) const {
        const QList<QWidget *> tools = shownTools();
        const bool narrow = width < wideWidth();
        const int inner = std::max(0, width - 2 * margin);
        auto put = [apply](QWidget *w, int x, int top, int w0) {
            if (!apply)
                return;
            // Centres a piece in its line: one 30 high is set 3 below the line's top. A piece
            // higher than the line is cut to 36.
            const int h = std::min(lineHeight, w->sizeHint().height());
            w->setGeometry(x, top + (lineHeight - h) / 2, w0, h);
        };
        if (!narrow) {
            // Fills the line from the right edge, last tool first, and leaves the rest to the
            // chips. With a width of 700 and tools of 80 and 100, the right edge is 682, the tools
            // start at 582 and 494, and the chips get 468 from x 18, the gap already taken off.
            int right = margin + inner;
            for (auto it = tools.crbegin(); it != tools.crend(); ++it) {
                const int w = (*it)->sizeHint().width();
                right -= w;
                put(*it, right, 0, w);
                right -= gap;
            }
            if (apply)
                _chips->setGeometry(margin, 0, std::max(0, right - margin), lineHeight);
            return lineHeight;
        }
        if (apply)
            _chips->setGeometry(margin, 0, inner, lineHeight);
        // The tools start 4 below the chips and wrap when one would pass the right margin. With a
        // width of 336 (300 inside) and tools of 150, 120 and 80, the first two stand at x 18 and
        // 176 with top 40; the third would end at 384, past 318, and goes to x 18 with top 76. The
        // row is then 112 high.
        int top = lineHeight + 4, x = margin;
        for (QWidget *t : tools) {
            // A tool wider than the whole line is cut to it. The test for x > margin keeps such a
            // tool on the line it begins, as a wrap there would only leave an empty line.
            const int w = std::min(inner, t->sizeHint().width());
            if (x > margin && x + w > margin + inner) {
                x = margin;
                top += lineHeight;
            }
            put(t, x, top, w);
            x += w + gap;
        }
        return tools.isEmpty() ? lineHeight : top + lineHeight;
    }

    QWidget *_chips;
    QList<QWidget *> _tools;
};

// The result area: whatever height is left, even none (its wrapped texts would otherwise
// claim their height for the width before the filters get theirs).
class GlobalSearchResultArea : public QWidget {
public:
    GlobalSearchResultArea() {
        setObjectName(QStringLiteral("GlobalSearchResultArea"));
        // Ignored makes the column disregard this widget's size hint and give it the space left
        // over, so that long result texts cannot press on the rows above.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    }
    // QWidget would ask the layout inside, which passes on the answer of its pages with wrapped
    // texts.
    bool hasHeightForWidth() const override { return false; }
};

} // namespace

// ---- showing

QCoro::Task<> GlobalSearchView::show(QWidget *context, ShowOptions options) {
    auto *controller = new GlobalSearchController(options.tag, options.initialType, options.initialDate);
    auto *view = new GlobalSearchView(controller);
    // The controller has to exist before the view, which takes it in its constructor, so it gets
    // its parent only now. From here on it is deleted with the view.
    controller->setParent(view);
    QPointer<QWidget> opener(context);
    QPointer<GlobalSearchView> self(view);
    view->onClose = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    // The handler keeps its own copy of the caller's action, because the timer below can fire when
    // this coroutine, and `options` with it, has ended.
    auto onResultTap = options.onResultTap;
    // The result is passed on by value into the timer's function, so it stays alive after the
    // dialog and its cards are gone.
    view->onOpenResult = [self, opener, onResultTap](search::SearchResultPtr result) {
        if (self)
            closeDesktopDialog(self);
        // The page or the caller's action runs once the dialog is gone.
        QTimer::singleShot(0, qApp, [opener, onResultTap, result] {
            // The widget that opened the search may itself be gone by now; the current route's
            // context takes its place.
            if (onResultTap)
                onResultTap(result);
            else
                defaultOpen(opener ? opener.data() : Routes::currentContext(), result);
        });
    };
    co_await showInDialog(context, view);
}

QCoro::Task<> GlobalSearchView::showInDialog(QWidget *context, QWidget *content, QMargins inset) {
    // The raised surface, corners of 8, at most 960 by 760.
    auto *box = new DialogBox(content, QSize(int(maxBoxWidth), int(maxBoxHeight)), 8,
                              [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralSurfaceRaisedColor(t); });
    box->setObjectName(QStringLiteral("GlobalSearchBox"));
    DialogBoxShowing showing;
    showing.inset = inset;
    showing.minWidth = minBoxWidth;
    showing.barrier = searchBarrierColor();
    co_await showDialogBox(context, box, showing);
}

// Picks the page by the result's dynamic type. A document without a group id, or a task or task
// item without a task id, opens nothing and shows no message.
void GlobalSearchView::defaultOpen(QWidget *context, const search::SearchResultPtr &result) {
    if (!result)
        return;
    if (auto *n = dynamic_cast<const search::NoteSearchResult *>(result.get())) {
        NavigationHelper::navigateToNoteDetail(context, n->note().uuid);
    } else if (auto *d = dynamic_cast<const search::DocSearchResult *>(result.get())) {
        const auto &content = d->docContent();
        if (content.docGroupId && !content.docGroupId->isEmpty())
            fireAndForget(NavigationHelper::navigateToDocGroup(context, *content.docGroupId, content.docNodeId));
    } else if (auto *t = dynamic_cast<const search::TaskSearchResult *>(result.get())) {
        if (!t->data().uuid.isEmpty())
            NavigationHelper::navigateToTaskDetail(context, t->data().uuid);
    } else if (auto *i = dynamic_cast<const search::TaskNodeSearchResult *>(result.get())) {
        // A task item is opened through its task: the page gets the task's id, and the item's own
        // uuid goes along as the argument taskNodeId.
        const auto &node = i->taskNode();
        if (node.taskId && !node.taskId->isEmpty())
            NavigationHelper::navigateToTaskDetail(context, *node.taskId, false,
                                                   QVariantMap{{QStringLiteral("taskNodeId"), node.uuid}});
    }
}

QStringList GlobalSearchView::extractTags(const search::SearchResult &result) { return result.tags(); }

QString GlobalSearchView::formatResultDate(const std::optional<Moment> &time) {
    return time ? ZorvDateUtils::formatDateTime(time) : QStringLiteral("--");
}

// Tasks and task items share amber, and a label not named here takes the primary colour. The
// answer is a plain colour of the theme in force at the call, so a card that keeps it does not
// follow a later theme change.
QColor GlobalSearchView::typeColor(const QString &typeLabel) {
    const DesktopTheme &t = currentDesktopTheme();
    if (typeLabel == search::SearchTypeLabel::note)
        return DesktopLayoutTokens::blueColor(t);
    if (typeLabel == search::SearchTypeLabel::task || typeLabel == search::SearchTypeLabel::taskNode)
        return DesktopLayoutTokens::amberColor(t);
    return DesktopLayoutTokens::primaryColor(t);
}

// The texts of a card's menu in their order. The card builds the menu itself, in its constructor,
// with the same texts and conditions, so an entry added there has to be added here too, and its
// action to handleMenuAction().
QStringList GlobalSearchView::menuEntries(const search::SearchResult &result) {
    QStringList out{QStringLiteral("打开详情"), QStringLiteral("复制标题")};
    if (result.kind() == search::SearchResult::Kind::note)
        out << QStringLiteral("发送到AI员工");
    return out;
}

// `action` is the value of the chosen menu entry: "open", "copy" or "sendToEmployee". Another
// value does nothing, and so does sending a result that is not a note.
void GlobalSearchView::handleMenuAction(const QString &action, const search::SearchResultPtr &result) {
    if (!result)
        return;
    if (action == QStringLiteral("open")) {
        chooseResult(result);
    } else if (action == QStringLiteral("copy")) {
        QApplication::clipboard()->setText(result->title());
        showRichTextToast(QStringLiteral("标题已复制"), this);
    } else if (action == QStringLiteral("sendToEmployee")) {
        auto *n = dynamic_cast<const search::NoteSearchResult *>(result.get());
        if (!n)
            return;
        // The search answers the first 4096 characters of a note's texts: send the whole note.
        QPointer<GlobalSearchView> self(this);
        QPointer<GlobalSearchController> owner(searchController());
        const ZorvNote found = n->note();
        fireAndForget([self, owner, found, result]() -> QCoro::Task<> {
            if (!owner)
                co_return;
            // A note deleted since the search is sent to no one.
            const QString notice = co_await owner->deletedNotice(result);
            // Closing the dialog during the wait destroys the view and the controller that is its
            // child, so both are tested before either is used again.
            if (!self || !owner)
                co_return;
            if (!notice.isEmpty()) {
                showRichTextToast(notice, self);
                co_return;
            }
            // Loaded only after the deletion check has passed, so no whole note is fetched for a
            // record that will not be sent.
            const ZorvNote note = co_await owner->wholeNote(found);
            if (self)
                co_await SendToEmployeeDialog::show(self, note);
        });
    }
}

void GlobalSearchView::chooseResult(const search::SearchResultPtr &result) {
    // `_choosing` is set while the deletion check runs. A second click or Enter in that time is
    // dropped; otherwise the result would be opened twice.
    if (!result || _choosing)
        return;
    _choosing = true;
    QPointer<GlobalSearchView> self(this);
    QPointer<GlobalSearchController> owner(searchController());
    fireAndForget([self, owner, result]() -> QCoro::Task<> {
        // Stays empty when the controller is gone, and an empty notice means that the result may
        // be opened.
        QString notice;
        if (owner)
            notice = co_await owner->deletedNotice(result);
        if (!self)
            co_return;
        // Cleared before both outcomes: after a notice the dialog stays open and another card must
        // be choosable, and onOpenResult closes the dialog, after which the view should not be
        // touched.
        self->_choosing = false;
        if (!notice.isEmpty()) {
            showRichTextToast(notice, self);
            co_return;
        }
        if (self->onOpenResult)
            self->onOpenResult(result);
    });
}

// ---- the view

GlobalSearchView::GlobalSearchView(GlobalSearchController *controller, QWidget *parent)
    : ui::MvcView(controller, parent), _textLayouts(DesktopText::makeLayoutPool()) {
    setObjectName(QStringLiteral("GlobalSearchView"));
    // Cards made in another theme keep its colours: the next results get new ones.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        // The cards on screen are only marked. When the results next change, bind() refuses a
        // stale card and appendCards() builds a new one in its place.
        for (GlobalSearchResultCard *card : std::as_const(_cards))
            card->markStale();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // These widgets are made once and stay; build() later changes their texts, styles and
    // visibility. The type chips, the mode buttons and the cards are added by the sync methods.
    column->addWidget(buildTitleBar());
    column->addWidget(buildSearchField());
    column->addWidget(buildFilterRow());
    column->addSpacing(4);
    // The stretch of 1 gives the result area the height that the rows above leave.
    column->addWidget(buildResultArea(), 1);
}

GlobalSearchController *GlobalSearchView::searchController() const {
    // The cast holds because the constructor accepts no other kind of controller. The answer can
    // be null, which build() tests before it goes on.
    return static_cast<GlobalSearchController *>(controller());
}

void GlobalSearchView::onInitState() {
    // Put off by one turn of the event loop, so that it follows the code now running, such as the
    // opening of the dialog. With OtherFocusReason a QLineEdit does not select its text, as it
    // would for Tab.
    QPointer<QLineEdit> edit(_edit);
    QTimer::singleShot(0, this, [edit] {
        if (edit)
            edit->setFocus(Qt::OtherFocusReason);
    });
}

bool GlobalSearchView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out because macOS sets it on the arrow keys; with Shift, Ctrl
        // or Alt the key stays with the field. When moveKeyboard() answers false, having no card
        // to go to, the field gets the key as well.
        if (key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            moveKeyboard(_edit, 1))
            return true;
    }
    return ui::MvcView::eventFilter(watched, event);
}

// Moves the keyboard between the field and the cards; true means that the key has been used. While
// the loading, error or empty page shows there is nothing to move to.
bool GlobalSearchView::moveKeyboard(QWidget *from, int by) {
    if (_resultPages->currentWidget() != _scroll)
        return false;
    // The field counts as place -1 and the cards as 0 and up, so one addition covers each move:
    // Down from the field gives 0, the first card, and Up from card 0 gives -1, the field. The
    // cast is only for the search by address; a widget that is not a card is not found and is
    // refused below.
    const qsizetype at = from == _edit ? -1 : _cards.indexOf(static_cast<GlobalSearchResultCard *>(from));
    if (from != _edit && at < 0)
        return false;
    const qsizetype to = at + by;
    if (to < 0) {
        _edit->setFocus(Qt::OtherFocusReason); // the keyword not selected, the caret where it was
        return true;
    }
    // Below the cards made so far: the next ones are made (as scrolling there would).
    if (to >= _cards.size() && _cards.size() < _shown.size()) {
        appendCards();
        // The new cards must be shown and have their positions before the lines below can give one
        // the focus and scroll to it.
        placeNewCards();
    }
    // At the last card Down still counts as used, so that it is not passed on to the list around
    // it. From the field it is refused, since there is no card at all.
    if (to >= _cards.size())
        return from != _edit; // the last card keeps the keyboard
    GlobalSearchResultCard *card = _cards[to];
    card->setFocus(by > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Margins of 0 scroll only as far as the card needs. The scroll bar's change can in turn make
    // the next cards, so holding Down runs through the whole list.
    _scroll->ensureWidgetVisible(card, 0, 0);
    return true;
}

QWidget *GlobalSearchView::buildTitleBar() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("GlobalSearchTitleBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 14, 12, 10);
    row->setSpacing(10);
    auto *badge = new QWidget;
    badge->setObjectName(QStringLiteral("GlobalSearchBadge"));
    badge->setFixedSize(30, 30);
    auto *badgeBox = new QHBoxLayout(badge);
    badgeBox->setContentsMargins(0, 0, 0, 0);
    badgeBox->addWidget(new LucideIcon(QStringLiteral("search"), 16,
                                       DesktopLayoutTokens::primaryColor(currentDesktopTheme())),
                        0, Qt::AlignCenter);
    badge->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha in the colour's name; the default form drops it and the soft tint
    // would come out solid. The colour is fixed here, as the sheet is not set again.
    badge->setStyleSheet(QStringLiteral("#GlobalSearchBadge { background: %1; border-radius: 8px; }")
                             .arg(DesktopLayoutTokens::primarySoft(currentDesktopTheme(), 0.14).name(QColor::HexArgb)));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Title and subtitle stay empty until syncTitle() fills them, since their words depend on the
    // tag filter.
    _title = searchViewText(QString(), 15, 700, 0);
    _title->setObjectName(QStringLiteral("GlobalSearchTitle"));
    _subtitle = searchViewText(QString(), 12, 400, 1);
    _subtitle->setObjectName(QStringLiteral("GlobalSearchSubtitle"));
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
    _clearFilter = desktopIconButton(QStringLiteral("funnel-x"), QStringLiteral("清除筛选"), [this] {
        searchController()->updateTagFilter(std::nullopt);
    });
    // The icon set may hold this icon under its other name; the button is switched to that one
    // when the first is not found.
    if (!LucideIconRenderer::exists(QStringLiteral("funnel-x")))
        _clearFilter->setIcon(QStringLiteral("filter-x"));
    _tagButton = desktopIconButton(QStringLiteral("tag"), QStringLiteral("选择标签"), [this] {
        fireAndForget(openTagPicker());
    });
    _close = desktopIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [this] {
        if (onClose)
            onClose();
    });
    row->addWidget(_clearFilter, 0, Qt::AlignVCenter);
    row->addWidget(_tagButton, 0, Qt::AlignVCenter);
    row->addWidget(_close, 0, Qt::AlignVCenter);
    return bar;
}

QWidget *GlobalSearchView::buildSearchField() {
    auto *outer = new QWidget;
    auto *pad = new QHBoxLayout(outer);
    pad->setContentsMargins(18, 2, 18, 8);
    auto *field = new QWidget;
    field->setObjectName(QStringLiteral("GlobalSearchField"));
    field->setAttribute(Qt::WA_StyledBackground);
    field->setFixedHeight(40);
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(8);
    row->addWidget(new LucideIcon(QStringLiteral("search"), 16,
                                  DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme())));
    _edit = new QLineEdit;
    _edit->setObjectName(QStringLiteral("GlobalSearchEdit"));
    _edit->setFrame(false);
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Sends the field's key presses through eventFilter(), which takes Down to the first card.
    _edit->installEventFilter(this);
    row->addWidget(_edit, 1);
    _clearKeyword = desktopIconButton(QStringLiteral("x"), QStringLiteral("清空"), [this] {
        searchController()->clearSearchKeyword();
    });
    row->addWidget(_clearKeyword);
    pad->addWidget(field);
    GlobalSearchController *c = searchController();
    // textEdited is sent for the user's typing and not for setText(), so a text that comes from
    // the controller does not start a search from here.
    connect(_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        GlobalSearchController *sc = searchController();
        if (!sc || !sc->keywordController())
            return;
        // The text controller is updated before the search hears of the change. Its textChanged
        // comes back to the handler below, which finds the same text in the field and leaves it
        // alone.
        sc->keywordController()->setText(text);
        sc->onSearchKeywordChanged(text);
    });
    if (c && c->keywordController()) {
        connect(c->keywordController(), &DesktopTextController::textChanged, this, [this](const QString &text) {
            // QLineEdit::setText() puts the caret at the end. Without this test each letter typed
            // in the middle of a word would throw the caret there.
            if (_edit->text() != text)
                _edit->setText(text);
            _clearKeyword->setVisible(!text.isEmpty());
        });
        // Takes over a keyword the controller already has. The clear button is set after this, so
        // that it agrees with the first text.
        _edit->setText(c->keywordController()->text());
    }
    _clearKeyword->setVisible(!_edit->text().isEmpty());
    return outer;
}

QWidget *GlobalSearchView::buildFilterRow() {
    auto *chips = new QWidget;
    _chipRow = new QHBoxLayout(chips);
    _chipRow->setContentsMargins(0, 2, 0, 2);
    _chipRow->setSpacing(8);
    QScrollArea *chipScroll = makeSidewaysStrip(chips, 36);
    chipScroll->setObjectName(QStringLiteral("GlobalSearchChips"));
    // Left empty here; syncFilters() puts the two mode buttons in when it makes the type chips.
    _modeBox = new QWidget;
    auto *modeRow = new QHBoxLayout(_modeBox);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(4);
    _countPill = new QWidget;
    _countPill->setObjectName(QStringLiteral("GlobalSearchCountPill"));
    auto *pillRow = new QHBoxLayout(_countPill);
    pillRow->setContentsMargins(8, 0, 8, 0);
    pillRow->setSpacing(6);
    // The spinner and the icon share one place in the pill: syncFilters() shows the spinner while
    // a search runs and the icon otherwise.
    _countSpinner = new NoteProgressIndicator(12);
    _countIcon = new LucideIcon(QStringLiteral("list"), 14, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
    _countLabel = searchViewText(QString(), 12, 500, 1);
    _countLabel->setObjectName(QStringLiteral("GlobalSearchCount"));
    pillRow->addWidget(_countSpinner);
    pillRow->addWidget(_countIcon);
    pillRow->addWidget(_countLabel, 0, Qt::AlignVCenter);
    _dateButton = searchFilterToolButton(QStringLiteral("calendar"), QStringLiteral("选择日期"),
                                         QStringLiteral("按日期筛选"), false, [this] { fireAndForget(pickDate()); });
    _dateButton->setObjectName(QStringLiteral("GlobalSearchDateButton"));
    _clearDate = searchFilterToolButton(QStringLiteral("funnel-x"), QString(), QStringLiteral("清除日期"), false,
                                        [this] { searchController()->clearDateFilter(); });
    if (!LucideIconRenderer::exists(QStringLiteral("funnel-x")))
        _clearDate->setIcon(QStringLiteral("filter-x"));
    // The list gives the order of the tools from left to right, and the row takes ownership.
    // `chipScroll` goes first because the row relies on it being a scroll area.
    return new GlobalSearchFilterRow(chipScroll, {_modeBox, _countPill, _dateButton, _clearDate});
}

QWidget *GlobalSearchView::buildResultArea() {
    auto *area = new GlobalSearchResultArea;
    // One page shows at a time, chosen by syncResults(). moveKeyboard() also reads the current
    // page to tell whether there are cards to go to.
    _resultPages = new QStackedLayout(area);

    _loadingPage = new QWidget;
    auto *lc = new QVBoxLayout(_loadingPage);
    lc->addWidget(new NoteProgressIndicator(28), 0, Qt::AlignCenter);
    _resultPages->addWidget(_loadingPage);

    _errorPage = new QWidget;
    _errorPage->setObjectName(QStringLiteral("GlobalSearchError"));
    auto *ec = new QVBoxLayout(_errorPage);
    ec->addStretch(1);
    ec->addWidget(new LucideIcon(QStringLiteral("circle-alert"), 28,
                                 DesktopLayoutTokens::roseColor(currentDesktopTheme())),
                  0, Qt::AlignHCenter);
    auto *errorText = searchViewText(QStringLiteral("搜索出错，请重试"), 14, 500, 1);
    errorText->setAlignment(Qt::AlignHCenter);
    ec->addWidget(errorText, 0, Qt::AlignHCenter);
    DesktopButton::Settings retry;
    retry.icon = QStringLiteral("refresh-cw");
    retry.label = QStringLiteral("重新加载");
    retry.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    retry.onPressed = [this] { fireAndForget(searchController()->performSearch()); };
    _retry = new DesktopButton(retry);
    ec->addWidget(_retry, 0, Qt::AlignHCenter);
    ec->addStretch(1);
    _resultPages->addWidget(_errorPage);

    _emptyPage = new QWidget;
    _emptyPage->setObjectName(QStringLiteral("GlobalSearchEmpty"));
    auto *mc = new QVBoxLayout(_emptyPage);
    mc->setSpacing(8);
    mc->addStretch(1);
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("GlobalSearchEmptyTile"));
    tile->setFixedSize(54, 54);
    tile->setAttribute(Qt::WA_StyledBackground);
    auto *tileBox = new QHBoxLayout(tile);
    tileBox->setContentsMargins(0, 0, 0, 0);
    tileBox->addWidget(new LucideIcon(QStringLiteral("search-x"), 24,
                                      DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme())),
                       0, Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("#GlobalSearchEmptyTile { background: %1; border-radius: 14px; }")
                            .arg(DesktopLayoutTokens::neutralSurfaceSoftColor(currentDesktopTheme()).name(QColor::HexArgb)));
    mc->addWidget(tile, 0, Qt::AlignHCenter);
    _emptyTitle = searchViewText(QString(), 15, 600, 0);
    _emptyTitle->setObjectName(QStringLiteral("GlobalSearchEmptyTitle"));
    _emptyTitle->setAlignment(Qt::AlignHCenter);
    _emptySubtitle = searchViewText(QString(), 13, 400, 1, 2);
    _emptySubtitle->setAlignment(Qt::AlignHCenter);
    mc->addWidget(_emptyTitle);
    mc->addWidget(_emptySubtitle);
    mc->addStretch(1);
    _resultPages->addWidget(_emptyPage);

    auto *content = new QWidget;
    _cardColumn = new QVBoxLayout(content);
    _cardColumn->setContentsMargins(18, 4, 18, 16);
    _cardColumn->setSpacing(8);
    // The stretch stays the last item and holds a short list at the top. appendCards() inserts at
    // the number of cards, which is in front of it: with three cards at 0 to 2 the stretch is item
    // 3, and the fourth card goes in at 3 and moves it to 4.
    _cardColumn->addStretch(1);
    _scroll = makeTransparentList(content);
    _scroll->setObjectName(QStringLiteral("GlobalSearchResults"));
    // Scrolled toward the end, or laid out with the end in reach (the first cards made), the
    // list makes its next cards.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= _scroll->verticalScrollBar()->maximum() - cardsAhead)
            appendCards();
    });
    // New cards lengthen the range and so can bring this handler up again. That ends when the end
    // lies more than `cardsAhead` below the scroll position, or when each result has its card and
    // appendCards() adds nothing.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (_scroll->verticalScrollBar()->value() >= maximum - cardsAhead)
            appendCards();
    });
    _resultPages->addWidget(_scroll);
    return area;
}

void GlobalSearchView::build() {
    // The three steps below use the controller without testing it, so this is the place that keeps
    // a null one out.
    if (!searchController())
        return;
    syncTitle();
    syncFilters();
    syncResults();
}

void GlobalSearchView::syncTitle() {
    GlobalSearchController *c = searchController();
    // An empty tag counts as no tag, here as in syncResults().
    const bool tagged = c->tag && !c->tag->isEmpty();
    _title->setText(tagged ? QStringLiteral("筛选标签：") + *c->tag : QStringLiteral("全局搜索"));
    _subtitle->setText(tagged ? QStringLiteral("在当前标签内继续输入关键词缩小范围")
                              : QStringLiteral("搜索笔记、文档、任务和任务项"));
    _clearFilter->setVisible(tagged);
    _edit->setPlaceholderText(tagged ? QStringLiteral("在标签内搜索...") : QStringLiteral("搜索笔记、文档、任务..."));
    const DesktopTheme &t = currentDesktopTheme();
    // A style sheet set again polishes the field and its children again, even when unchanged:
    // only a new one (another brightness) is set.
    if (QWidget *field = _edit->parentWidget()) {
        const QString sheet = QStringLiteral("#GlobalSearchField { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                  .arg(DesktopLayoutTokens::neutralSurfaceColor(t).name(QColor::HexArgb),
                                       DesktopLayoutTokens::neutralLineColor(t, 0.14).name(QColor::HexArgb));
        if (field->styleSheet() != sheet)
            field->setStyleSheet(sheet);
    }
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Text, DesktopLayoutTokens::neutralTextColor(t));
    pal.setColor(QPalette::PlaceholderText, DesktopLayoutTokens::neutralFaintColor(t));
    // A transparent base lets the rounded box of the parent widget show through the line edit.
    pal.setColor(QPalette::Base, Qt::transparent);
    _edit->setPalette(pal);
}

void GlobalSearchView::syncFilters() {
    GlobalSearchController *c = searchController();
    // Type chips: made once, restyled on every build.
    if (_typeChips.isEmpty()) {
        for (const QString &label : c->searchTypes) {
            DesktopButton::Settings s;
            s.label = label;
            s.onPressed = [this, label] { searchController()->selectType(label); };
            auto *chip = new DesktopButton(s);
            // The property ties a chip to its type: the restyling loop below reads it back on each
            // build, and the label doubles as the value given to isTypeSelected() and typeColor().
            chip->setProperty("typeLabel", label);
            _typeChips << chip;
            _chipRow->addWidget(chip);
        }
        _chipRow->addStretch(1);
        auto *modeRow = static_cast<QHBoxLayout *>(_modeBox->layout());
        const QList<std::pair<QString, QString>> modes = {{GlobalSearchController::taskMode, QStringLiteral("任务")},
                                                          {GlobalSearchController::taskNodeMode, QStringLiteral("任务项")}};
        for (const auto &[mode, label] : modes) {
            auto *b = searchFilterToolButton(QString(), label,
                                             mode == GlobalSearchController::taskMode ? QStringLiteral("搜索任务")
                                                                                      : QStringLiteral("搜索任务项"),
                                             false, [this, m = mode] { searchController()->setTaskSearchMode(m); });
            b->setProperty("mode", mode);
            _modeButtons << b;
            modeRow->addWidget(b);
        }
    }
    for (DesktopButton *chip : std::as_const(_typeChips)) {
        const QString label = chip->property("typeLabel").toString();
        const bool selected = c->isTypeSelected(label);
        chip->setProperty("selected", selected);
        // The function holds `selected` by value, so a chip shows a new selection only when it
        // gets a new function. That is why each build replaces it for each chip.
        chip->setStyleBuilder([label, selected](const DesktopTheme &t) {
            return searchChipStyle(t, GlobalSearchView::typeColor(label), selected, 32, 72);
        });
    }
    // The choice between tasks and task items has a meaning for the task type alone and is hidden
    // for the others; the filter row closes the gap by itself.
    _modeBox->setVisible(c->selectedType == search::SearchTypeLabel::task);
    for (DesktopButton *b : std::as_const(_modeButtons)) {
        const bool selected = b->property("mode").toString() == c->taskSearchMode;
        b->setProperty("selected", selected);
        // This replaces the whole style given by searchFilterToolButton(), so the padding of 10
        // has to be set again over the 12 of searchChipStyle().
        b->setStyleBuilder([selected](const DesktopTheme &t) {
            DesktopButtonStyle st = searchChipStyle(t, DesktopLayoutTokens::primaryStrongColor(t), selected, 30, 0);
            st.padding = QMarginsF(10, 0, 10, 0);
            return st;
        });
    }
    const bool running = c->isLoading();
    _countSpinner->setVisible(running);
    _countIcon->setVisible(!running);
    // Counts the results and not the cards made so far, which can be fewer. While a search runs,
    // earlier results may still be listed below, but no number is given for them.
    _countLabel->setText(running ? QStringLiteral("搜索中") : QString::number(c->results.size()) + QStringLiteral(" 条结果"));
    const bool dated = c->dateFilter.has_value();
    _dateButton->setLabel(dated ? c->dayText() : QStringLiteral("选择日期"));
    _dateButton->setProperty("selected", dated);
    _dateButton->setStyleBuilder([dated](const DesktopTheme &t) {
        DesktopButtonStyle st = searchChipStyle(t, DesktopLayoutTokens::primaryStrongColor(t), dated, 30, 0);
        st.padding = QMarginsF(10, 0, 10, 0);
        return st;
    });
    _clearDate->setVisible(dated);
}

QString GlobalSearchView::countText() const { return _countLabel ? _countLabel->text() : QString(); }

void GlobalSearchView::syncResults() {
    GlobalSearchController *c = searchController();
    QString state;
    // The order decides. The loading page comes up only when there is nothing to show, so a new
    // search over 20 earlier results leaves them in view. An error goes before results and hides
    // them even when some are left.
    if (c->isLoading() && c->results.isEmpty())
        state = QStringLiteral("loading");
    else if (c->hasError)
        state = QStringLiteral("error");
    else if (!c->results.isEmpty())
        state = QStringLiteral("results");
    else
        state = QStringLiteral("empty");
    _state = state;
    if (state == QStringLiteral("loading")) {
        _resultPages->setCurrentWidget(_loadingPage);
    } else if (state == QStringLiteral("error")) {
        _resultPages->setCurrentWidget(_errorPage);
    } else if (state == QStringLiteral("empty")) {
        // Three cases, the narrowest first: a typed keyword, then a tag or date filter without a
        // keyword, then an empty type. Each text names the control that could bring results back.
        const QString word = c->keyword();
        if (!word.isEmpty()) {
            _emptyTitle->setText(QStringLiteral("没有匹配结果"));
            _emptySubtitle->setText(QStringLiteral("换个关键词，或调整上方筛选条件"));
        } else if ((c->tag && !c->tag->isEmpty()) || c->dateFilter) {
            _emptyTitle->setText(QStringLiteral("当前筛选下没有内容"));
            _emptySubtitle->setText(QStringLiteral("清除筛选后可以查看全部结果"));
        } else {
            _emptyTitle->setText(QStringLiteral("暂无") + c->selectedType + QStringLiteral("内容"));
            _emptySubtitle->setText(QStringLiteral("输入关键词或切换类型继续查找"));
        }
        _resultPages->setCurrentWidget(_emptyPage);
    } else {
        _resultPages->setCurrentWidget(_scroll);
    }
    // The cards follow the results (and the keyword that found them, which they highlight);
    // a running search keeps them.
    const QString word = c->resultsKeyword();
    // The keyword is compared as well, because the same results found by another word need other
    // highlights.
    const bool same = _shown.size() == c->results.size() && _shownKeyword == word &&
                      std::equal(_shown.cbegin(), _shown.cend(), c->results.cbegin());
    // Unchanged results need no work, except when another page has taken the list's place while
    // cards are still there; those are then cleared by the steps below.
    if (same && !(state != QStringLiteral("results") && !_cards.isEmpty()))
        return;
    // Reached with unchanged results only while the error page covers existing cards. As long as a
    // new search runs they are kept, as its answer may bring them back.
    if (c->isLoading() && !c->results.isEmpty() && same)
        return;
    // New results of the query shown (a change elsewhere searched again) keep the scroll
    // position and the card the keyboard is on while its record is found, else the card in its
    // place; new results of another query start at the top.
    const bool again = !_cards.isEmpty() && _shownQuery == c->resultsQuery();
    // Only the focus on a card itself is remembered. With the keyboard on a card's menu or on one
    // of its tags, no card is given the focus afterwards.
    int focusedAt = -1;
    QWidget *focus = QApplication::focusWidget();
    for (int i = 0; again && focus && i < _cards.size(); ++i)
        if (_cards[i] == focus)
            focusedAt = i;
    // Copied before the cards are rebound, as afterwards the card in this place may hold another
    // result. Kind and uuid together name the record.
    const std::optional<std::pair<search::SearchResult::Kind, QString>> focused =
        focusedAt >= 0 ? std::optional(std::pair(_cards[focusedAt]->result()->kind(), _cards[focusedAt]->result()->uuid()))
                       : std::nullopt;
    // The cards shown take the new results in their order where they can (appendCards).
    _spare = _cards;
    // Must be empty before appendCards() runs, which takes the number of cards as the index of the
    // next result and starts its height count again at none.
    _cards.clear();
    _shown = c->results;
    _shownKeyword = word;
    _shownQuery = c->resultsQuery();
    // For the other pages nothing is to be listed: appendCards() then makes no card, and the old
    // ones stay in `_spare` and are removed below.
    if (state != QStringLiteral("results"))
        _shown.clear();
    // Comes before appendCards(), which counts down from the scroll position and would otherwise
    // fill the list as far as the old query was scrolled. The change can call appendCards() at
    // once through the scroll bar's signal, so `_cards`, `_spare` and `_shown` have to be set by
    // now.
    if (!again)
        _scroll->verticalScrollBar()->setValue(0);
    int focusAt = -1;
    if (focused) {
        // First the same place, held to the last result, then the record itself when it is found.
        // If card 4 had the keyboard, its record is gone and 3 results are left, this gives min(4,
        // 2) = 2; with no results it gives -1, and the field gets the keyboard.
        focusAt = std::min<int>(focusedAt, int(_shown.size()) - 1);
        for (int i = 0; i < _shown.size(); ++i)
            if (_shown[i]->kind() == focused->first && _shown[i]->uuid() == focused->second)
                focusAt = i;
    }
    appendCards();
    // The remembered record may now lie beyond the first batch, so cards are made until its own
    // exists.
    while (focusAt >= _cards.size() && _cards.size() < _shown.size())
        appendCards();
    // Old cards that no result took over. They are deleted later and not at once, because the
    // press that led here may have come from one of them, such as from a tag chip.
    for (GlobalSearchResultCard *card : std::as_const(_spare)) {
        _cardColumn->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    // Emptied so that a later call of appendCards(), from scrolling, does not rebind a card that
    // is about to be deleted.
    _spare.clear();
    placeNewCards();
    if (focused) {
        if (focusAt >= 0) {
            _cards[focusAt]->show();
            // Needed with reused cards too: the one that had the keyboard may now show another
            // record, while the remembered record moved to a different card.
            _cards[focusAt]->setFocus(Qt::OtherFocusReason);
        } else {
            _edit->setFocus(Qt::OtherFocusReason);
        }
    }
}

void GlobalSearchView::appendCards() {
    // The height is a running sum over the cards made, so it starts again with a new list.
    if (_cards.isEmpty())
        _cardsHeight = 0;
    // At least a batch, then as many as reach `cardsAhead` below the part of the list that shows.
    const QMargins margins = _cardColumn->contentsMargins();
    // The width a card will have between the column's margins, and at least 1 when the viewport is
    // narrower than they are or not laid out yet.
    const int width = std::max(1, _scroll->viewport()->width() - margins.left() - margins.right());
    // How far down the cards have to reach. With a top margin of 4, a scroll position of 1000 and
    // a viewport of 600 that is 1604 plus `cardsAhead`.
    const int wanted = margins.top() + _scroll->verticalScrollBar()->value() + _scroll->viewport()->height() + cardsAhead;
    for (int made = 0; _cards.size() < _shown.size() && (made < cardBatch || _cardsHeight < wanted); ++made) {
        // Card i shows result i, so the number of cards is the index of the next result.
        const search::SearchResultPtr &result = _shown.at(_cards.size());
        GlobalSearchResultCard *card = nullptr;
        // The card in this place before the results changed, when it can show this one.
        if (!_spare.isEmpty()) {
            // Spares are taken from the front, in the order they have in the column. Each is
            // either kept where it stands or replaced in the same place, so the column's order
            // stays that of `_cards`.
            GlobalSearchResultCard *spare = _spare.takeFirst();
            if (g_cardReuse && spare->bind(result)) {
                card = spare;
            } else {
                // Taken out of the column before the new card goes in, so that the insert position
                // below counts finished cards only, with the unused spares and the stretch behind
                // it.
                _cardColumn->removeWidget(spare);
                spare->hide();
                spare->deleteLater();
            }
        }
        if (!card) {
            card = new GlobalSearchResultCard(result, this);
            _cardColumn->insertWidget(int(_cards.size()), card);
        }
        _cards << card;
        // The card has not been laid out yet, so its height is worked out for the coming width and
        // not read from the widget. heightForWidth() answers -1 when the height does not depend on
        // the width, and the size hint is used then.
        const int height = card->heightForWidth(width);
        _cardsHeight += (height >= 0 ? height : card->sizeHint().height()) + _cardColumn->spacing();
    }
}

void GlobalSearchView::setCardReuseEnabled(bool enabled) { g_cardReuse = enabled; }

void GlobalSearchView::placeNewCards() {
    // A layout shows the widgets put in it a turn of the event loop later, and the list takes
    // their height later still: a repaint already asked for (the running search's spinner, the
    // field's text) came first and showed an empty list, the cards a frame after. They are shown
    // and placed now, in the frame that takes the old ones away.
    // A card showing another result is laid out again at once (a shown one is as it shows).
    for (GlobalSearchResultCard *card : std::as_const(_cards)) {
        if (card->isHidden())
            card->show();
        else if (QLayout *rows = card->layout())
            rows->activate();
    }
    // Sent and not posted, so it is handled before the call returns. On it the scroll area takes
    // its content's new size; only then does the column below place the cards within that size.
    // The order cannot be turned round.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(_scroll, &request);
    _cardColumn->activate();
}

QCoro::Task<> GlobalSearchView::openTagPicker() {
    QPointer<GlobalSearchView> self(this);
    GlobalSearchController *c = searchController();
    // The picker belongs to the controller and is used again, so its type and its selected tag are
    // set from the current filters each time before it refreshes.
    TagPopupController *picker = c->tagPopupController();
    picker->type = GlobalSearchController::mapType(c->selectedType);
    picker->setSelectTags(c->tag.value_or(QString()));
    co_await picker->refresh();
    // The menu hangs from the tag button, so it is opened only if the view is still there and the
    // button still on screen after the wait.
    if (!self || !self->_tagButton || !self->_tagButton->isVisible())
        co_return;
    QPointer<TagPopupController> guard(picker);
    std::function<QWidget *(QWidget *)> builder = [self, guard](QWidget *) -> QWidget * {
        auto *w = new TagPopupWidget(guard, [self] {
            if (self)
                self->onTagPickerChanged();
        }, true);
        // Remembered only while the view lives; the menu may ask for its content after the view
        // has gone.
        if (self)
            self->_tagPopup = w;
        return w;
    };
    ui::CustomDropMenuOptions options;
    options.alignment = ui::Alignment::bottomLeft;
    co_await ui::showCustomDropMenu(builder, self->_tagButton, 360, 320, options);
}

// The search filters by one tag. The first selected tag is written back to the picker, so that
// both show the same, and an empty selection removes the filter.
void GlobalSearchView::onTagPickerChanged() {
    GlobalSearchController *c = searchController();
    TagPopupController *picker = c->tagPopupController();
    const std::optional<QString> first =
        picker->selectTags.isEmpty() ? std::nullopt : std::optional<QString>(picker->selectTags.first());
    picker->setSelectTags(first.value_or(QString()));
    c->updateTagFilter(first);
}

QCoro::Task<> GlobalSearchView::pickDate() {
    QPointer<GlobalSearchView> self(this);
    GlobalSearchController *c = searchController();
    // The date is read in local time, since that is the day the user chose. Local midnight at
    // UTC+8 is 16:00 of the day before in UTC, and the picker would open one day too early.
    const QDate initial = c->dateFilter ? QDate(c->dateFilter->toLocal().year(), c->dateFilter->toLocal().month(), c->dateFilter->toLocal().day()) : QDate::currentDate();
    const std::optional<QDate> day = co_await showDesktopDayPicker(this, QDate(2000, 1, 1), QDate(2100, 1, 1), initial,
                                                                   QStringLiteral("GlobalSearchDayDialog"));
    // No day means that the picker was closed without a choice; the filter stays as it was and is
    // not cleared.
    if (!self || !day)
        co_return;
    self->searchController()->updateDateFilter(Moment::local(day->year(), day->month(), day->day()));
}

// ---- a result card

GlobalSearchResultCard::GlobalSearchResultCard(search::SearchResultPtr result, GlobalSearchView *view, QWidget *parent)
    : QWidget(parent), _result(std::move(result)), _view(view) {
    setObjectName(QStringLiteral("GlobalSearchResultCard"));
    setMinimumHeight(minHeight);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the card (then its menu and tags); Space or Enter opens the result as a click does.
    makeKeyboardTappable(this, [this] {
        if (_view)
            _view->chooseResult(_result);
    });
    const DesktopTheme &t = currentDesktopTheme();
    const search::SearchResult &r = *_result;
    // Holds what the build below branches on. bind() compares these parts to decide whether
    // another result fits the same widgets, so a new condition in this constructor needs a field
    // there too.
    _parts = partsOf(r, view);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 10, 10);
    column->setSpacing(8);

    // Header: pill, title, completion, menu.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // Each layout that holds a text bind() can change is kept in `_rows`, because bind() has to
    // drop their stored sizes. A new row in the card belongs in this list.
    _rows << column << header;
    const QColor typeColor = GlobalSearchView::typeColor(r.typeLabel());
    auto *pill = new TaskChip({.text = r.typeLabel(),
                               .colours = [typeColor](const DesktopTheme &) {
                                   return TaskChip::Colours{colorAtAlpha(typeColor, 0.12), colorAtAlpha(typeColor, 0.24),
                                                            typeColor};
                               },
                               .fontSize = 11,
                               .weight = 600,
                               .radius = 6,
                               .height = 20});
    pill->setObjectName(QStringLiteral("GlobalSearchTypePill"));
    header->addWidget(pill, 0, Qt::AlignVCenter);
    _title = searchViewText(r.title(), 14, 700, 0);
    _title->setObjectName(QStringLiteral("GlobalSearchResultTitle"));
    header->addWidget(_title, 1, Qt::AlignVCenter);
    if (_parts.completion) {
        const bool done = _parts.done;
        auto *status = new QHBoxLayout;
        _rows << status;
        status->setSpacing(4);
        // Unlike the title, this colour is fixed when the card is made. Colours like it are the
        // reason why a theme change marks the cards stale.
        const QColor colour = done ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::neutralFaintColor(t);
        status->addWidget(new LucideIcon(done ? QStringLiteral("circle-check") : QStringLiteral("circle"), 14, colour));
        _completion = new DesktopText(done ? QStringLiteral("已完成") : QStringLiteral("未完成"),
                                      [colour](const DesktopTheme &) {
                                          DesktopTextStyle s;
                                          s.size = 12;
                                          s.color = colour;
                                          return s;
                                      });
        status->addWidget(_completion, 0, Qt::AlignVCenter);
        header->addLayout(status);
    }
    // The button handlers below are kept by child widgets and reach the card through this pointer;
    // they read `_result` when pressed, so they follow a card that bind() has given another
    // result.
    QPointer<GlobalSearchResultCard> self(this);
    _menu = desktopIconButton(QStringLiteral("ellipsis"), QStringLiteral("更多"), [self] {
        if (!self || !self->_view)
            return;
        const QString kind = self->_result->kind() == search::SearchResult::Kind::note ? QStringLiteral("note") : QString();
        QList<DesktopPopupMenuEntry> entries{
            desktopPopupMenuItem(QStringLiteral("external-link"), QStringLiteral("打开详情"), QStringLiteral("open")),
            desktopPopupMenuItem(QStringLiteral("copy"), QStringLiteral("复制标题"), QStringLiteral("copy"))};
        if (!kind.isEmpty())
            entries << desktopPopupMenuItem(QStringLiteral("send"), QStringLiteral("发送到AI员工"),
                                            QStringLiteral("sendToEmployee"));
        const QPointF at = self->_menu->mapToGlobal(QPointF(self->_menu->width(), self->_menu->height()));
        QPointer<GlobalSearchView> view = self->_view;
        // The open menu keeps the result it was opened for. If the card is given another one
        // meanwhile, the chosen action still works on the record the user saw.
        search::SearchResultPtr result = self->_result;
        QWidget *anchor = self->_menu;
        fireAndForget([view, result, anchor, entries, at]() -> QCoro::Task<> {
            DesktopMenuPosition position = DesktopMenuPosition::at(anchor, at);
            // Starts the menu 180 left of the button's right edge, but not beyond the left side:
            // 500 becomes 320, and 150 becomes 0.
            position.left = std::max(0.0, position.left - 180);
            const QVariant chosen = co_await showDesktopMenu(anchor, entries, position);
            // An invalid value means that the menu was closed without a choice.
            if (view && chosen.isValid())
                view->handleMenuAction(chosen.toString(), result);
        });
    });
    _menu->setObjectName(QStringLiteral("GlobalSearchResultMenu"));
    header->addWidget(_menu, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Body: a mind-map preview, or the description.
    std::optional<QString> mindContent;
    std::optional<Moment> updated;
    if (auto *n = dynamic_cast<const search::NoteSearchResult *>(&r)) {
        // A note offers its preview as the map, a document its text content first and its preview
        // after that. Where these are absent, "{}" stands in. The values are read for other notes
        // and documents too, but used only for mind maps.
        mindContent = n->note().previewContent.value_or(QStringLiteral("{}"));
        updated = n->note().updateTime;
    } else if (auto *d = dynamic_cast<const search::DocSearchResult *>(&r)) {
        mindContent = d->docContent().textContent ? d->docContent().textContent
                                                  : d->docContent().previewContent.value_or(QStringLiteral("{}"));
        updated = d->docContent().updateTime;
    }
    if (_parts.mindMap) {
        // Content that is present but empty adds no preview, and the card then has just its header
        // and footer.
        if (mindContent && !mindContent->isEmpty()) {
            auto *mc = new MindMapCardController(mindContent, r.title(), updated);
            auto *card = new MindMapCard(mc, 160);
            // The card widget needs its controller when it is made, so the controller is given its
            // parent afterwards and is deleted with the card.
            mc->setParent(card);
            card->setFixedHeight(160);
            _mindMap = card;
            column->addWidget(card);
        }
    } else {
        // The keyword that found these results, not the one in the field, which may already be
        // ahead of them while the user types.
        const QString word = view && view->searchController() ? view->searchController()->resultsKeyword() : QString();
        const QString text = bodyOf(r);
        if (_parts.highlighted) {
            SearchTextHighlightWidget::Settings s;
            s.keyword = word;
            s.text = text;
            s.highlightColor = DesktopLayoutTokens::primarySoft(t, 0.28);
            s.textColor = DesktopLayoutTokens::neutralMutedColor(t);
            s.fontSize = 13;
            s.maxLines = 3;
            s.leadInLength = 50;
            _body = new SearchTextHighlightWidget(s);
        } else {
            _body = new DesktopText(text, [](const DesktopTheme &c) {
                DesktopTextStyle s;
                s.size = 13;
                s.height = 1.5;
                s.color = DesktopLayoutTokens::neutralMutedColor(c);
                return s;
            }, 3);
        }
        _body->setObjectName(QStringLiteral("GlobalSearchResultBody"));
        column->addWidget(_body);
    }

    // Footer: tags and the creation time.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    _rows << footer;
    auto *tagBox = new QWidget;
    auto *tagRow = new QHBoxLayout(tagBox);
    tagRow->setContentsMargins(0, 0, 0, 0);
    tagRow->setSpacing(6);
    const std::optional<QString> &filter = _parts.tagFilter;
    for (const QString &tag : std::as_const(_parts.tags)) {
        // The chip of the active filter is tinted, and pressing it passes no tag, which removes
        // the filter. A press on another chip makes that tag the filter in place of the current
        // one.
        const bool selected = filter && *filter == tag;
        DesktopButton::Settings s;
        s.label = tag;
        s.style = [selected](const DesktopTheme &th) {
            DesktopButtonStyle st = searchChipStyle(th, DesktopLayoutTokens::primaryStrongColor(th), selected, 22, 0);
            st.padding = QMarginsF(8, 0, 8, 0);
            st.textStyle.size = 11;
            return st;
        };
        s.onPressed = [self, tag, selected] {
            if (self && self->_view)
                self->_view->searchController()->updateTagFilter(selected ? std::nullopt : std::optional<QString>(tag));
        };
        auto *chip = new DesktopButton(s);
        chip->setProperty("selected", selected);
        _tagChips << chip;
        tagRow->addWidget(chip);
    }
    tagRow->addStretch(1);
    footer->addWidget(makeSidewaysStrip(tagBox, 24), 1);
    footer->addWidget(new LucideIcon(QStringLiteral("clock"), 12, DesktopLayoutTokens::neutralFaintColor(t)), 0,
                      Qt::AlignVCenter);
    _date = searchViewText(GlobalSearchView::formatResultDate(r.createTime()), 12, 400, 2);
    _date->setObjectName(QStringLiteral("GlobalSearchResultDate"));
    footer->addWidget(_date, 0, Qt::AlignVCenter);
    column->addLayout(footer);
    // Has to come last, as findChildren() reaches only the texts that exist by now. The cards of
    // one view share its pool of text layouts.
    if (view)
        for (DesktopText *text : findChildren<DesktopText *>())
            text->setLayoutPool(view->textLayouts());
}

GlobalSearchResultCard::Parts GlobalSearchResultCard::partsOf(const search::SearchResult &r, const GlobalSearchView *view) {
    Parts parts;
    parts.typeLabel = r.typeLabel();
    parts.completion = r.kind() == search::SearchResult::Kind::task || r.kind() == search::SearchResult::Kind::taskNode;
    // Completion is asked only of tasks and task items; for notes and documents `done` stays
    // false, so it never keeps two of them apart in bind().
    parts.done = parts.completion && r.isCompleted();
    QString type;
    if (auto *n = dynamic_cast<const search::NoteSearchResult *>(&r))
        type = n->note().noteType.value_or(QString());
    else if (auto *d = dynamic_cast<const search::DocSearchResult *>(&r))
        type = d->docContent().docNodeType.value_or(QString());
    // The comparison is exact and minds case: "mindmap" and "mind" get the map preview, while
    // "MindMap" is shown with a text body.
    parts.mindMap = type == QStringLiteral("mindmap") || type == QStringLiteral("mind");
    const GlobalSearchController *c = view ? view->searchController() : nullptr;
    parts.highlighted = c && !c->resultsKeyword().isEmpty();
    parts.tags = GlobalSearchView::extractTags(r);
    // Only a filter among the tags changes how they show.
    if (c && c->tag && parts.tags.contains(*c->tag))
        parts.tagFilter = c->tag;
    return parts;
}

// Shared by the constructor and bind(), so that a new card and a reused one show the same words
// for a result without a description.
QString GlobalSearchResultCard::bodyOf(const search::SearchResult &r) {
    return r.description().isEmpty() ? QStringLiteral("暂无描述") : r.description();
}

// Puts another result into the widgets already built. False means that a new card is needed, and
// nothing has been changed by then, since each test comes before the first assignment.
bool GlobalSearchResultCard::bind(search::SearchResultPtr result) {
    if (_stale || !result || !_view)
        return false;
    const Parts parts = partsOf(*result, _view);
    // Mind maps are refused on either side, because their preview is made once in the constructor.
    // For the rest the parts must match: a completed task can take the card of another completed
    // task with the same tags, but not that of an open one.
    if (parts.mindMap || _parts.mindMap || parts != _parts)
        return false;
    _result = std::move(result);
    const search::SearchResult &r = *_result;
    _title->setText(r.title());
    // Which of the two body widgets the card has was settled by `highlighted`, and equal parts
    // mean that it still fits; only its text and keyword change.
    if (auto *highlight = qobject_cast<SearchTextHighlightWidget *>(_body))
        highlight->setTextAndKeyword(bodyOf(r), _view->searchController()->resultsKeyword());
    else if (_body)
        _body->setText(bodyOf(r));
    _date->setText(GlobalSearchView::formatResultDate(r.createTime()));
    // The rows' kept sizes are of the last result's texts.
    for (QBoxLayout *row : std::as_const(_rows))
        row->invalidate();
    // Tells the list's column that this card's height may differ now, as the new texts can take
    // more or fewer lines.
    updateGeometry();
    return true;
}

QString GlobalSearchResultCard::bodyText() const { return _body ? _body->text() : QString(); }
QString GlobalSearchResultCard::dateText() const { return _date ? _date->text() : QString(); }
QString GlobalSearchResultCard::completionText() const { return _completion ? _completion->text() : QString(); }

void GlobalSearchResultCard::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colours are read at each paint, so the card's box follows a theme change at once, unlike
    // the colours stored in its children.
    paintOutlinedBox(p, rect(), 8,
                     _hovered ? DesktopLayoutTokens::neutralSurfaceHoverColor(t) : DesktopLayoutTokens::neutralSurfaceColor(t),
                     DesktopLayoutTokens::neutralLineColor(t, _hovered ? 0.16 : 0.10));
}

void GlobalSearchResultCard::keyPressEvent(QKeyEvent *e) {
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // A key that moveKeyboard() does not use goes on to QWidget, which leaves it to the parent
    // widgets.
    if (plain && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && _view &&
        _view->moveKeyboard(this, e->key() == Qt::Key_Down ? 1 : -1)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void GlobalSearchResultCard::enterEvent(QEnterEvent *e) {
    _hovered = true;
    update();
    QWidget::enterEvent(e);
}

void GlobalSearchResultCard::leaveEvent(QEvent *e) {
    _hovered = false;
    update();
    QWidget::leaveEvent(e);
}

void GlobalSearchResultCard::mouseReleaseEvent(QMouseEvent *e) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position is tested: dragging off the card before letting go opens nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _view)
        _view->chooseResult(_result);
    QWidget::mouseReleaseEvent(e);
}

} // namespace zorv
