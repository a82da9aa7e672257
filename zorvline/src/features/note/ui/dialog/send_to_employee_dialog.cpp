/*
 * Shows the two steps as pages of one dialog frame and keeps them in line with the controller. The
 * constructor makes the pages once; build() then picks the visible one from the controller's
 * state, refreshes its contents and has the host place the card again. User input goes to the
 * controller, whose view updates lead back to build(). Rows and cards are kept while a text key of
 * their contents stays the same; a theme change clears the keys. Callbacks hold a QPointer,
 * because they can be called after the dialog is gone.
 */
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "moc_send_to_employee_dialog.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/note/ui/dialog/note_dialog_parts.h"
#include "features/note/ui/dialog/send_to_employee_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

DesktopTextStyle sendDialogTextStyle(const DesktopTheme &c, double size, int weight, bool muted) {
    DesktopTextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = muted ? DesktopLayoutTokens::neutralMutedColor(c) : DesktopLayoutTokens::neutralTextColor(c);
    return s;
}

// The style is passed as a function of the theme, not as fixed colours, so it can be worked out
// again for another theme.
DesktopText *sendDialogText(const QString &text, double size, int weight, bool muted, int maxLines = 1) {
    return new DesktopText(text, [size, weight, muted](const DesktopTheme &c) {
        return sendDialogTextStyle(c, size, weight, muted);
    }, maxLines);
}

// A round tile with an icon in the accent colour.
QWidget *sendDialogAvatar(const QString &icon, int size) {
    const DesktopTheme &theme = currentDesktopTheme();
    auto *tile = new QWidget;
    tile->setFixedSize(size, size);
    tile->setObjectName(QStringLiteral("SendToEmployeeAvatar"));
    auto *box = new QHBoxLayout(tile);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new LucideIcon(icon, size * 0.5, DesktopLayoutTokens::primaryColor(theme)), 0, Qt::AlignCenter);
    tile->setAutoFillBackground(false);
    // The object name in the selector keeps the rule off the icon inside the tile. Half the size
    // as radius makes the square a circle: 36 gives 18.
    tile->setStyleSheet(QStringLiteral("#SendToEmployeeAvatar { background: %1; border-radius: %2px; }")
                            .arg(DesktopLayoutTokens::primarySoft(theme, 0.14).name(QColor::HexArgb))
                            .arg(size / 2));
    tile->setAttribute(Qt::WA_StyledBackground);
    return tile;
}

QWidget *sendDialogDot(const QColor &colour, int size) {
    auto *dot = new QWidget;
    dot->setFixedSize(size, size);
    dot->setObjectName(QStringLiteral("SendToEmployeeDot"));
    dot->setAttribute(Qt::WA_StyledBackground);
    dot->setStyleSheet(QStringLiteral("#SendToEmployeeDot { background: %1; border-radius: %2px; }")
                           .arg(colour.name(QColor::HexArgb))
                           .arg(size / 2));
    return dot;
}

QColor sendDialogOnlineColour(const DesktopTheme &theme) {
    return theme.isDark() ? QColor(0xFF4ADE80) : QColor(0xFF16A34A);
}

} // namespace

// ---- EmployeeListItem

