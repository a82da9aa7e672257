/*
 * Draws the configuration page as four cards in one or two columns, with inline fields that save
 * through the controller, and the dialog that binds the employee to a device. build() normally
 * deletes the page and makes it anew from the controller's record, carrying over unfinished typing
 * and the scroll place. While a field of the same employee is being edited it updates the existing
 * widgets instead, so the editor is not torn down. The dialog loads its devices through the same
 * controller, offers those other than the bound one, and closes as soon as a binding is started.
 */
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_view.h"
#include "moc_employee_config_view.cpp"

#include "core/space/space_util.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_controller.h"
#include "features/ai/ui/model_selector/model_selector_view.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// The colour is passed as a function of the theme and not as a fixed value, so the style can be
// worked out for whichever theme the text is given.
DesktopText *configTabText(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> color,
                           int lines = 1, bool italic = false) {
    auto *t = new DesktopText(text, [size, weight, color](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = color(c);
        return s;
    }, lines);
    if (italic) {
        QFont f = t->font();
        f.setItalic(true);
        t->setFont(f);
    }
    // With the width hint ignored, a long text cannot force its card wider; it takes the space the
    // layout leaves.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return t;
}

QColor configMuted(const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); }

DesktopButton *configSecondaryButton(const QString &label, std::function<void()> onPressed) {
    return new DesktopButton({.label = label,
                              .style = [](const DesktopTheme &t) { return EmployeeDetailStyle::secondaryButtonStyle(t); },
                              .onPressed = std::move(onPressed)});
}

} // namespace

// ---- cards

EmployeeConfigCards::EmployeeConfigCards(QList<QWidget *> cards, QWidget *parent) : QWidget(parent), _cards(std::move(cards)) {
    setObjectName(QStringLiteral("employeeConfigCards"));
    for (QWidget *c : _cards)
        c->setParent(this);
    arrange(width());
}

// Runs on every resize but does its work only when the width crosses twoColumnWidth. _arranged
// marks the first call, when _two does not describe a real layout yet.
void EmployeeConfigCards::arrange(int w) {
    const bool two = w >= twoColumnWidth;
    if (_arranged && two == _two)
        return;
    _arranged = true;
    _two = two;
    // A widget accepts a new layout only after its old one is gone. Deleting a layout, with the
    // columns nested in it, leaves the cards alive, as they belong to this widget.
    delete layout();
    if (two) {
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        // Column 0 takes cards 0 and 1, column 1 takes cards 2 and 3, so this branch needs at
        // least four cards. The single column shows them in list order.
        for (int col = 0; col < 2; ++col) {
            auto *v = new QVBoxLayout;
            v->setSpacing(12);
            v->addWidget(_cards[col * 2]);
            v->addWidget(_cards[col * 2 + 1]);
            v->addStretch(1);
            h->addLayout(v, 1);
        }
    } else {
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        for (QWidget *c : _cards)
            v->addWidget(c);
        v->addStretch(1);
    }
}

// Swaps one card without touching the others, so an editor open in another card keeps its focus
// and text. On a bad index or a null card nothing changes and the new card is not taken over. The
// old card is deleted, so pointers to widgets inside it must be renewed by the caller.
void EmployeeConfigCards::replaceCard(int index, QWidget *card) {
    if (index < 0 || index >= _cards.size() || !card)
        return;
    QWidget *old = _cards[index];
    card->setParent(this);
    _cards[index] = card;
    if (QLayout *l = layout())
        delete l->replaceWidget(old, card);
    // Giving a widget a parent leaves it hidden, and the page around it is already on screen.
    card->show();
    delete old;
}

void EmployeeConfigCards::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange(width());
}

// ---- view

