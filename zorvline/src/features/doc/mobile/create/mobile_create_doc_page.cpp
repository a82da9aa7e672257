/*
 * Builds the phone page that creates a document repository, together with the bottom sheet that
 * picks its tags. The page's controller holds the title, the description and a tag controller; the
 * sheet is a second view on that same tag controller, so a choice made there needs no handing
 * back. Submitting checks the title in the page, passes text and tags to the document service
 * through the controller, and pops the route with true on success. Callers open the page with
 * push() and await whether a repository was created.
 */
#include "features/doc/mobile/create/mobile_create_doc_page.h"
#include "moc_mobile_create_doc_page.cpp"

#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "features/doc/ui/dialog/doc_repository_form.h"
#include "parts/tags/tag_popup_controller.h"
#include "kit/settings/settings_controls.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_sheet_parts.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

// ---- controller ----

MobileCreateDocController::MobileCreateDocController(QObject *parent)
    : ui::MvcContextController(parent), _title(new DesktopTextController(this)), _description(new DesktopTextController(this)),
      _tagPopup(new TagPopupController(this, QStringLiteral("doc"), this)) {}

// A service that is already set is kept; otherwise the shared one is looked up on first use and
// remembered.
DocServiceImpl &MobileCreateDocController::docService() {
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

// The tags load without being waited for, so the page can show before they arrive; showTagSheet()
// refreshes them again before it opens the sheet.
void MobileCreateDocController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    fireAndForget(_tagPopup->refresh());
}

// Gives false without calling the service when the title is blank or a creation is still running,
// true once the service has finished, and passes on the service's exception otherwise.
QCoro::Task<bool> MobileCreateDocController::createDoc() {
    const QString title = _title->text().trimmed();
    if (title.isEmpty() || _creating)
        co_return false;
    // The controller is a child of its page and can go with it during the wait below, so members
    // are touched afterwards only through this pointer.
    QPointer<MobileCreateDocController> self(this);
    ZorvDocRepository repository;
    repository.title = title;
    repository.description = _description->text().trimmed();
    // Several tags travel as one string: "a" and "b" become "a,b". Without a selection the field
    // keeps its default.
    if (!_tagPopup->selectTags.isEmpty())
        repository.tags = _tagPopup->selectTags.join(u',');
    // The name comes from a hook shared with the repository form; while no hook is set, the author
    // stays empty.
    repository.author = DocRepositoryFormController::currentUserName ? DocRepositoryFormController::currentUserName()
                                                                     : std::nullopt;
    // Set before the first suspension, so a second call that comes during the wait returns at the
    // check above.
    _creating = true;
    updateView();
    // The exception is kept until the busy flag is cleared, so success and failure leave the
    // controller ready for another attempt.
    std::exception_ptr failure;
    try {
        co_await docService().createDocRepository(std::move(repository));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _creating = false;
        updateView();
    }
    // Rethrown even when the controller is gone, since the caller still waits for the outcome.
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

// Works by toggling, so it expects a tag that is selected now, as those behind the pills are. The
// update makes the page rebuild its pills.
void MobileCreateDocController::removeTag(const QString &tag) {
    _tagPopup->toggleTag(tag);
    updateView();
}

// ---- page parts ----

namespace {

QWidget *mobileCreateDocLabel(const QString &text) {
    return new MobileKitText(text, MobileTextStyle::labelSmall, true, MobileKitText::Role::onSurfaceVariant, 1);
}

// A selected tag: a primary pill with the name and an "x" that removes it.
class MobileCreateDocPill : public MobileDocTappable<QWidget> {
public:
    MobileCreateDocPill(QString tag, std::function<void()> onRemove) : _tag(std::move(tag)) {
        // The whole pill is the tap target; the "x" is only painted.
        setOnTap(std::move(onRemove));
        // Set on the widget so that sizeHint() measures with the same font that paintEvent() draws
        // with.
        setFont(mobileKitFont(MobileTextStyle::labelLarge, true));
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("MobileCreateDocPill"));
        setProperty("tag", _tag);
    }
    QSize sizeHint() const override {
        // Beside the name stand 12 of padding, a gap of 6, the icon's 18 and 12 of padding, 48 in
        // all: a name 50.3 wide gives 51 + 48 = 99. Rounding up keeps a fraction of a pixel from
        // eliding the name.
        return QSize(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(_tag))) + 12 + 6 + 18 + 12, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::of(this).primary);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const QColor on = MobileKitColors::of(this).surface;
        p.setPen(on);
        // The name gets what the same 48 leave over, so it is elided only when the layout makes
        // the pill narrower than its hint.
        const QRectF text(12, 0, width() - 12 - 6 - 18 - 12, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(font()).elidedText(_tag, Qt::ElideRight, text.width()));
        paintMobileIcon(p, QRectF(width() - 12 - 18, (height() - 18) / 2.0, 18, 18), MobileIcon(QStringLiteral("x")), on);
    }