EmployeeListItem::EmployeeListItem(const pilot::AiEmployeeEntity &employee, std::function<void()> onTap, QWidget *parent)
    : NoteDialogListRow(employee.uuid, std::move(onTap), parent), _employee(employee) {
    setObjectName(QStringLiteral("EmployeeListItem"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(sendDialogAvatar(QStringLiteral("bot"), 36), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(sendDialogText(employee.name, 14, 600, false));
    // A missing description and one of blanks only both give an empty string here, and the row
    // then has the name alone.
    const QString description = employee.description.value_or(QString()).trimmed();
    if (!description.isEmpty())
        texts->addWidget(sendDialogText(description, 12, 400, true));
    row->addLayout(texts, 1);
    row->addWidget(sendDialogDot(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 8), 0, Qt::AlignVCenter);
}

void EmployeeListItem::paintEvent(QPaintEvent *) {
    const DesktopTheme &theme = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The keyboard's row as the one under the mouse, its border twice as wide.
    const bool keyboard = hasKeyboardFocus();
    const double pen = keyboard ? 2 : 1;
    // A stroke is centred on its path, so the box moves in by half the pen. With pen 2 in a row
    // 100 wide it runs from 1 to 99 and the stroke covers 0 to 2 and 98 to 100; without the inset
    // its outer half would be clipped.
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    if (_hovered || keyboard) {
        p.setPen(QPen(DesktopLayoutTokens::primarySoft(theme, 0.6), pen));
        p.setBrush(DesktopLayoutTokens::primarySoft(theme, 0.08));
    } else {
        p.setPen(QPen(DesktopLayoutTokens::line(theme, theme.isDark() ? 0.12 : 0.08), 1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(box, 10, 10);
}

void EmployeeListItem::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void EmployeeListItem::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- SendToEmployeeDialog

SendToEmployeeDialog::SendToEmployeeDialog(SendToEmployeeController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("SendToEmployeeDialog"));
    // fromNote() makes the controller without a parent. From here the dialog owns it, and it is
    // deleted with the dialog.
    controller->setParent(this);
    QPointer<SendToEmployeeDialog> self(this);

    auto *titleBlock = new QWidget;
    auto *titleRow = new QHBoxLayout(titleBlock);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    _title = new DesktopText(QStringLiteral("发送到AI员工"),
                             [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); }, 1);
    _title->setObjectName(QStringLiteral("SendToEmployeeTitle"));
    titleRow->addWidget(_title, 1);
    _back = new DesktopButton({.icon = QStringLiteral("arrow-left"),
                               .tooltip = QStringLiteral("返回选择员工"),
                               .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                               .onPressed =
                                   [self] {
                                       if (self)
                                           self->sendController()->backToStep1();
                                   },
                               .iconSize = 18});
    _back->setObjectName(QStringLiteral("SendToEmployeeBack"));
    titleRow->addWidget(_back, 0, Qt::AlignVCenter);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("SendToEmployeeContent"));
    auto *pages = new QVBoxLayout(content);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    _loadingPage = noteDialogLoadingState(200);
    _emptyPage = noteDialogEmptyState(QStringLiteral("bot"), QStringLiteral("暂无在线AI员工"),
                                      QStringLiteral("请先创建或启动AI员工"), 200);
    _listPage = buildStep0();
    _confirmPage = buildStep1();
    // The pages share one column and build() leaves exactly one of them visible, so the others
    // take no space.
    for (QWidget *page : {_loadingPage, _emptyPage, _listPage, _confirmPage})
        pages->addWidget(page);

    DesktopDialogFrameSettings s;
    s.titleView = titleBlock;
    s.icon = QStringLiteral("bot");
    s.content = content;
    s.width = dialogWidth;
    s.maxHeight = maxContentHeight;
    // build() returns at once while _frame is null, so the frame has to exist before the call at
    // the end.
    _frame = new DesktopDialogFrame(std::move(s));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_frame);

    // Rows, cards and the field take the theme's colours when they are made: a new theme
    // makes them again.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [self] {
        if (!self)
            return;
        // The keys hold texts, not colours. Left as they are, they would match and the old rows
        // and cards would stay in the old theme's colours.
        self->_shownListKey.clear();
        self->_shownCardsKey.clear();
        self->styleInstruction();
        self->styleSearch();
        self->build();
    });
    // clearSearch() has already emptied the query; this makes the field follow. The check spares a
    // setText() on a field that is empty.
    connect(controller, &SendToEmployeeController::searchCleared, this, [self] {
        if (self && !self->_search->text().isEmpty())
            self->_search->setText(QString());
    });
    build();
}

SendToEmployeeController *SendToEmployeeDialog::sendController() const {
    return static_cast<SendToEmployeeController *>(controller());
}

