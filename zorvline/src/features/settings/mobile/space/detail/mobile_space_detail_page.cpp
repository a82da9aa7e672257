/*
 * Shows one space in detail on the phone and leads on to its key, server and import pages. The
 * view holds a fixed frame with a scroll area, and build() replaces the whole content of that area
 * from the controller's state: loading, missing, or the cards of the space. The name field is the
 * one input that outlives these rebuilds, so it moves between the view and the editor card. Tiles,
 * pills and editor buttons are tagged with their labels as they are made, and the lookup methods
 * find them again by those tags in the content now shown.
 */
#include "features/settings/mobile/space/detail/mobile_space_detail_page.h"
#include "moc_mobile_space_detail_page.cpp"

#include "core/route/routes.h"
#include "core/space/space_config_service.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "kit/settings/settings_controls.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace zorv {

namespace {

// Shared by the key pill in the hero card and the key card below, so both mark a configured key
// with the same colour.
const QColor &mobileSpaceDetailGreen() {
    static const QColor green(0x2E, 0x7D, 0x32);
    return green;
}

// Builds an info row and tags it twice: the object name is what part() searches for, and the
// "tileLabel" property is what rows() and value() read. A row made without this helper stays out
// of rows() unless it is a section label. With no onTap given, the tile receives an empty
// function, as the path, time and key type rows do.
MobileInfoTile *mobileSpaceDetailTile(const QString &name, const QString &icon, const QString &label, const QString &value,
                                      int lines, QWidget *trailing = nullptr, std::function<void()> onTap = {},
                                      std::optional<QColor> iconColor = std::nullopt) {
    MobileInfoTile::Settings s;
    s.icon = icon;
    s.label = label;
    s.value = value;
    s.maxLines = lines;
    s.trailing = trailing;
    s.onTap = std::move(onTap);
    s.iconColor = iconColor;
    auto *tile = new MobileInfoTile(s);
    tile->setObjectName(name);
    tile->setProperty("tileLabel", label);
    return tile;
}

} // namespace

// ---- controller

MobileSpaceDetailController::MobileSpaceDetailController(std::optional<QString> id)
    : SpaceDetailDialogController(id.value_or(QString())) {}

// Carries an edit in progress over when a new controller takes the place of an old one of the same
// type. The old id wins over the one given to the constructor, and the draft text is copied along
// with isEditingName, so a half-typed name stays in the editor. A previous controller of another
// type, or this same object, changes nothing.
void MobileSpaceDetailController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = qobject_cast<MobileSpaceDetailController *>(previous); old && old != this) {
        spaceId = old->spaceId;
        space = old->space;
        nameController->setText(old->nameController->text());
        isEditingName = old->isEditingName;
    }
}

void MobileSpaceDetailController::navigateToKeyDetail() {
    if (isActive && context)
        fireAndForget(Routes::of(context).push(QStringLiteral("/mobile/space/key-detail"),
                                               QVariantMap{{QStringLiteral("uuid"), spaceId}}));
}

void MobileSpaceDetailController::navigateToServerConfig() {
    if (isActive && context)
        fireAndForget(Routes::of(context).push(QStringLiteral("/mobile/space/server-config"),
                                               QVariantMap{{QStringLiteral("uuid"), spaceId}}));
}

QCoro::Task<> MobileSpaceDetailController::navigateToImport() {
    if (!isActive || !context)
        co_return;
    // Taken before the first co_await, because the context may be gone once the switch has
    // finished. The QPointer turns null if the router itself dies meanwhile, and the push is then
    // skipped.
    QPointer<Router> router(&Routes::of(context));
    // The import wizard works on the current space: another space is made current first.
    if (space && space->uuidText() != SpaceConfigService::instance().getCurrentSpaceId()) {
        // A switch that reports false ends the navigation here, so the import wizard does not open
        // on a different space from the one shown.
        const bool switched = co_await MobileSpaceSwitch::run(router, context, *space);
        if (!switched)
            co_return;
    }
    if (router)
        fireAndForget(router->push(QStringLiteral("/mobile/import/source")));
}