private:
    QString _tag;
};

// A tag row of the sheet: icon, label, a check mark when selected.
class MobileCreateDocTagItem : public MobileDocTappable<QWidget> {
public:
    // The selected state is fixed for the life of the row; the sheet shows a change by building
    // new rows.
    MobileCreateDocTagItem(QString label, QString icon, bool selected, std::function<void()> onTap)
        : _label(std::move(label)), _icon(std::move(icon)), _selected(selected) {
        setOnTap(std::move(onTap));
        setMinimumHeight(52);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("MobileCreateDocTagItem"));
        setProperty("label", _label);
        setProperty("selected", _selected);
    }
    QSize sizeHint() const override { return QSize(200, 52); }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors c = MobileKitColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_selected ? MobileKitColors::at(c.primary, 32) : c.outlineVariant, 1));
        p.setBrush(_selected ? MobileKitColors::at(c.primary, 12) : c.surface);
        // Moved in by half a pixel so that the line of width 1 lies wholly inside the widget
        // instead of being cut at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        paintMobileIcon(p, QRectF(12, (height() - 24) / 2.0, 24, 24), MobileIcon(_icon), _selected ? c.primary : c.onSurfaceVariant);
        QFont f = mobileKitFont(MobileTextStyle::bodyMedium, _selected);
        if (!_selected)
            f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(c.onSurface);
        // A selected row also keeps 48 free on the right for the check mark. At a width of 300 its
        // label gets 300 - 48 - 48 = 204, an unselected one 300 - 48 - 12 = 240.
        const double right = _selected ? 12 + 24 + 12 : 12;
        const QRectF text(12 + 24 + 12, 0, width() - 48 - right, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(f).elidedText(_label, Qt::ElideRight, text.width()));
        if (_selected)
            paintMobileIcon(p, QRectF(width() - 12 - 24, (height() - 24) / 2.0, 24, 24), MobileIcon(QStringLiteral("check")), c.primary);
    }

private:
    QString _label, _icon;
    bool _selected;
};

// The area showing the selected tags; a tap anywhere opens the sheet.
class MobileCreateDocTagArea : public MobileDocTappable<QWidget> {
public:
    explicit MobileCreateDocTagArea(std::function<void()> onTap) {
        setOnTap(std::move(onTap));
        // As high as the tag button beside it, so the row keeps its height when the hint gives way
        // to a single line of pills.
        setMinimumHeight(48);
        setCursor(Qt::PointingHandCursor);
    }
};

// The sheet's card: rounded top, outline, surface.
class MobileCreateDocSheetCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors c = MobileKitColors::of(this);
        QPainter p(this);
        paintMobileSheetCard(p, QRectF(rect()), 22, c.surface, c.outlineVariant);
    }
};

} // namespace

// ---- page ----

