/*
 * Shows a TagPopupController as a popup and turns clicks and keys into changes of the choice. The
 * constructor makes the lasting parts, the search field, close button and scroll area; build()
 * remakes the add row and the tag list from the controller's state. A click on a tag waits for the
 * controller's store lookup, and `_onChanged` runs after the choice has changed. showTagPopup()
 * puts the view in a panel tied to an anchor widget. Popup, controller and anchor can go away
 * separately, so the callbacks hold each by QPointer.
 */
#include "parts/tags/tag_popup_widget.h"
#include "moc_tag_popup_widget.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "parts/tags/tag_popup_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A row that paints a rounded tint and runs its callback on a left click.
class TagPopupTapRow : public QWidget {
public:
    // `tint` is called at each paint, so a repaint is enough to pick up a new theme. It must be
    // set, while an empty `onTap` is tolerated.
    TagPopupTapRow(std::function<QColor()> tint, std::function<void()> onTap)
        : _tint(std::move(tint)), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus); // Tab reaches the rows; Enter or Space taps one
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const QColor c = _tint();
        if (c.alpha() == 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    void keyPressEvent(QKeyEvent *e) override {
        const int k = e->key();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && _onTap) {
            e->accept();
            _onTap();
            return;
        }
        // Other keys go to the base class, so that Tab, Escape and the like keep their usual
        // handling.
        QWidget::keyPressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Acts on release inside the row, so dragging off the row before letting go cancels the
        // click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<QColor()> _tint;
    std::function<void()> _onTap;
};

DesktopTextStyle tagPopupTextStyle(QColor color, int weight) {
    DesktopTextStyle s;
    s.size = 13;
    s.weight = weight;
    s.color = color;
    return s;
}

} // namespace