// Sorts the sync state into three names that syncServerCard() turns into tiles. A non-empty server
// config wins even without a server type. Example: type set and config empty gives "typed"; no
// type and an empty config gives "none"; no space loaded also gives "none".
QString MobileSpaceDetailController::serverCardCase() const {
    if (space && space->serverConfig && !space->serverConfig->isEmpty())
        return QStringLiteral("configured");
    if (!space || !space->serverType)
        return QStringLiteral("none");
    return QStringLiteral("typed");
}

// ---- view

MobileSpaceDetailView::MobileSpaceDetailView(MobileSpaceDetailController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileSpaceDetailView"));
    // The refresh handler is stored outside the view, so it holds a QPointer rather than this. It
    // reads self before its first suspension and touches neither view nor controller after the
    // await, so either may go away while the refresh runs.
    QPointer<MobileSpaceDetailView> self(this);
    _scroll = mobileSpaceScrollArea(nullptr);
    _pull = new MobileTouchScroll(_scroll);
    _pull->setRefreshHandler([self]() -> QCoro::Task<> {
        QPointer<MobileSpaceDetailController> owner = self ? self->detailController() : nullptr;
        if (owner)
            co_await owner->refresh();
    });
    // Created once and bound to the controller's nameController, not rebuilt with the cards, so
    // the input survives each build(). It waits hidden as a child of the view until nameCard()
    // places it in the editor.
    _nameField = settingsBoundField(controller->nameController, {.hint = QStringLiteral("请输入空间名称")});
    _nameField->setObjectName(QStringLiteral("MobileSpaceNameField"));
    _nameField->setParent(this);
    _nameField->hide();
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The frame takes the scroll area once; later rebuilds only exchange the widget inside it.
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("空间详情"), _scroll));
}

QWidget *MobileSpaceDetailView::buildRoute(QWidget *, const RouteState &state) {
    const QVariant uuid = state.arguments.value(QStringLiteral("uuid"));
    // An argument that is missing or not a string becomes nullopt, which the controller's
    // constructor turns into an empty id. No conversion is tried, so a number passed as "uuid"
    // also ends up as an empty id.
    auto *controller = new MobileSpaceDetailController(uuid.typeId() == QMetaType::QString ? std::optional<QString>(uuid.toString())
                                                                                         : std::nullopt);
    auto *view = new MobileSpaceDetailView(controller);
    // The view becomes the controller's parent, so the two are destroyed together and the caller
    // only has to own the returned widget.
    controller->setParent(view);
    return view;
}

// Null when the attached controller is of another type; build() checks for this and leaves the
// page as it is.
MobileSpaceDetailController *MobileSpaceDetailView::detailController() const {
    return qobject_cast<MobileSpaceDetailController *>(controller());
}

// Searches only the content now in the scroll area, so cards from an earlier build are not found
// even if they still await deletion. Null before the first build.
QWidget *MobileSpaceDetailView::part(const QString &name) const {
    return _scroll->widget() ? _scroll->widget()->findChild<QWidget *>(name) : nullptr;
}

// Follows the order of the child widgets, which is the order in which build() added them. While
// the name is being edited, its row is missing here, since the editor card carries no "tileLabel".
QStringList MobileSpaceDetailView::rows() const {
    QStringList out;
    if (!_scroll->widget())
        return out;
    for (QWidget *w : _scroll->widget()->findChildren<QWidget *>()) {
        if (auto *section = qobject_cast<MobileSectionLabel *>(w))
            out << section->label()->text();
        else if (w->property("tileLabel").isValid())
            out << w->property("tileLabel").toString();
    }
    return out;
}

// The first tile with this label wins. A label not on show gives a null string; the space name
// does so while its editor is open.
QString MobileSpaceDetailView::value(const QString &label) const {
    if (_scroll->widget())
        for (MobileInfoTile *t : _scroll->widget()->findChildren<MobileInfoTile *>())
            if (t->property("tileLabel").toString() == label)
                return t->valueText()->text();
    return QString();
}