MobileCreateDocPage::MobileCreateDocPage(MobileCreateDocController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileCreateDocPage"));
    // The callbacks below capture this guarded pointer, so one that runs after the page is gone
    // does nothing.
    QPointer<MobileCreateDocPage> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 12, 0);
    // Leaves with false, which push() hands to its caller as "nothing created". On a page that
    // cannot be popped the tap does nothing.
    QWidget *back = mobileDocBarButton(QStringLiteral("arrow-left"), QStringLiteral("返回"), [self] {
        if (self && Routes::of(self).canPop())
            Routes::of(self).pop(false);
    });
    row->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new MobileKitText(QStringLiteral("创建文档仓库"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    titles->addWidget(title);
    titles->addWidget(new MobileKitText(QStringLiteral("标题、描述和标签"), MobileTextStyle::caption, false,
                                        MobileKitText::Role::onSurfaceVariant, 1));
    row->addLayout(titles, 1);
    column->addWidget(bar);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, MobileKitColors::of(this).outlineVariant);
    line->setPalette(pal);
    column->addWidget(line);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The form follows the viewport's width and, with the horizontal bar off, scrolls only in
    // height.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    new MobileTouchScroll(scroll);
    auto *form = new QWidget;
    auto *box = new QVBoxLayout(form);
    box->setContentsMargins(24, 24, 24, 24);
    box->setSpacing(0);
    box->addWidget(mobileCreateDocLabel(QStringLiteral("仓库标题")));
    box->addSpacing(8);
    SettingsFieldOptions titleOptions;
    titleOptions.hint = QStringLiteral("请输入仓库标题");
    // Bound to the controller's text, so submit() and createDoc() read the title there without any
    // copying here.
    _titleField = settingsBoundField(controller->titleController(), titleOptions);
    _titleField->setObjectName(QStringLiteral("MobileCreateDocTitle"));
    // Confirming the title field takes the same way as the create button, with the same checks.
    connect(_titleField, &DesktopTextField::submitted, this, [self] {
        if (self)
            fireAndForget(self->submit());
    });
    box->addWidget(_titleField);
    box->addSpacing(18);
    box->addWidget(mobileCreateDocLabel(QStringLiteral("仓库描述")));
    box->addSpacing(8);
    _description = new QPlainTextEdit;
    _description->setObjectName(QStringLiteral("MobileCreateDocDescription"));
    _description->setPlaceholderText(QStringLiteral("请输入仓库描述（可选）"));
    const int lineHeight = QFontMetrics(_description->font()).lineSpacing();
    _description->setMinimumHeight(lineHeight * 2 + 26);
    _description->setMaximumHeight(lineHeight * 5 + 26);
    {
        // Outlined like the title field: the surface colour as fill (the viewport too), 12 of inner padding
        // (the document keeps 4 of its own), the primary colour's line while focused.
        const MobileKitColors colors = MobileKitColors::of(this);
        _description->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                           " padding: 8px; } QPlainTextEdit:focus { border: 1px solid %4; }")
                .arg(colors.surface.name(QColor::HexArgb), colors.onSurface.name(QColor::HexArgb),
                     colors.outlineVariant.name(QColor::HexArgb), colors.primary.name(QColor::HexArgb)));
    }
    // This editor isn't bound like the title field, so each change is copied to the controller.
    // The copy goes one way: text set on the controller would not appear in the editor.
    connect(_description, &QPlainTextEdit::textChanged, this, [self] {
        if (self && self->createController())
            self->createController()->descriptionController()->setText(self->_description->toPlainText());
    });
    box->addWidget(_description);
    box->addSpacing(18);
    box->addWidget(mobileCreateDocLabel(QStringLiteral("标签")));
    box->addSpacing(8);
    auto *tagRow = new QHBoxLayout;
    tagRow->setSpacing(8);
    auto *tagButton = new DesktopButton({.icon = QStringLiteral("tag"), .tooltip = QStringLiteral("选择标签"),
                                         .style = [](const DesktopTheme &t) {
                                             // The primary colour at 14 % under the icon in the primary colour.
                                             DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t, false, false);
                                             // Copied out of the theme, because the colour
                                             // functions below are kept in the returned style and
                                             // must not refer to the parameter.
                                             const QColor primary = t.primary;
                                             QColor soft = primary;
                                             soft.setAlphaF(0.14);
                                             // Both functions ignore the control states, so the
                                             // button keeps these colours when hovered or pressed.
                                             s.backgroundColor = [soft](ControlStates) -> std::optional<QColor> { return soft; };
                                             s.foregroundColor = [primary](ControlStates) -> std::optional<QColor> { return primary; };
                                             s.fixedSize = QSizeF(48, 48);
                                             // Half of the 48 above, which makes the button a
                                             // circle.
                                             s.radius = 24;
                                             return s;
                                         },
                                         .onPressed = [self] {
                                             if (self)
                                                 fireAndForget(self->showTagSheet());
                                         },
                                         .iconSize = 22});
    tagButton->setFixedSize(48, 48);
    _tagButton = tagButton;
    tagRow->addWidget(tagButton, 0, Qt::AlignTop);
    // Does the same as the button, so the empty space beside the hint or the pills opens the sheet
    // too.
    _tagArea = new MobileCreateDocTagArea([self] {
        if (self)
            fireAndForget(self->showTagSheet());
    });
    auto *area = new QVBoxLayout(_tagArea);
    area->setContentsMargins(0, 0, 0, 0);
    // The hint and the pills share this area; build() shows the hint only while no tag is
    // selected.
    _tagHint = new MobileKitText(QStringLiteral("点击图标选择标签"), MobileTextStyle::bodyMedium, false,
                                 MobileKitText::Role::onSurfaceVariant, 1);
    area->addWidget(_tagHint, 0, Qt::AlignVCenter);
    auto *pills = new QWidget;
    // build() finds the holder by this name, so both places must change together.
    pills->setObjectName(QStringLiteral("MobileCreateDocPills"));
    // Becomes the holder's layout, through which build() adds and removes the pills; they wrap
    // into further lines with gaps of 8.
    new SettingsWrapLayout(pills, 8, 8);
    area->addWidget(pills);
    tagRow->addWidget(_tagArea, 1);
    box->addLayout(tagRow);
    box->addSpacing(30);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                      .style = [](const DesktopTheme &t) { return settingsButtonStyle(t, SettingsButtonKind::outlined); },
                                      .onPressed = [self] {
                                          if (self && Routes::of(self).canPop())
                                              Routes::of(self).pop(false);
                                      }});
    cancel->setFixedHeight(42);
    _cancel = cancel;
    actions->addWidget(cancel, 1);
    _create = new DesktopButton({.label = QStringLiteral("创建"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                 .onPressed = [self] {
                                     if (self)
                                         fireAndForget(self->submit());
                                 }});
    _create->setFixedHeight(42);
    _create->setObjectName(QStringLiteral("MobileCreateDocCreate"));
    // Stretch 2 against the 1 of the cancel button: of a row 312 wide, 12 go to the gap, 100 to
    // cancel and 200 to create.
    actions->addWidget(_create, 2);
    box->addLayout(actions);
    // Takes the spare height on a tall screen, so the fields stay together at the top.
    box->addStretch(1);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);
}