QWidget *SendToEmployeeDialog::buildStep0() {
    QPointer<SendToEmployeeDialog> self(this);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SendToEmployeeStep0"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(6);
    _search = new DesktopTextField(DesktopInputDecoration{});
    styleSearch();
    _search->setObjectName(QStringLiteral("SendToEmployeeSearch"));
    // The comparison breaks the circle between field and controller: when clearSearch() leads to
    // an emptied field, the query is already empty and no second update follows.
    connect(_search, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && self->sendController()->searchQuery != text)
            self->sendController()->setSearchQuery(text);
    });
    searchRow->addWidget(_search, 1);
    _clearSearch = new DesktopButton({.icon = QStringLiteral("x"),
                                      .tooltip = QStringLiteral("清空搜索"),
                                      .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                      .onPressed =
                                          [self] {
                                              if (self)
                                                  self->sendController()->clearSearch();
                                          },
                                      .iconSize = 16});
    _clearSearch->setObjectName(QStringLiteral("SendToEmployeeClearSearch"));
    searchRow->addWidget(_clearSearch, 0, Qt::AlignVCenter);
    column->addLayout(searchRow);

    QVBoxLayout *rows = nullptr;
    // The helper hands back the scroll area and, through the pointer, the layout for the rows.
    // refreshList() fills the layout and sets the height limits of the area.
    QScrollArea *list = noteDialogScrollList(8, &rows);
    _listRows = rows;
    _listScroll = list;
    column->addWidget(list);
    return page;
}

void SendToEmployeeDialog::styleSearch() {
    DesktopFieldDecorationOptions options;
    options.hintText = QStringLiteral("搜索员工...");
    options.prefixIcon = QStringLiteral("search");
    _search->setDecoration(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), options));
}

void SendToEmployeeDialog::styleInstruction() {
    const DesktopTheme &theme = currentDesktopTheme();
    _instruction->setStyleSheet(scaledTextCss(
        QStringLiteral("QPlainTextEdit#SendToEmployeeInstruction { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 8px; padding: 6px 8px; font-size: 13px; }"
                       "QPlainTextEdit#SendToEmployeeInstruction:focus { border-color: %4; }")
            .arg(DesktopLayoutTokens::neutralSurfaceColor(theme).name(QColor::HexArgb),
                 DesktopLayoutTokens::neutralTextColor(theme).name(QColor::HexArgb),
                 DesktopLayoutTokens::line(theme, theme.isDark() ? 0.16 : 0.12).name(QColor::HexArgb),
                 DesktopLayoutTokens::primaryColor(theme).name(QColor::HexArgb))));
    QPalette palette = _instruction->palette();
    // The style sheet has no rule for the placeholder, so its fainter colour goes into the
    // palette.
    palette.setColor(QPalette::PlaceholderText, DesktopLayoutTokens::neutralFaintColor(theme));
    _instruction->setPalette(palette);
}

QWidget *SendToEmployeeDialog::buildStep1() {
    QPointer<SendToEmployeeDialog> self(this);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SendToEmployeeStep1"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *cards = new QWidget;
    _cards = new QVBoxLayout(cards);
    _cards->setContentsMargins(0, 0, 0, 0);
    _cards->setSpacing(0);
    column->addWidget(cards);

    column->addWidget(sendDialogText(QStringLiteral("附加说明（可选）"), 13, 600, false));
    _instruction = new QPlainTextEdit;
    _instruction->setObjectName(QStringLiteral("SendToEmployeeInstruction"));
    _instruction->setPlaceholderText(QStringLiteral("添加自定义说明..."));
    _instruction->setMinimumHeight(60);
    _instruction->setMaximumHeight(120);
    _instruction->setFixedHeight(96); // four lines
    styleInstruction();
    // The controller gets the text at each change, because buildMessageContent() reads it from
    // there and not from the field. No view update follows, so typing does not rebuild the step.
    connect(_instruction, &QPlainTextEdit::textChanged, this, [self] {
        if (self)
            self->sendController()->setExtraInstruction(self->_instruction->toPlainText());
    });
    column->addWidget(_instruction);

    // Cancel and Send get their actions in refreshSendButton(), since these depend on whether a
    // send is running.
    _cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                 .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); }});
    _cancel->setObjectName(QStringLiteral("SendToEmployeeCancel"));
    _send = new DesktopButton({.icon = QStringLiteral("send"),
                               .label = QStringLiteral("发送"),
                               .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryButtonStyle(c); },
                               .iconSize = 16});
    _send->setObjectName(QStringLiteral("SendToEmployeeSend"));
    column->addSpacing(4);
    column->addWidget(new DesktopDialogActions({_cancel, _send}));
    return page;
}