EmployeeConfigView::EmployeeConfigView(EmployeeConfigController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    // Only the empty outer layout is made here; build() adds the content to it and relies on its
    // being there.
    setObjectName(QStringLiteral("employeeConfigView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

// The constructor takes only this controller type, which is what the unchecked cast rests on.
EmployeeConfigController *EmployeeConfigView::configController() const {
    return static_cast<EmployeeConfigController *>(controller());
}

// Visibility is asked relative to this view, so the texts are found even while the view itself is
// not on screen; those hidden inside it are left out.
QString EmployeeConfigView::shownText() const {
    QStringList out;
    for (DesktopText *t : findChildren<DesktopText *>())
        if (t->isVisibleTo(this))
            out << t->text();
    return out.join(u'\n');
}

// Has to run before the field is deleted, since text and caret live in its editor. A null field or
// one not being edited gives a result with editing false, on which restoreInlineTyping does
// nothing. The field is not meant to be used further: its editor no longer reports to it.
KeptInlineTyping keepInlineTyping(InlineEditField *field) {
    KeptInlineTyping kept;
    if (!field || !field->isEditing())
        return kept;
    kept.editing = true;
    kept.text = field->editText();
    QWidget *input = field->lineEdit() ? static_cast<QWidget *>(field->lineEdit()) : field->textEdit();
    if (field->lineEdit())
        kept.caret = field->lineEdit()->cursorPosition();
    else if (field->textEdit())
        kept.caret = field->textEdit()->textCursor().position();
    // Its going away is no focus loss that saves.
    if (input)
        input->removeEventFilter(field);
    return kept;
}

// The order matters: the editor is opened first, then filled, and the caret is set last because
// replacing the text moves it.
void restoreInlineTyping(InlineEditField *field, const KeptInlineTyping &kept) {
    if (!field || !kept.editing)
        return;
    field->startEditing();
    field->setEditText(kept.text);
    if (QLineEdit *line = field->lineEdit()) {
        line->setCursorPosition(kept.caret);
    } else if (QPlainTextEdit *multi = field->textEdit()) {
        QTextCursor cursor = multi->textCursor();
        // QTextCursor does not accept a position past the end, so a kept 40 in a text of 25
        // characters becomes 25.
        cursor.setPosition(std::clamp(kept.caret, 0, int(multi->toPlainText().size())));
        multi->setTextCursor(cursor);
    }
}

// Returns true when the page was brought up to date in place and build() must not go on. That
// needs a complete page, the same employee as the one shown and at least one field in editing; in
// other cases it returns false and changes nothing.
bool EmployeeConfigView::followRecordAroundTyping() {
    EmployeeConfigController *c = configController();
    const auto typing = [](InlineEditField *f) { return f && f->isEditing(); };
    if (!c || !c->employee || !_cards || !_name || !_description || !_prompt || c->employee->uuid != _shownEmployee ||
        !(typing(_name) || typing(_description) || typing(_prompt)))
        return false;
    const pilot::AiEmployeeEntity &e = *c->employee;
    // A field being typed in takes the new value as the one its save compares with, and keeps its text.
    _name->setValue(e.name);
    _description->setValue(e.description.value_or(QString()));
    _prompt->setValue(e.systemPrompt.value_or(QString()));
    if (_status)
        _status->setText(c->isEmployeeOnline() ? QStringLiteral("在线") : QStringLiteral("离线"));
    // The numbers are places in the list build() passes to EmployeeConfigCards: model card third,
    // device card fourth. They must change together with that list. The first two cards hold the
    // editors and are left alone.
    _cards->replaceCard(2, buildModelCard(e));
    _cards->replaceCard(3, buildDeviceCard(e));
    return true;
}

// Each card gets a new selector view, but the selector controller behind it is the one the tab's
// controller keeps, so replacing the card does not start a new selector.
QWidget *EmployeeConfigView::buildModelCard(const pilot::AiEmployeeEntity &e) {
    EmployeeConfigController *c = configController();
    auto *model = new QWidget;
    auto *mv = new QVBoxLayout(model);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(10);
    mv->addWidget(EmployeeDetailStyle::mutedText(QStringLiteral("以下配置作为新会话的默认推荐值")));
    mv->addWidget(EmployeeDetailStyle::fieldPair(
        EmployeeDetailStyle::fieldRow(QStringLiteral("默认模型"), {.value = c->defaultModelLabel()}),
        EmployeeDetailStyle::fieldRow(QStringLiteral("温度"), {.value = EmployeeConfigController::temperatureLabel(e)})));
    mv->addWidget(EmployeeDetailStyle::fieldRow(QStringLiteral("上下文策略"),
                                                {.description = QStringLiteral("优先读取当前会话、项目上下文与员工技能配置。")}));
    mv->addWidget(new ModelSelectorView(c->modelSelectorController()));
    return EmployeeDetailStyle::card(model, QStringLiteral("brain"), QStringLiteral("模型配置"));
}

QWidget *EmployeeConfigView::buildDeviceCard(const pilot::AiEmployeeEntity &e) {
    return EmployeeDetailStyle::card(buildDeviceBindSection(e), QStringLiteral("monitor"), QStringLiteral("设备绑定"));
}

// The order is fixed: try the update in place, save typing and scroll place, delete the old page,
// make the new one, then restore. Saving has to come before the delete because it reads from the
// old widgets.
void EmployeeConfigView::build() {
    EmployeeConfigController *c = configController();
    if (!c)
        return;
    if (followRecordAroundTyping())
        return;
    const KeptInlineTyping keptName = keepInlineTyping(_name);
    const KeptInlineTyping keptDescription = keepInlineTyping(_description);
    const KeptInlineTyping keptPrompt = keepInlineTyping(_prompt);
    // The rebuilt page stays where it was scrolled to (the field being typed in with it).
    if (_scroll && !_keptScroll && _scroll->verticalScrollBar()->value() > 0)
        _keptScroll = _scroll->verticalScrollBar()->value();
    // Takes the fields, cards and buttons of the old page with it, so the members cleared below
    // would otherwise point at deleted widgets. Cleared, they also make followRecordAroundTyping
    // return false until a full page exists again.
    delete _content.data();
    _name = _description = _prompt = nullptr;
    _status = nullptr;
    _shownEmployee.clear();
    _bind = nullptr;
    _cards = nullptr;
    _scroll = nullptr;
    // The placeholder has no fields, so typing kept above ends here.
    if (!c->employee) {
        auto *t = configTabText(QStringLiteral("请先选择一个员工"), 13, 400, configMuted);
        t->setAlignment(Qt::AlignCenter);
        auto *holder = new QWidget;
        auto *hv = new QVBoxLayout(holder);
        hv->addStretch(1);
        hv->addWidget(t);
        hv->addStretch(1);
        _content = holder;
        layout()->addWidget(holder);
        return;
    }
    const pilot::AiEmployeeEntity &e = *c->employee;
    // Basic information.
    _name = employeeNameField(c, e.name, 13, 700);
    auto *basic = new QWidget;
    auto *bv = new QVBoxLayout(basic);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(10);
    QWidget *statusRow =
        EmployeeDetailStyle::fieldRow(QStringLiteral("状态"), {.value = c->isEmployeeOnline() ? QStringLiteral("在线") : QStringLiteral("离线")});
    // Looked up by object name inside the row, so that the online state can later be changed
    // without rebuilding the card.
    _status = statusRow->findChild<DesktopText *>(QStringLiteral("fieldRowValue"));
    bv->addWidget(EmployeeDetailStyle::fieldPair(EmployeeDetailStyle::fieldRow(QStringLiteral("名称"), {.child = _name}), statusRow));
    _description = employeeDescriptionField(c, e.description, 1.5);
    bv->addWidget(EmployeeDetailStyle::fieldRow(QStringLiteral("描述"), {.child = _description}));
    QWidget *basicCard = EmployeeDetailStyle::card(basic, QStringLiteral("user-round"), QStringLiteral("基础信息"));

    // System prompt.
    _prompt = employeePromptField(c, e.systemPrompt);
    QWidget *promptCard = EmployeeDetailStyle::card(EmployeeDetailStyle::promptBox(_prompt, 118), QStringLiteral("file-text"),
                                                    QStringLiteral("系统提示词"));

    QWidget *modelCard = buildModelCard(e);
    QWidget *deviceCard = buildDeviceCard(e);

    _scroll = EmployeeDetailStyle::scrollView();
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pv = new QVBoxLayout(page);
    pv->setContentsMargins(16, 16, 16, 16);
    _cards = new EmployeeConfigCards({basicCard, promptCard, modelCard, deviceCard});
    pv->addWidget(_cards);
    pv->addStretch(1);
    _scroll->setWidget(page);
    // The scroll area owns the whole page, so deleting _content at the next build removes
    // everything made here.
    _content = _scroll;
    layout()->addWidget(_scroll);
    _shownEmployee = e.uuid;
    // Editors are reopened before the scroll place is restored, so the layout pass in keepScroll()
    // already counts them.
    restoreInlineTyping(_name, keptName);
    restoreInlineTyping(_description, keptDescription);
    restoreInlineTyping(_prompt, keptPrompt);
    keepScroll();
}

// Brings the new page back to _keptScroll, which can take several layout steps. With 320 kept and
// a maximum growing from 0 to 150 to 600, the bar is put at 0, 150 and then 320. The connections
// end with the bar, which is deleted with its page, so they do not pile up over rebuilds.
void EmployeeConfigView::keepScroll() {
    if (!_keptScroll || !_scroll)
        return;
    QScrollBar *bar = _scroll->verticalScrollBar();
    QPointer<EmployeeConfigView> self(this);
    // Each step of the layout widens the range up to the kept place.
    connect(bar, &QScrollBar::rangeChanged, this, [self, bar](int, int maximum) {
        if (self && self->_keptScroll)
            bar->setValue(std::min(*self->_keptScroll, maximum));
    });
    // A scroll of the user's, or to a control the keyboard reached, ends the keeping.
    connect(bar, &QScrollBar::actionTriggered, this, [self] {
        if (self)
            self->_keptScroll.reset();
    });
    // A value other than the kept one counts as a move away only when the kept place is within
    // reach. At maximum 150 a value of 150 does not end the keeping of 320; at maximum 600 a value
    // of 200 does.
    connect(bar, &QScrollBar::valueChanged, this, [self, bar](int value) {
        if (self && self->_keptScroll && value != *self->_keptScroll && bar->maximum() >= *self->_keptScroll)
            self->_keptScroll.reset();
    });
    // Laid out now, so that the first frame shows the page where it was.
    _scroll->show();
    layout()->activate();
    // A page that has become shorter is shown at its end; the kept place stays set and is used if
    // the range grows again.
    bar->setValue(std::min(*_keptScroll, bar->maximum()));
}

// A missing device id and an empty one both count as not bound. Each call makes a new button and
// points _bind at it, so replacing the device card renews that pointer too.
QWidget *EmployeeConfigView::buildDeviceBindSection(const pilot::AiEmployeeEntity &e) {
    EmployeeConfigController *c = configController();
    QPointer<EmployeeConfigView> self(this);
    auto open = [self] {
        if (self)
            self->showBindDeviceDialog();
    };
    const bool bound = e.currentDeviceId && !e.currentDeviceId->isEmpty();
    if (bound) {
        const QString thisDevice = SpaceUtil::getCurrentSpaceId();
        // Before the controller has a device list this is the shortened id. It is empty only for a
        // listed device without any details, and then a fixed text is shown.
        const QString subtitle = c->getDeviceSubtitle(*e.currentDeviceId);
        _bind = configSecondaryButton(QStringLiteral("更换设备"), open);
        _bind->setObjectName(QStringLiteral("employeeBindDevice"));
        return EmployeeDetailStyle::listRow(*e.currentDeviceId == thisDevice ? QStringLiteral("本机设备") : QStringLiteral("远程设备"),
                                            QStringLiteral("monitor"), subtitle.isEmpty() ? QStringLiteral("已绑定设备") : subtitle,
                                            {.trailing = {_bind}});
    }
    _bind = configSecondaryButton(QStringLiteral("绑定设备"), open);
    _bind->setObjectName(QStringLiteral("employeeBindDevice"));
    return EmployeeDetailStyle::listRow(QStringLiteral("未绑定设备"), QStringLiteral("monitor"), QStringLiteral("本机直接使用"),
                                        {.iconColor = DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()), .trailing = {_bind}});
}

// The dialog needs a record to start from, so nothing opens on the placeholder page.
void EmployeeConfigView::showBindDeviceDialog() {
    EmployeeConfigController *c = configController();
    if (c && c->employee)
        showEmployeeBindDeviceDialog(this, c, *c->employee);
}

namespace {

// Makes the save callback for one field. The save runs in the background, and its result comes
// back through the controller's toast and redraw. The field text must be one that saveField knows,
// otherwise nothing is written. A callback that outlives the controller does nothing.
std::function<void(const QString &)> employeeFieldSaver(EmployeeConfigController *controller, const QString &field) {
    QPointer<EmployeeConfigController> guard(controller);
    return [guard, field](const QString &value) {
        if (guard)
            fireAndForget(guard->saveField(field, value));
    };
}

} // namespace

// Size and weight come from the caller so that the same field can be used in other places; they
// are captured by value because the style function runs after this call has returned.
InlineEditField *employeeNameField(EmployeeConfigController *controller, const QString &name, double size, int weight) {
    auto *field = new InlineEditField({.label = QStringLiteral("名称"),
                                       .value = name,
                                       .textStyle = [size, weight](const DesktopTheme &t) {
                                           DesktopTextStyle s;
                                           s.size = size;
                                           s.weight = weight;
                                           s.color = DesktopLayoutTokens::neutralTextColor(t);
                                           return s;
                                       },
                                       .maxLines = 1,
                                       .onSave = employeeFieldSaver(controller, QStringLiteral("name")),
                                       .onEditEnd = [] {}});
    field->setObjectName(QStringLiteral("employeeNameField"));
    return field;
}

// A missing description is passed as empty text, the counterpart of saveField storing an emptied
// one as no value.
InlineEditField *employeeDescriptionField(EmployeeConfigController *controller, const std::optional<QString> &description,
                                          std::optional<double> lineHeight) {
    auto *field = new InlineEditField({.label = QStringLiteral("描述"),
                                       .value = description.value_or(QString()),
                                       .textStyle = [lineHeight](const DesktopTheme &t) {
                                           DesktopTextStyle s;
                                           s.size = 12;
                                           s.height = lineHeight;
                                           s.color = DesktopLayoutTokens::neutralMutedColor(t);
                                           return s;
                                       },
                                       .placeholder = QStringLiteral("点击添加描述"),
                                       .maxLines = 1,
                                       .onSave = employeeFieldSaver(controller, QStringLiteral("description")),
                                       .onEditEnd = [] {}});
    field->setObjectName(QStringLiteral("employeeDescriptionField"));
    return field;
}

// Like the description, a missing prompt becomes empty text; the field may grow to several lines,
// so its editor can be the multi-line one that the typing helpers also handle.
InlineEditField *employeePromptField(EmployeeConfigController *controller, const std::optional<QString> &prompt) {
    auto *field = new InlineEditField({.label = QStringLiteral("系统提示词"),
                                       .value = prompt.value_or(QString()),
                                       .placeholder = QStringLiteral("点击编辑系统提示词"),
                                       .maxLines = 6,
                                       .onSave = employeeFieldSaver(controller, QStringLiteral("systemPrompt")),
                                       .onEditEnd = [] {}});
    field->setObjectName(QStringLiteral("employeePromptField"));
    return field;
}

// The dialog works on a copy of the record taken now, so a change made while it is open does not
// alter which device it treats as bound. The binding itself goes to the controller, if that still
// exists.
void showEmployeeBindDeviceDialog(QWidget *context, EmployeeConfigController *controller, const pilot::AiEmployeeEntity &employee) {
    QPointer<EmployeeConfigController> guard(controller);
    BindDeviceDialog::Settings s;
    s.employee = employee;
    s.thisDeviceId = SpaceUtil::getCurrentSpaceId();
    s.controller = controller;
    s.onBind = [guard](const QString &deviceId, const QString &) {
        if (guard)
            fireAndForget(guard->bindDevice(deviceId));
    };
    std::function<QWidget *()> builder = [s]() { return BindDeviceDialog::makeFrame(s); };
    // The lambda object is gone once this statement ends, while its coroutine goes on. The values
    // are therefore passed as parameters, which are copied into the coroutine frame; captures
    // would be left dangling.
    fireAndForget([](QWidget *on, std::function<QWidget *()> b) -> QCoro::Task<> {
        auto shown = showDesktopDialog(on, b);
        co_await std::move(shown);
    }(context, builder));
}

// ---- bind dialog

BindDeviceDialog::BindDeviceDialog(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    // Lays out the fixed parts, which are the current binding, if there is one, and the header
    // with the refresh button, above a holder whose content rebuild() exchanges. The binding is
    // read once here and does not change while the dialog is open.
    setObjectName(QStringLiteral("bindDeviceDialog"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const pilot::AiEmployeeEntity &e = _settings.employee;
    const bool bound = e.currentDeviceId && !e.currentDeviceId->isEmpty();
    if (bound) {
        const bool here = *e.currentDeviceId == _settings.thisDeviceId;
        auto *box = new QWidget;
        auto *bv = new QVBoxLayout(box);
        bv->setContentsMargins(0, 0, 0, 0);
        bv->setSpacing(8);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(6);
        heading->addWidget(new LucideIcon(QStringLiteral("monitor"), 16, DesktopLayoutTokens::primaryStrongColor(currentDesktopTheme())));
        heading->addWidget(configTabText(QStringLiteral("当前绑定设备"), 13, 700,
                                         [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryStrongColor(t); }),
                           1);
        bv->addLayout(heading);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new LucideIcon(here ? QStringLiteral("smartphone") : QStringLiteral("monitor"), 16,
                                      DesktopLayoutTokens::neutralTextColor(currentDesktopTheme())));
        row->addWidget(configTabText(here ? QStringLiteral("本机设备") : QStringLiteral("远程设备"), 13, 600,
                                     [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }),
                       1);
        if (here)
            row->addWidget(EmployeeDetailStyle::badge(QStringLiteral("本机"), EmployeeBadgeTone::good));
        bv->addLayout(row);
        bv->addWidget(configTabText(QStringLiteral("选择下方设备将替换当前绑定"), 12, 400, configMuted, 1, true));
        auto *highlight = new EmployeeDetailBox(
            box,
            [](const DesktopTheme &t) {
                return EmployeeDetailBox::Colours{DesktopLayoutTokens::primarySoft(t, 0.08), DesktopLayoutTokens::primarySoft(t, 0.3)};
            },
            12);
        highlight->setObjectName(QStringLiteral("bindCurrentDevice"));
        v->addWidget(highlight);
    }
    auto *header = new QHBoxLayout;
    header->addWidget(configTabText(bound ? QStringLiteral("选择新设备") : QStringLiteral("局域网设备"), 13, 700,
                                    [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }),
                      1);
    // The button's handler goes through a guarded pointer, as does the controller held in the
    // settings.
    QPointer<BindDeviceDialog> self(this);
    _refresh = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                  .tooltip = QStringLiteral("刷新设备列表"),
                                  .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                  .onPressed = [self] {
                                      if (self)
                                          fireAndForget(self->loadDevices());
                                  },
                                  .iconSize = 16});
    _refresh->setObjectName(QStringLiteral("bindDeviceRefresh"));
    header->addWidget(_refresh);
    v->addLayout(header);
    // The holder needs its layout before rebuild() runs, since the body is added to that layout.
    _bodyHolder = new QWidget;
    auto *hv = new QVBoxLayout(_bodyHolder);
    hv->setContentsMargins(0, 0, 0, 0);
    v->addWidget(_bodyHolder);
    rebuild();
    // Loading starts with the dialog, so the list fills without a press of the refresh button.
    fireAndForget(loadDevices());
}

// Leaves out the device already bound, as choosing it again would change nothing: with A, B and C
// found and B bound, A and C are offered. Without a binding the whole list is returned.
QList<pilot::LanDeviceInfo> BindDeviceDialog::candidates() const {
    const std::optional<QString> &bound = _settings.employee.currentDeviceId;
    QList<pilot::LanDeviceInfo> out;
    for (const pilot::LanDeviceInfo &d : _devices)
        if (!bound || d.id != *bound)
            out << d;
    return out;
}

// Filled by rebuild() only when the empty message is shown; during loading or with rows on screen
// it is empty.
QString BindDeviceDialog::emptyText() const { return _emptyText; }

// Finds the buttons by the object name rebuild() gives them. They belong to the current body, so
// the pointers do not survive the next rebuild.
QList<DesktopButton *> BindDeviceDialog::bindButtons() const {
    QList<DesktopButton *> out;
    for (DesktopButton *b : findChildren<DesktopButton *>(QStringLiteral("bindDeviceRow")))
        out << b;
    return out;
}

// Missing and empty parts are skipped: os "Windows" and version "11" without an ip give "Windows ·
// 11". With nothing known it says the device is online, which holds because the list comes from a
// query for online devices.
QString BindDeviceDialog::deviceSubtitle(const pilot::LanDeviceInfo &d) {
    QStringList parts;
    for (const std::optional<QString> &p : {d.os, d.osVersion, d.ip})
        if (p && !p->isEmpty())
            parts << *p;
    return parts.isEmpty() ? QStringLiteral("在线") : parts.join(QStringLiteral(" · "));
}

// The name handed to onBind: the device's own name, else its ip, else a fixed text, so it is never
// empty.
QString BindDeviceDialog::displayName(const pilot::LanDeviceInfo &d) {
    if (d.name && !d.name->isEmpty())
        return *d.name;
    if (d.ip && !d.ip->isEmpty())
        return *d.ip;
    return QStringLiteral("未知设备");
}

// Draws the ring, lets the controller fetch the devices and copies its list. The fetch also
// redraws the tab, whose device row takes its subtitle from that same list.
QCoro::Task<> BindDeviceDialog::loadDevices() {
    const auto alive = _alive;
    _loading = true;
    rebuild();
    QPointer<EmployeeConfigController> controller = _settings.controller;
    if (controller) {
        auto loading = controller->loadLanDevices();
        co_await std::move(loading);
    }
    // The dialog can be closed during the wait, and its members may be touched only after this
    // check.
    if (!*alive)
        co_return;
    // The controller may have gone during the wait as well; the guarded pointer is then null and
    // the list ends up empty.
    _devices = controller ? controller->lanDevices : QList<pilot::LanDeviceInfo>();
    _loading = false;
    rebuild();
}

// Exchanges the body for one of three: the ring while loading, the rows, or a message. The refresh
// button stays outside the body, so pressing it does not delete the button whose handler is
// running.
void BindDeviceDialog::rebuild() {
    delete _body.data();
    _emptyText.clear();
    QWidget *body = nullptr;
    if (_loading) {
        body = new QWidget;
        auto *bv = new QVBoxLayout(body);
        bv->addWidget(new ComposerProgressRing(24, 18), 0, Qt::AlignCenter);
    } else if (const QList<pilot::LanDeviceInfo> list = candidates(); !list.isEmpty()) {
        auto *scroll = EmployeeDetailStyle::scrollView();
        scroll->setMaximumHeight(240);
        auto *rows = new QWidget;
        rows->setAutoFillBackground(false);
        auto *rv = new QVBoxLayout(rows);
        rv->setContentsMargins(0, 0, 0, 0);
        rv->setSpacing(8);
        // Each handler gets its own copy of the callback, the id and the name, so it does not
        // refer to the loop variable or to the dialog.
        auto onBind = _settings.onBind;
        for (const pilot::LanDeviceInfo &d : list) {
            const QString id = d.id;
            const QString name = displayName(d);
            auto *bind = new DesktopButton({.label = QStringLiteral("绑定"),
                                            .style = [](const DesktopTheme &t) { return EmployeeDetailStyle::primaryButtonStyle(t); },
                                            .onPressed = [onBind, id, name] {
                                                if (onBind)
                                                    onBind(id, name);
                                            }});
            bind->setObjectName(QStringLiteral("bindDeviceRow"));
            // The buttons share one object name; this property tells which device each stands for.
            bind->setProperty("deviceId", id);
            rv->addWidget(EmployeeDetailStyle::listRow(d.name && !d.name->isEmpty() ? *d.name : QStringLiteral("未命名设备"),
                                                       QStringLiteral("monitor"), deviceSubtitle(d), {.trailing = {bind}}));
        }
        rv->addStretch(1);
        scroll->setWidget(rows);
        // Measured after the rows are in: rows 100 high give a minimum of 100, while rows 400 high
        // are held to 240 and scroll.
        scroll->setMinimumHeight(std::min(240, rows->sizeHint().height()));
        body = scroll;
    } else {
        const bool bound = _settings.employee.currentDeviceId && !_settings.employee.currentDeviceId->isEmpty();
        // Tells an empty search from an empty choice. If the only device found is the bound one,
        // candidates() is empty although _devices is not, and the second text is shown.
        _emptyText = _devices.isEmpty() ? QStringLiteral("未发现局域网设备")
                     : bound            ? QStringLiteral("所有设备均已绑定")
                                        : QStringLiteral("没有可用设备");
        auto *t = configTabText(_emptyText, 13, 400, configMuted);
        t->setAlignment(Qt::AlignCenter);
        t->setObjectName(QStringLiteral("bindDeviceEmpty"));
        body = new QWidget;
        auto *bv = new QVBoxLayout(body);
        bv->setContentsMargins(0, 16, 0, 16);
        bv->addWidget(t);
    }
    _body = body;
    // Adding the body to the holder's layout also gives it its parent, so it is deleted with the
    // dialog if no rebuild does so first.
    _bodyHolder->layout()->addWidget(body);
}

// The handlers that close the frame are made before the frame exists, so they share a holder that
// is filled at the end. It holds a guarded pointer: once the frame is gone, a further close does
// nothing.
QWidget *BindDeviceDialog::makeFrame(Settings settings) {
    auto closeHolder = std::make_shared<QPointer<QWidget>>();
    auto bind = settings.onBind;
    // The caller's callback was copied first because this assignment replaces it. The wrapper
    // closes the frame even when the caller gave no callback.
    settings.onBind = [bind, closeHolder](const QString &id, const QString &name) {
        // The binding runs in the background: the dialog closes at once.
        if (bind)
            bind(id, name);
        if (*closeHolder)
            closeDesktopDialog(*closeHolder);
    };
    // The settings are moved in only now, after the wrapper is in place, so the row buttons get
    // the version that also closes the frame.
    auto *dialog = new BindDeviceDialog(std::move(settings));
    auto *close = new DesktopButton({.label = QStringLiteral("关闭"),
                                     .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                     .onPressed = [closeHolder] {
                                         if (*closeHolder)
                                             closeDesktopDialog(*closeHolder);
                                     }});
    close->setObjectName(QStringLiteral("bindDeviceClose"));
    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("绑定设备");
    s.icon = QStringLiteral("monitor");
    s.content = dialog;
    s.actions = {close};
    s.width = 480;
    s.maxHeight = 560;
    s.scrollable = true;
    auto *frame = new DesktopDialogFrame(s);
    frame->setObjectName(QStringLiteral("bindDeviceFrame"));
    *closeHolder = frame;
    return frame;
}

} // namespace zorv