QStringList MobileSpaceDetailView::heroPills() const {
    QStringList out;
    if (QWidget *hero = part(QStringLiteral("MobileSpaceHero")))
        for (MobileStatusPill *p : hero->findChildren<MobileStatusPill *>())
            out << p->property("pillLabel").toString();
    return out;
}

// Works only while the editor is open: build() empties the button map and nameCard() fills it
// again in editing mode. An unknown label yields null, and the call does nothing.
void MobileSpaceDetailView::pressEditor(const QString &label) {
    if (auto *b = qobject_cast<DesktopButton *>(_editorButtons.value(label)))
        b->click();
}

QCoro::Task<> MobileSpaceDetailView::showModifySyncModeDialog(QWidget *context) {
    auto *message = new MobileKitText(QStringLiteral("修改同步模式功能开发中，请稍后再试。"), MobileTextStyle::bodyMedium, false,
                                      MobileKitText::Role::onSurface, 0);
    DesktopButton *ok = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("确定")}, {});
    auto *card = new MobileAlertCard(QStringLiteral("修改同步模式"), message, {ok});
    card->setObjectName(QStringLiteral("MobileSpaceModifySyncMode"));
    QPointer<QWidget> guard(card);
    // Connected after the card is made, because the button must exist to be handed to the card and
    // its handler needs the card to close. The guard covers a press that arrives when the card is
    // already gone.
    ok->setOnPressed([guard] {
        if (guard)
            closeDesktopDialog(guard, QVariant());
    });
    co_await MobileDialog::showCard(context, card);
}

// Needs a loaded space, since it dereferences c->space; build() calls it only in the branch that
// has checked this.
QWidget *MobileSpaceDetailView::heroCard() {
    MobileSpaceDetailController *c = detailController();
    auto *pillsBox = new QWidget;
    auto *pills = new QHBoxLayout(pillsBox);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(6);
    auto pill = [&](const QString &label, std::optional<QColor> color, const QString &iconName) {
        MobileStatusPill::Settings s;
        s.label = label;
        s.color = color;
        s.icon = MobileIcon(iconName);
        auto *p = new MobileStatusPill(s);
        p->setProperty("pillLabel", label);
        pills->addWidget(p);
    };
    // This pill is present with or without a server type, and only its icon and label differ. The
    // key pill is added only when a key config exists, so heroPills() returns one or two entries.
    pill(mobileSpaceServerLabel(c->space->serverType), std::nullopt,
         c->space->serverType ? QStringLiteral("cloud-check") : QStringLiteral("cloud-off"));
    if (c->getKeyConfig())
        pill(QStringLiteral("已配置密钥"), mobileSpaceDetailGreen(), QStringLiteral("key-round"));
    pills->addStretch(1);
    return mobileSpaceSummaryCard(QStringLiteral("layout-grid"), mobileSpaceName(*c->space), pillsBox, QStringLiteral("MobileSpaceHero"));
}