TagPopupWidget::TagPopupWidget(TagPopupController *controller, std::function<void()> onChanged, bool singleSelect,
                               QWidget *parent)
    : ui::MvcView(controller, parent), _onChanged(std::move(onChanged)), _singleSelect(singleSelect) {
    setObjectName(QStringLiteral("TagPopupWidget"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 12, 12, 12);
    _column->setSpacing(8);

    auto *top = new QWidget(this);
    top->setFixedHeight(30);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(8);
    QPointer<TagPopupController> c(controller);
    QPointer<TagPopupWidget> self(this);
    DesktopSidebarSearchField::Settings field;
    // The field edits the controller's own text object, so typed text belongs to the controller
    // and not to this view.
    field.controller = controller->inputController();
    field.hint = QStringLiteral("搜索标签...");
    field.autofocus = true;
    field.onChanged = [c](const QString &text) {
        if (c)
            c->searchTag(text);
    };
    // Enter in the field does the same as a tap on the add row.
    field.onSubmitted = [self](const QString &) {
        if (self)
            self->runAdd();
    };
    field.onClear = [c] {
        if (c)
            c->clearInputTag();
    };
    _search = new DesktopSidebarSearchField(field, top);
    topRow->addWidget(_search, 1);
    DesktopButton::Settings close;
    close.icon = QStringLiteral("x");
    close.iconSize = 18;
    close.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    close.onPressed = [self] {
        if (self)
            ui::hideDropMenu(self);
    };
    _close = new DesktopButton(close, top);
    topRow->addWidget(_close);
    _column->addWidget(top);

    _scroll = new QScrollArea(this);
    makeTransparentScrollArea(_scroll); // no style sheet: the rows follow a theme change
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _column->addWidget(_scroll, 1);
}

// The cast holds because the constructor accepts no other controller type.
TagPopupController *TagPopupWidget::tagController() const { return static_cast<TagPopupController *>(controller()); }

QList<QWidget *> TagPopupWidget::tagRows() const {
    QList<QWidget *> out;
    if (!_list)
        return out;
    // Rows are recognised by the property build() sets on them. Looking at direct children keeps
    // the labels and icons inside the rows out.
    for (QWidget *w : _list->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->property("tagName").isValid())
            out.append(w);
    return out;
}

void TagPopupWidget::runAdd() {
    TagPopupController *c = tagController();
    if (!c)
        return;
    // An empty submit changes nothing: no cleared selection, no save of unchanged tags.
    if (c->inputController()->text().trimmed().isEmpty()) {
        c->clearInputTag();
        return;
    }
    // addTag() appends to the choice, so the earlier one has to be emptied first in a
    // single-choice picker.
    if (_singleSelect)
        c->selectTags.clear();
    c->addTag();
    // Runs as soon as the choice has changed, without waiting for the new tags to be registered in
    // the store.
    if (_onChanged)
        _onChanged();
}

void TagPopupWidget::runToggle(const QString &tag) {
    if (tagController())
        fireAndForget(runToggleChecked(QPointer<TagPopupWidget>(this), tag));
}

// Static with a QPointer, as the popup can close during the lookup. `self` must be alive at the
// call, because it is used before the first wait.
QCoro::Task<> TagPopupWidget::runToggleChecked(QPointer<TagPopupWidget> self, QString tag) {
    QPointer<TagPopupController> c(self->tagController());
    const TagPopupController::Toggle done = co_await c->toggleLiveTag(tag, self->_singleSelect);
    if (!self || !c)
        co_return;
    // Deleted on another device since the rows were read: nothing is written.
    if (done == TagPopupController::Toggle::deleted)
        showShellToast(self, TagPopupController::deletedTagsNotice({tag.trimmed()}));
    // After an ignored click or a deleted tag the choice was not changed by it, so the callback
    // stays out.
    if (done == TagPopupController::Toggle::changed && self->_onChanged)
        self->_onChanged();
}

void TagPopupWidget::build() {
    TagPopupController *c = tagController();
    if (!c)
        return;
    QPointer<TagPopupWidget> self(this);
    const QString typed = c->inputController()->text().trimmed();
    // Remade at each build because its label contains the typed text. deleteLater() is needed
    // since a tap on this very row can lead here.
    if (_addRow) {
        _column->removeWidget(_addRow);
        _addRow->deleteLater();
        _addRow = nullptr;
    }
    if (!typed.isEmpty()) {
        auto *row = new TagPopupTapRow([] { return DesktopLayoutTokens::primarySoft(currentDesktopTheme()); },
                                       [self] {
                                           if (self)
                                               self->runAdd();
                                       });
        row->setObjectName(QStringLiteral("TagPopupAddRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(10, 6, 10, 6);
        auto *label = new DesktopText(QStringLiteral("添加标签：") + typed, [](const DesktopTheme &t) {
            return tagPopupTextStyle(DesktopLayoutTokens::primaryStrongColor(t), 700);
        });
        h->addWidget(label);
        _addRow = row;
        // Index 1 lies between the top row at 0 and the scroll area. The old add row must have
        // left the layout first for that to hold.
        _column->insertWidget(1, row);
    }

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("TagPopupList"));
    auto *v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    for (const QString &tag : c->filteredTags) {
        const bool selected = c->isSelected(tag);
        // The row captures its selected state by value, so a changed choice shows after the next
        // build, not through a repaint.
        auto *row = new TagPopupTapRow(
            [selected] {
                return selected ? DesktopLayoutTokens::primarySoft(currentDesktopTheme()) : QColor(Qt::transparent);
            },
            [self, tag] {
                if (self)
                    self->runToggle(tag);
            });
        row->setProperty("tagName", tag);
        row->setProperty("tagSelected", selected);
        row->setFixedHeight(34);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(10, 0, 10, 0);
        h->setSpacing(8);
        auto *name = new DesktopText(tag, [selected](const DesktopTheme &t) {
            return selected ? tagPopupTextStyle(DesktopLayoutTokens::primaryStrongColor(t), 700)
                            : tagPopupTextStyle(DesktopLayoutTokens::neutralTextColor(t), 500);
        });
        h->addWidget(name, 1, Qt::AlignVCenter);
        if (selected) {
            auto *check = new LucideIcon(QStringLiteral("check"), 18);
            check->setColorBuilder([] { return DesktopLayoutTokens::primaryStrongColor(currentDesktopTheme()); });
            h->addWidget(check, 0, Qt::AlignVCenter);
        }
        v->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay together at the top.
    v->addStretch(1);
    // The old list is taken out first because setWidget() would delete it at once, perhaps while
    // one of its rows is still handling the click that led here.
    QWidget *old = _scroll->takeWidget();
    _scroll->setWidget(list);
    // Has to follow setWidget(), which turns the background fill on; the popup's own background
    // would be covered otherwise.
    list->setAutoFillBackground(false);
    _list = list;
    if (old)
        old->deleteLater();
}

void TagPopupWidget::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t), 1));
    p.setBrush(DesktopLayoutTokens::neutralBackgroundColor(t));
    // The half-pixel inset puts the centre of the 1-pixel line inside the widget: at a width of
    // 100 it runs from 0.5 to 99.5 and is not cut off at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void showTagPopup(QWidget *anchor, TagPopupController *controller, std::function<void()> onChanged, bool singleSelect,
                  double width, double height) {
    if (!anchor || !controller)
        return;
    QPointer<TagPopupController> c(controller);
    QPointer<QWidget> anchorGuard(anchor);
    // The builder gets copies and guarded pointers, as it may run after this function has
    // returned. If the controller is gone by then, an empty widget stands in, since the menu
    // expects one.
    auto builder = [c, onChanged, singleSelect, width, height, anchorGuard](QWidget *popupContext) -> QWidget * {
        if (!c)
            return new QWidget;
        // The picker belongs to its anchor: it closes when the anchor goes.
        QPointer<QWidget> popup(popupContext);
        // Using `popupContext` as the receiver drops the connection when the popup closes first,
        // so reopening on one anchor does not pile up handlers.
        if (anchorGuard)
            QObject::connect(anchorGuard, &QObject::destroyed, popupContext, [popup] {
                if (popup)
                    ui::hideDropMenu(popup);
            });
        auto *view = new TagPopupWidget(c, onChanged, singleSelect);
        auto *panel = new DesktopPopupPanel(view, width, height);
        panel->setObjectName(QStringLiteral("TagPopupPanel"));
        return panel;
    };
    ui::CustomDropMenuOptions o;
    o.alignment = ui::Alignment::bottomLeft;
    o.modal = false;
    fireAndForget(ui::showCustomDropMenu(builder, anchor, height, width, o));
}

} // namespace zorv