QList<EmployeeListItem *> SendToEmployeeDialog::listItems() const {
    QList<EmployeeListItem *> out;
    // A layout can also hold items without a widget or with another kind of widget; the cast
    // leaves them out. With no _listRows yet, the result is empty.
    for (int i = 0; _listRows && i < _listRows->count(); ++i)
        if (auto *item = qobject_cast<EmployeeListItem *>(_listRows->itemAt(i)->widget()))
            out.append(item);
    return out;
}

void SendToEmployeeDialog::build() {
    SendToEmployeeController *c = sendController();
    if (!c || !_frame)
        return;
    QPointer<SendToEmployeeDialog> self(this);
    c->onSent = [self] {
        if (self)
            closeDesktopDialog(self, true);
    };
    const bool confirmStep = c->currentStep == 1;
    // A step taken by the keyboard keeps it in the dialog: the confirmation starts in the
    // instruction, the list again on the chosen employee. The dialog holds it meanwhile, so that
    // it does not pass through the controls that hide.
    QWidget *focus = QApplication::focusWidget();
    // A negative _shownStep means that no step has been shown yet, so the first pass does not
    // count as a step and leaves the focus alone.
    const bool stepTaken = _shownStep >= 0 && _shownStep != c->currentStep;
    // The focus counts as here when it sits on a control inside the dialog or on a widget that
    // contains the dialog; focus in some other part of the window is left where it is.
    const bool keyboardHere = focus && (isAncestorOf(focus) || focus->isAncestorOf(this));
    if (stepTaken && keyboardHere)
        setFocus(Qt::OtherFocusReason);
    // Stored only after stepTaken is worked out; the other way round the two values would always
    // match.
    _shownStep = c->currentStep;
    _title->setText(confirmStep ? QStringLiteral("确认发送") : QStringLiteral("发送到AI员工"));
    _back->setVisible(confirmStep);
    // Judged by the loaded employees, not by the filtered ones. A search without a match keeps the
    // list page, and with it the search field, instead of the empty state.
    const bool listing = !confirmStep && !c->isLoading() && !c->employees.isEmpty();
    _loadingPage->setVisible(!confirmStep && c->isLoading());
    _emptyPage->setVisible(!confirmStep && !c->isLoading() && c->employees.isEmpty());
    _listPage->setVisible(listing);
    _confirmPage->setVisible(confirmStep);
    _clearSearch->setVisible(!c->searchQuery.isEmpty());
    if (listing)
        refreshList();
    if (confirmStep) {
        refreshConfirmCards();
        refreshSendButton();
        if (stepTaken && keyboardHere)
            _instruction->setFocus(Qt::OtherFocusReason);
    }
    placeInHost();
}

void SendToEmployeeDialog::refreshList() {
    SendToEmployeeController *c = sendController();
    const QList<pilot::AiEmployeeEntity> shown = c->filteredEmployees();
    QStringList ids;
    // The separators keep the fields apart: name "ab" with description "c" and name "a" with
    // description "bc" would otherwise give the same key. A changed name or description changes
    // the key too, not just a changed id.
    for (const pilot::AiEmployeeEntity &e : shown)
        ids << e.uuid + u'\x1f' + e.name + u'\x1f' + e.description.value_or(QString());
    const QString key = ids.join(u'\x1e');
    // Unchanged rows stay, with their hover state and the scroll position. An empty result has an
    // empty key, the same as a cleared one, so without rows the method goes on and sets the
    // heights to 0.
    if (key == _shownListKey && _listRows->count() > 0)
        return;
    _shownListKey = key;
    while (QLayoutItem *item = _listRows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, since deleteLater() deletes the row only when control is back in the
            // event loop.
            w->hide();
            w->deleteLater();
        }
        // takeAt() gives the layout item to the caller, and deleting it does not delete the row
        // widget.
        delete item;
    }
    QPointer<SendToEmployeeController> controller(c);
    for (const pilot::AiEmployeeEntity &employee : shown) {
        const QString id = employee.uuid;
        // The row keeps the id by value and a guarded controller, so a late tap does nothing once
        // the controller is gone.
        _listRows->addWidget(new EmployeeListItem(employee, [controller, id] {
            if (controller)
                controller->selectEmployee(id);
        }));
    }
    // At most 300 high, shrinking to the rows. A small window squeezes it down to one row, which
    // then scrolls, instead of cutting the rows off at the dialog's edge.
    int height = 0, first = 0;
    for (int i = 0; i < _listRows->count(); ++i)
        if (QWidget *w = _listRows->itemAt(i)->widget()) {
            height += w->sizeHint().height() + (i > 0 ? _listRows->spacing() : 0);
            first = first > 0 ? first : w->sizeHint().height();
        }
    // With rows of 56 and a spacing of 8, three rows give 56 + 8 + 56 + 8 + 56 = 184, so the area
    // may range from 56 to 184. Six rows give 376, and the upper limit stays at 300. Without rows
    // both limits are 0.
    _listScroll->setMinimumHeight(std::min(first, height));
    _listScroll->setMaximumHeight(std::min(300, height));
}