// Null when the view has no controller of this type, so callers check the result before they use
// it.
MobileCreateDocController *MobileCreateDocPage::createController() const {
    return qobject_cast<MobileCreateDocController *>(controller());
}

// Completes when the page has left the route: true after a successful creation, false after going
// back, cancelling or a null context.
QCoro::Task<bool> MobileCreateDocPage::push(QWidget *context) {
    if (!context)
        co_return false;
    std::function<QWidget *(QWidget *)> build = [](QWidget *) -> QWidget * {
        auto *controller = new MobileCreateDocController;
        auto *page = new MobileCreateDocPage(controller);
        // Ties the controller's life to the page: whatever destroys the page also destroys the
        // controller and its texts.
        controller->setParent(page);
        return page;
    };
    const QVariant result = co_await Routes::of(context).pushPage(std::move(build));
    // A page closed without a result gives an empty variant. The type is checked first, so that
    // only a real bool true counts as created.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

void MobileCreateDocPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), MobileKitColors::of(this).surface);
}

// Brings the widgets in line with the controller after an update. The busy state and the pills are
// compared with what was shown last, so an update that changes neither leaves them alone.
void MobileCreateDocPage::build() {
    MobileCreateDocController *c = createController();
    if (!c)
        return;
    const bool busy = c->isCreating();
    if (busy != _shownBusy) {
        _shownBusy = busy;
        setSettingsButtonBusy(_create, busy, 16);
    }
    const QStringList tags = c->tagPopupController()->selectTags;
    // Stands before the early return below, so the hint is right even when the pills need no
    // change.
    _tagHint->setVisible(tags.isEmpty());
    // The order counts as well: the same tags in another order are built anew.
    if (tags == _shownTags && _pills.size() == tags.size())
        return;
    _shownTags = tags;
    QWidget *holder = _tagArea->findChild<QWidget *>(QStringLiteral("MobileCreateDocPills"));
    // The update can come from the tap of one of these very pills, so they are deleted later, not
    // while their own handler may still be running. Until then they are taken out of the layout
    // and hidden, or old and new pills would show together.
    for (QWidget *p : std::as_const(_pills)) {
        holder->layout()->removeWidget(p);
        p->hide();
        p->deleteLater();
    }
    _pills.clear();
    QPointer<MobileCreateDocPage> self(this);
    for (const QString &tag : tags) {
        // The tag is captured by value, since the loop's reference does not last until the tap.
        auto *pill = new MobileCreateDocPill(tag, [self, tag] {
            if (self && self->createController())
                self->createController()->removeTag(tag);
        });
        holder->layout()->addWidget(pill);
        _pills << pill;
    }
    holder->setVisible(!tags.isEmpty());
}