// Returns either a tappable tile or the editor card, depending on isEditingName. Like heroCard(),
// it relies on c->space being set.
QWidget *MobileSpaceDetailView::nameCard() {
    MobileSpaceDetailController *c = detailController();
    QPointer<MobileSpaceDetailController> guard(c);
    const MobileKitColors colors = MobileKitColors::of(this);
    if (!c->isEditingName) {
        _nameField->hide();
        _nameField->setParent(this);
        return mobileSpaceDetailTile(QStringLiteral("MobileSpaceNameTile"), QStringLiteral("pencil-line"),
                                     QStringLiteral("空间名称"), mobileSpaceName(*c->space), 3,
                                     mobileAdaptiveIcon(QStringLiteral("pencil"), colors.onSurfaceVariant, 18), [guard] {
                                         if (guard)
                                             guard->startEditingName();
                                     });
    }
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    MobileIconBox::Settings icon;
    icon.icon = QStringLiteral("pencil-line");
    header->addWidget(new MobileIconBox(icon));
    header->addWidget(new MobileKitText(QStringLiteral("空间名称"), MobileTextStyle::titleSmall, true,
                                        MobileKitText::Role::onSurface, 1), 1);
    column->addLayout(header);
    spaceWizardShowField(_nameField, QString(), QStringLiteral("请输入空间名称"), QString());
    // Adding the field to this layout makes it a descendant of the card, so it would be destroyed
    // with the card. build() takes it back before dropping the old content.
    column->addWidget(_nameField);
    QPointer<DesktopTextField> field(_nameField);
    // Focus waits for the next turn of the event loop, because the card is not yet in the scroll
    // area while nameCard() runs. If another build hides the field before then, the visibility
    // test leaves the focus alone. Each rebuild in editing mode asks for the focus again.
    QTimer::singleShot(0, _nameField, [field] {
        if (field && field->isVisible())
            field->edit()->setFocus();
    });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    DesktopButton *cancel = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("取消")}, [guard] {
        if (guard)
            guard->cancelEditingName();
    });
    DesktopButton *save = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("保存")}, [guard] {
        if (guard)
            fireAndForget(guard->saveName());
    });
    // Registered under the visible labels so that pressEditor() can find them.
    _editorButtons.insert(QStringLiteral("取消"), cancel);
    _editorButtons.insert(QStringLiteral("保存"), save);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    MobileSurfaceCard::Settings s;
    s.child = inner;
    s.padding = QMarginsF(14, 14, 14, 14);
    s.margin = QMarginsF(0, 0, 0, 8);
    auto *card = new MobileSurfaceCard(s);
    card->setObjectName(QStringLiteral("MobileSpaceNameEditor"));
    return card;
}

// Maps serverCardCase() to a tile: "configured" opens the server settings and "none" opens the
// sync mode dialog. The object name is the same in each case, so part() finds the card whatever
// the state.
QWidget *MobileSpaceDetailView::syncServerCard() {
    MobileSpaceDetailController *c = detailController();
    QPointer<MobileSpaceDetailController> guard(c);
    QPointer<MobileSpaceDetailView> self(this);
    const MobileKitColors colors = MobileKitColors::of(this);
    const QString kind = c->serverCardCase();
    const QString label = mobileSpaceServerLabel(c->space->serverType);
    if (kind == u"configured")
        return mobileSpaceDetailTile(QStringLiteral("MobileSpaceServerCard"), QStringLiteral("cloud-check"),
                                     QStringLiteral("同步服务器"), label, 3,
                                     mobileAdaptiveIcon(QStringLiteral("settings"), colors.primary, 18), [guard] {
                                         if (guard)
                                             guard->navigateToServerConfig();
                                     });
    if (kind == u"none")
        return mobileSpaceDetailTile(QStringLiteral("MobileSpaceServerCard"), QStringLiteral("cloud-off"),
                                     QStringLiteral("同步服务器"), label, 3,
                                     mobileAdaptiveIcon(QStringLiteral("pencil"), colors.onSurfaceVariant, 18), [self] {
                                         if (self)
                                             fireAndForget(showModifySyncModeDialog(self));
                                     });
    return mobileSpaceDetailTile(QStringLiteral("MobileSpaceServerCard"), QStringLiteral("cloud-off"),
                                 QStringLiteral("同步服务器"), label, 3,
                                 mobileAdaptiveIcon(QStringLiteral("chevron-right"), colors.onSurfaceVariant, 18));
}