void SendToEmployeeDialog::refreshConfirmCards() {
    SendToEmployeeController *c = sendController();
    const std::optional<pilot::AiEmployeeEntity> employee = c->selectedEmployee();
    const QString name = employee ? employee->name : QStringLiteral("未知员工");
    // A value that is newly shown on the cards and can change has to join this key, or the old
    // cards stay.
    const QString key = c->noteTitle + u'\x1f' + c->notePreviewContent() + u'\x1f' + name;
    if (key == _shownCardsKey && _cardsContent)
        return;
    _shownCardsKey = key;
    if (_cardsContent) {
        // Taken out of the layout before the new content comes in, so the two are not laid out
        // together while the old one waits for deletion.
        _cards->removeWidget(_cardsContent);
        _cardsContent->hide();
        _cardsContent->deleteLater();
    }
    const DesktopTheme &theme = currentDesktopTheme();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *noteRowWidget = new QWidget;
    auto *noteRow = new QHBoxLayout(noteRowWidget);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(12);
    noteRow->addWidget(sendDialogAvatar(c->itemIcon, 36), 0, Qt::AlignTop);
    auto *noteTexts = new QVBoxLayout;
    noteTexts->setContentsMargins(0, 0, 0, 0);
    noteTexts->setSpacing(3);
    noteTexts->addWidget(sendDialogText(c->itemTypeLabel, 12, 400, true));
    auto *title = sendDialogText(c->noteTitle, 14, 600, false);
    title->setObjectName(QStringLiteral("SendToEmployeeNoteTitle"));
    noteTexts->addWidget(title);
    const QString preview = c->notePreviewContent();
    if (!preview.isEmpty()) {
        // replace() works in place, so it gets a copy and the preview stays as it was. Newlines
        // become U+2028, which breaks a line without ending the paragraph; the last argument
        // limits the text to three lines.
        auto *previewText = sendDialogText(QString(preview).replace(u'\n', QChar::LineSeparator), 12, 400, true, 3);
        previewText->setObjectName(QStringLiteral("SendToEmployeePreview"));
        noteTexts->addWidget(previewText);
    }
    noteRow->addLayout(noteTexts, 1);
    column->addWidget(new DesktopDialogPanel(noteRowWidget, QMarginsF(12, 12, 12, 12),
                                             DesktopLayoutTokens::neutralSurfaceSoftColor(theme)));

    auto *toRowWidget = new QWidget;
    auto *toRow = new QHBoxLayout(toRowWidget);
    toRow->setContentsMargins(0, 0, 0, 0);
    toRow->setSpacing(12);
    toRow->addWidget(sendDialogAvatar(QStringLiteral("bot"), 36), 0, Qt::AlignVCenter);
    auto *toTexts = new QVBoxLayout;
    toTexts->setContentsMargins(0, 0, 0, 0);
    toTexts->setSpacing(3);
    toTexts->addWidget(sendDialogText(QStringLiteral("发送到"), 12, 400, true));
    auto *nameText = sendDialogText(name, 14, 600, false);
    nameText->setObjectName(QStringLiteral("SendToEmployeeName"));
    toTexts->addWidget(nameText);
    toRow->addLayout(toTexts, 1);
    auto *badge = new QWidget;
    badge->setObjectName(QStringLiteral("SendToEmployeeOnline"));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(8, 3, 10, 3);
    badgeRow->setSpacing(5);
    // One colour serves the dot, the text and the background, the last at 0.14 alpha. The text
    // ignores the theme passed to it; a new theme reaches the badge when the cards are remade.
    const QColor online = sendDialogOnlineColour(theme);
    badgeRow->addWidget(sendDialogDot(online, 6), 0, Qt::AlignVCenter);
    badgeRow->addWidget(new DesktopText(QStringLiteral("在线"), [online](const DesktopTheme &) {
        DesktopTextStyle s;
        s.size = 12;
        s.weight = 600;
        s.color = online;
        return s;
    }, 1));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("#SendToEmployeeOnline { background: %1; border-radius: 10px; }")
                             .arg(colorAtAlpha(online, 0.14).name(QColor::HexArgb)));
    toRow->addWidget(badge, 0, Qt::AlignVCenter);
    column->addWidget(new DesktopDialogPanel(toRowWidget, QMarginsF(12, 12, 12, 12),
                                             DesktopLayoutTokens::neutralSurfaceSoftColor(theme)));
    _cards->addWidget(content);
    _cardsContent = content;
}