// Reached from the create button and from the title field, hence the check for a running creation
// here: the field can submit while the button is busy.
QCoro::Task<> MobileCreateDocPage::submit() {
    QPointer<MobileCreateDocPage> self(this);
    MobileCreateDocController *c = createController();
    if (!c || c->isCreating())
        co_return;
    // A title of spaces only counts as empty. createDoc() refuses it too, but silently; the
    // message for the user comes from here.
    if (c->titleController()->text().trimmed().isEmpty()) {
        _titleField->setErrorText(QStringLiteral("请输入仓库标题"));
        co_return;
    }
    // Removes the message that an earlier attempt with an empty title may have left.
    _titleField->setErrorText(std::nullopt);
    // Busy at once, before the store answers: a second tap finds the button disabled.
    _shownBusy = true;
    // _shownBusy is set along with the button. When createDoc() clears its flag, after a failure
    // too, build() sees the difference and makes the button usable again.
    setSettingsButtonBusy(_create, true, 16);
    // An exception of the service leaves this coroutine here and goes to fireAndForget(); the page
    // is not popped and keeps what was entered.
    const bool created = co_await c->createDoc();
    // The user may have left during the wait. Popping is limited to a page that still exists and
    // is visible, as it could otherwise close whatever is on top by then.
    if (created && self && self->isVisible() && Routes::of(self).canPop())
        Routes::of(self).pop(true);
}

QCoro::Task<> MobileCreateDocPage::showTagSheet() {
    QPointer<MobileCreateDocPage> self(this);
    MobileCreateDocController *c = createController();
    if (!c)
        co_return;
    QPointer<TagPopupController> tags = c->tagPopupController();
    // Read again before each opening, so the sheet starts with the current tags.
    co_await tags->refresh();
    // Page and tag controller can both have gone during the refresh, so both are checked before
    // the sheet is built.
    if (!self || !tags)
        co_return;
    std::function<QWidget *()> builder = [tags]() -> QWidget * {
        auto *card = new MobileCreateDocSheetCard;
        card->setObjectName(QStringLiteral("MobileCreateDocTagSheetCard"));
        auto *box = new QVBoxLayout(card);
        box->setContentsMargins(0, 0, 0, 0);
        // Unlike in push(), the sheet does not become the controller's parent. The tag controller
        // stays with the page's controller and keeps the selection after the sheet is destroyed.
        box->addWidget(new MobileCreateDocTagSheet(tags));
        return card;
    };
    co_await showDrawboardBottomSheet(this, std::move(builder), 0.76, false);
    // The sheet's taps change the tag controller, whose view is the sheet. The page's own
    // controller is told here, once the sheet has closed, so that the pills follow the new
    // selection.
    if (self && self->createController())
        self->createController()->updateView();
}

// ---- tag sheet ----