void MobileSpaceDetailView::build() {
    MobileSpaceDetailController *c = detailController();
    if (!c)
        return;
    QPointer<MobileSpaceDetailController> guard(c);
    const MobileKitColors colors = MobileKitColors::of(this);
    // Read before the content is exchanged, because the new widget would otherwise start at the
    // top; it is put back at the end of build().
    const int scrolled = _scroll->verticalScrollBar()->value();
    // The map points to buttons of the content about to be dropped, so it is emptied first;
    // nameCard() fills it again only when the editor is shown.
    _editorButtons.clear();
    // In editing mode the field still sits inside the old card. Moving it back to the view saves
    // it from being deleted along with that content, and the next editor card can then take it
    // again.
    _nameField->hide();
    _nameField->setParent(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 8, 10, 24);
    column->setSpacing(8);
    // Tested before the missing case, because the space may still be unset while it loads; the
    // other order would report it as deleted during each such load.
    if (c->isLoading()) {
        _state = QStringLiteral("loading");
        column->addWidget(mobileSpaceLoadingText(), 1);
    } else if (!c->space) {
        _state = QStringLiteral("missing");
        MobileEmptyState::Settings empty;
        empty.icon = QStringLiteral("circle-alert");
        empty.title = QStringLiteral("空间不存在");
        empty.message = QStringLiteral("当前空间可能已被删除，请返回空间列表重新选择。");
        column->addWidget(new MobileEmptyState(empty));
        column->addStretch(1);
    } else {
        _state = QStringLiteral("space");
        const SpaceConfig &space = *c->space;
        // Read once for both the key card and the key section further down, so the two appear or
        // stay away together.
        const std::optional<Json> key = c->getKeyConfig();
        column->addWidget(heroCard());
        column->addWidget(new MobileSectionLabel(QStringLiteral("基础信息")));
        column->addWidget(nameCard());
        // An unset path and an empty one are treated alike, and both show the placeholder.
        const QString path = space.storagePath.value_or(QString());
        column->addWidget(mobileSpaceDetailTile(QStringLiteral("MobileSpacePathTile"), QStringLiteral("folder-open"),
                                                QStringLiteral("文件夹路径"), path.isEmpty() ? QStringLiteral("未设置") : path, 4));
        // The row is left out altogether when no creation time is stored, rather than showing a
        // placeholder.
        if (space.createTime)
            column->addWidget(mobileSpaceDetailTile(QStringLiteral("MobileSpaceTimeTile"), QStringLiteral("calendar"),
                                                    QStringLiteral("创建时间"), mobileSpaceDateTime(*space.createTime), 3));
        column->addWidget(new MobileSectionLabel(QStringLiteral("配置")));
        column->addWidget(syncServerCard());
        if (key)
            column->addWidget(mobileSpaceDetailTile(QStringLiteral("MobileSpaceKeyCard"), QStringLiteral("key-round"),
                                                    QStringLiteral("密钥配置"), c->getKeyTypeLabel(), 3,
                                                    mobileAdaptiveIcon(QStringLiteral("chevron-right"), colors.onSurfaceVariant, 18),
                                                    [guard] {
                                                        if (guard)
                                                            guard->navigateToKeyDetail();
                                                    },
                                                    mobileSpaceDetailGreen()));
        // Shown for any loaded space, with or without a key or server, since navigateToImport()
        // makes the space current itself when needed.
        column->addWidget(mobileSpaceDetailTile(
            QStringLiteral("MobileSpaceImportCard"), QStringLiteral("upload"), QStringLiteral("数据导入"),
            QStringLiteral("从本地、其它空间或服务器导入数据"), 3,
            mobileAdaptiveIcon(QStringLiteral("chevron-right"), colors.onSurfaceVariant, 18),
            [guard] {
                if (guard)
                    fireAndForget(guard->navigateToImport());
            },
            QColor(0x7D, 0x52, 0x60)));
        if (key) {
            column->addWidget(new MobileSectionLabel(QStringLiteral("密钥信息")));
            column->addWidget(mobileSpaceDetailTile(QStringLiteral("MobileSpaceKeyTypeTile"), QStringLiteral("key"),
                                                    QStringLiteral("密钥类型"), c->getKeyTypeLabel(), 3));
            column->addWidget(mobileSpaceDetailTile(QStringLiteral("MobileSpaceKeyIdTile"), QStringLiteral("tag"),
                                                    QStringLiteral("密钥标识"),
                                                    mobileSpaceJsonText(*key, "secretKey").value_or(QStringLiteral("未设置")), 2));
        }
        column->addStretch(1);
    }
    // takeWidget() comes first because setWidget() would delete the previous content at once. A
    // tap on the name tile or on an editor button starts inside that content, and deleteLater()
    // lets a handler still running there return before its widgets are destroyed.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(content);
    // The bar clamps the value to its range at this moment: a saved 600 with a range ending at 400
    // becomes 400, so shorter content needs no special case.
    _scroll->verticalScrollBar()->setValue(scrolled);
}

} // namespace zorv