void SendToEmployeeDialog::refreshSendButton() {
    SendToEmployeeController *c = sendController();
    QPointer<SendToEmployeeDialog> self(this);
    const bool sending = c->isSending;
    if (sending) {
        auto *busy = new QWidget;
        // The busy row lies inside the button; mouse events pass through it to the button beneath.
        busy->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(busy);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new NoteProgressIndicator(14, DesktopLayoutTokens::onPrimaryColor(currentDesktopTheme())));
        row->addWidget(new DesktopText(QStringLiteral("发送中..."), [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 14;
            s.weight = 600;
            s.color = DesktopLayoutTokens::onPrimaryColor(t);
            return s;
        }, 1));
        _send->setContent(busy);
        // The action is removed as well as the button disabled, so nothing is left to call during
        // a send. sendNoteToEmployee() also checks isSending on its own.
        _send->setOnPressed({});
        _send->setEnabled(false);
    } else {
        if (_send->content())
            _send->setContent(nullptr);
        // The send runs on by itself; its progress comes back through isSending and a view update,
        // which leads here again.
        _send->setOnPressed([self] {
            if (self)
                fireAndForget(self->sendController()->sendNoteToEmployee());
        });
        _send->setEnabled(true);
    }
    // Cancel has no action while a send runs. Otherwise it closes the dialog without the result
    // true that onSent gives.
    _cancel->setOnPressed(sending ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            closeDesktopDialog(self);
    }));
    _cancel->setEnabled(!sending);
}

void SendToEmployeeDialog::placeInHost() {
    _frame->updateGeometry();
    updateGeometry();
    // In the constructor called from show() there is no parent yet, so no host is found and the
    // loop just ends.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<DesktopDialogHost *>(w)) {
            QPointer<DesktopDialogHost> guarded(host);
            // Queued, so the card is placed after this pass is over and not in the middle of it.
            // The host may go before the call runs, hence the guarded pointer.
            QMetaObject::invokeMethod(host, [guarded] {
                if (guarded)
                    guarded->placeCard();
            }, Qt::QueuedConnection);
            return;
        }
    }
}

QCoro::Task<> SendToEmployeeDialog::show(QWidget *context, const ZorvNote &note) {
    // A coroutine keeps only the reference to this parameter, and the caller's note may be gone
    // before the dialog is closed. The copy lives in the coroutine frame, and the builder holds
    // another of its own.
    const ZorvNote copy = note;
    // Each call makes a new controller, so step, search text and instruction start afresh at each
    // opening.
    auto builder = [copy]() -> QWidget * { return new SendToEmployeeDialog(SendToEmployeeController::fromNote(copy)); };
    co_await showDesktopDialog(context, builder, true);
}

} // namespace zorv