MobileCreateDocTagSheet::MobileCreateDocTagSheet(TagPopupController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileCreateDocTagSheet"));
    QPointer<MobileCreateDocTagSheet> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(10);
    auto *handle = new MobileSheetHandle;
    handle->setFixedSize(38, 4);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *head = new QHBoxLayout;
    head->addWidget(new MobileKitText(QStringLiteral("选择标签"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1), 1);
    auto *close = settingsIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [self] {
        if (self)
            closeDesktopDialog(self);
    });
    close->setObjectName(QStringLiteral("MobileCreateDocTagSheetClose"));
    head->addWidget(close);
    column->addLayout(head);
    SettingsFieldOptions options;
    options.hint = QStringLiteral("搜索标签");
    options.prefixIcon = QStringLiteral("search");
    // The search text lives in the tag controller's input; build() reads it there to decide on the
    // add row and the clear button.
    _field = settingsBoundField(controller->inputController(), options);
    _field->setObjectName(QStringLiteral("MobileCreateDocTagSearch"));
    // Filters while typing. The handler only passes the text on; the rows come from filteredTags
    // in build().
    connect(_field, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self)
            if (auto *t = qobject_cast<TagPopupController *>(self->controller()))
                t->searchTag(text);
    });
    // Confirming adds the typed text as the add row does, but also when the name already exists
    // and that row is not offered. Blank text is ignored.
    connect(_field, &DesktopTextField::submitted, this, [self](const QString &text) {
        if (!self || text.trimmed().isEmpty())
            return;
        if (auto *t = qobject_cast<TagPopupController *>(self->controller()))
            t->addTag();
    });
    DesktopButton *clear = settingsIconButton(QStringLiteral("x"), QStringLiteral("清空"), [self] {
        if (self)
            if (auto *t = qobject_cast<TagPopupController *>(self->controller()))
                t->clearInputTag();
    }, 16);
    // build() looks the button up by this name to hide it while the input is blank.
    clear->setObjectName(QStringLiteral("MobileCreateDocTagSearchClear"));
    attachSettingsFieldButtons(_field, {clear});
    column->addWidget(_field);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    new MobileTouchScroll(scroll);
    _list = new QWidget;
    auto *list = new QVBoxLayout(_list);
    list->setContentsMargins(0, 0, 0, 12);
    list->setSpacing(8);
    _noMatch = new MobileKitText(QStringLiteral("暂无匹配标签"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 1);
    _noMatch->setAlignment(Qt::AlignHCenter);
    list->addWidget(_noMatch);
    // The message and this stretch stay at the end for good: build() inserts its rows before them,
    // and the stretch keeps few rows at the top.
    list->addStretch(1);
    scroll->setWidget(_list);
    scroll->setMinimumHeight(260);
    column->addWidget(scroll, 1);
}

// The labels in the order shown. An add row comes first and carries its full text, such as
// "添加标签：abc".
QStringList MobileCreateDocTagSheet::itemLabels() const {
    QStringList out;
    for (QWidget *w : _items)
        out << w->property("label").toString();
    return out;
}

// Asks whether the message would show if the sheet did, so the answer also holds before the sheet
// is on screen, when isVisible() would be false.
bool MobileCreateDocTagSheet::showsNoMatch() const { return _noMatch->isVisibleTo(const_cast<MobileCreateDocTagSheet *>(this)); }

// Replaces every row on each update instead of comparing, since typing changes the matches and a
// tap changes a row's check mark.
void MobileCreateDocTagSheet::build() {
    auto *t = qobject_cast<TagPopupController *>(controller());
    if (!t)
        return;
    const QString typed = t->inputController()->text().trimmed();
    if (auto *clear = findChild<QWidget *>(QStringLiteral("MobileCreateDocTagSearchClear")))
        clear->setVisible(!typed.isEmpty());
    // Compared with all tags, not just the filtered ones, and exactly: with "Work" present, typing
    // "Work " offers nothing to add because the spaces are trimmed, while "work" does.
    const bool canAdd = !typed.isEmpty() && !t->allTags.contains(typed);
    // Deleted later for the same reason as the pills: the tap of one of these rows can be what
    // started this update.
    for (QWidget *w : std::as_const(_items)) {
        _list->layout()->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    _items.clear();
    // The constructor gave the list this layout type; the cast is needed for insertWidget(), which
    // a plain QLayout lacks.
    auto *list = static_cast<QVBoxLayout *>(_list->layout());
    QPointer<TagPopupController> tags = t;
    // Counts the place of the next row from the top. With an add row and two matches they take 0,
    // 1 and 2, and the message moves to 3.
    int at = 0;
    if (canAdd) {
        auto *add = new MobileCreateDocTagItem(QStringLiteral("添加标签：") + typed, QStringLiteral("circle-plus"), false, [tags] {
            if (tags)
                tags->addTag();
        });
        list->insertWidget(at++, add);
        _items << add;
    }
    for (const QString &name : std::as_const(t->filteredTags)) {
        // The check mark is fixed from the selection as it is now; a tap toggles the tag and the
        // next build() draws the new state.
        auto *item = new MobileCreateDocTagItem(name, QStringLiteral("tag"), t->isSelected(name), [tags, name] {
            if (tags)
                tags->toggleTag(name);
        });
        list->insertWidget(at++, item);
        _items << item;
    }
    // The add row counts as an item, so an unknown name shows the offer to add it rather than this
    // message. With a blank input the message means that there are no tags to list.
    _noMatch->setVisible(_items.isEmpty());
}

} // namespace zorv
