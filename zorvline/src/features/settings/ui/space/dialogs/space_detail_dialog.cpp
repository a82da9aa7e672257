/*
 * Shows one space as a column of cards and lets the user rename it, copy its path and go on to the
 * server and key dialogs. The controller loads the space through SpaceConfigService into `space`
 * and calls updateView(); build() then replaces the old content with a spinner, a not-found
 * message or the cards. Card handlers call back into the controller, whose coroutines check after
 * a suspension that it still exists. One name field outlives the rebuilds and moves between the
 * dialog and the inline editor. A rename is written to the service first, then read back by
 * refresh().
 */
#include "features/settings/ui/space/dialogs/space_detail_dialog.h"
#include "moc_space_detail_dialog.cpp"

#include "core/space/space_config_service.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "features/settings/ui/space/dialogs/key_config_dialog.h"
#include "features/settings/ui/space/dialogs/space_dialog_frame.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {
// A missing name and an empty one both give the placeholder, so the card and the name field have
// some text to show.
QString spaceDetailName(const SpaceConfig &s) {
    const QString n = s.name.value_or(QString());
    return n.isEmpty() ? QStringLiteral("未命名空间") : n;
}

// Matches the stored type exactly, case included. A missing, empty or unknown type falls through
// to the last label, the one for no sync.
QString spaceDetailServerLabel(const std::optional<QString> &type) {
    const QString t = type.value_or(QString());
    if (t == u"official")
        return QStringLiteral("官方同步服务");
    if (t == u"private")
        return QStringLiteral("私有化部署服务");
    if (t == u"s3")
        return QStringLiteral("S3同步");
    if (t == u"webdav")
        return QStringLiteral("WebDAV同步");
    return QStringLiteral("不同步");
}

// 2024-05-06 07:08:09 in local time.
QString spaceDetailTime(const Moment &m) {
    // The fields are read from the local copy, not from `m`, so the hour and even the date can
    // differ from the stored moment. Single digits are padded: month 5 prints as "05".
    const Moment l = m.toLocal();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", l.year(), l.month(), l.day(), l.hour(), l.minute(), l.second());
}

// A card of the dialog: icon tile, label over value, an optional trailing widget; tappable when onTap is set.
QWidget *spaceDetailCard(const QString &name, const QString &icon, const QString &label, const QString &value, int lines,
                         QWidget *trailing, std::function<void()> onTap) {
    // Only a card with a handler becomes a tap area with a hand cursor; an empty std::function
    // gives a plain widget. Everything below is the same for both kinds.
    QWidget *card = nullptr;
    if (onTap) {
        auto *tap = new SettingsTapArea(std::move(onTap));
        tap->setCursor(Qt::PointingHandCursor);
        card = tap;
    } else {
        card = new QWidget;
    }
    card->setObjectName(name);
    // The tint box fills the card without margins and carries the row, so the padding of 14 and 12
    // lies inside the tinted area.
    auto *tint = new SettingsTintBox(SettingsInk::text(), 0.03, 0.1, 12);
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(tint);
    auto *row = new QHBoxLayout(tint);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new SettingsIconTile(icon, 40, 24, 10, SettingsInk::muted(), 0.1));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(settingsText(label, 12, 400, SettingsInk::muted()));
    DesktopText *v = settingsText(value, 14, 600, SettingsInk::text(), lines);
    // The value text is named after its card, for example "SpacePathCardValue" inside
    // "SpacePathCard", so it can be found apart from the label.
    v->setObjectName(name + QStringLiteral("Value"));
    texts->addWidget(v);
    // Stretch 1 gives the texts the spare width and pushes the trailing widget to the right edge.
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing);
    return card;
}
} // namespace

SpaceDetailDialogController::SpaceDetailDialogController(QString id)
    : spaceId(std::move(id)), nameController(new DesktopTextController(this)) {}

// Returns the key settings only when the stored text parses to a JSON object. Missing, empty or
// malformed text and other JSON values such as an array all give nullopt, which the callers treat
// as a space without a key.
std::optional<Json> SpaceDetailDialogController::getKeyConfig() const {
    if (!space || !space->keyConfig || space->keyConfig->isEmpty())
        return std::nullopt;
    try {
        Json j = Json::parse(space->keyConfig->toStdString()); // own data: our space settings
        if (j.is_object())
            return j;
    } catch (...) {
    }
    return std::nullopt;
}

QString SpaceDetailDialogController::getKeyTypeLabel() const {
    const std::optional<Json> key = getKeyConfig();
    if (!key)
        return QStringLiteral("未配置");
    // A key without "isPublic" counts as public. The contains() test has to come first, because
    // the lookup on a const object cannot add a missing member. Only the boolean true matches:
    // false, or the string "true", gives the non-public label.
    if (!key->contains("isPublic") || (*key)["isPublic"] == true)
        return QStringLiteral("公开");
    return QStringLiteral("非公开");
}

void SpaceDetailDialogController::toast(const QString &text) const {
    // While the controller is not active its context is not used and the toast gets a null one
    // instead.
    SettingsToast::show(isActive ? context.data() : nullptr, text);
}

void SpaceDetailDialogController::onInit(QWidget *, ui::MvcView *) {
    if (!spaceId.isEmpty())
        fireAndForget(refresh());
}

// Reads the space again and rebuilds the view twice, once with the spinner and once with the
// result. A failed read leaves `space` as it was, so an earlier result stays on show; a read that
// finds nothing clears it, which makes build() show the not-found message.
QCoro::Task<> SpaceDetailDialogController::refresh() {
    if (spaceId.isEmpty())
        co_return;
    // The dialog can be closed while the query is running, and the controller goes with it. The
    // members may only be touched after `self` has been checked, on the normal path and in the
    // handler alike.
    QPointer<SpaceDetailDialogController> self(this);
    setIsLoading(true);
    updateView();
    try {
        // The result waits in a local until the check below, since assigning straight to the
        // member would write into a controller that may be gone.
        std::optional<SpaceConfig> loaded = co_await SpaceConfigService::instance().queryConfig(spaceId);
        if (!self)
            co_return;
        space = loaded;
        if (!space)
            toast(QStringLiteral("空间不存在"));
        else
            nameController->setText(spaceDetailName(*space));
    } catch (...) {
        if (!self)
            co_return;
        // std::current_exception() holds the exception only inside the handler, so the text has to
        // be made here.
        toast(QStringLiteral("加载空间详情失败: ") + describeException(std::current_exception()).text);
    }
    // Reached after success, a missing space and an error alike, so the spinner does not stay up
    // after a failure.
    setIsLoading(false);
    updateView();
}

void SpaceDetailDialogController::startEditingName() {
    isEditingName = true;
    updateView();
}

void SpaceDetailDialogController::cancelEditingName() {
    isEditingName = false;
    // Puts the stored name back into the shared field; otherwise the discarded text would still be
    // there at the next edit.
    if (space)
        nameController->setText(spaceDetailName(*space));
    updateView();
}

// Stores the trimmed name and leaves the editor only once the service has accepted it. After a
// failure isEditingName stays true and the typed text stays in the field, so the user can try
// again.
QCoro::Task<> SpaceDetailDialogController::saveName() {
    if (!space)
        co_return;
    // Trimming comes before the empty test, so a name of blanks alone is rejected, and "  Work "
    // is stored as "Work".
    const QString name = nameController->text().trimmed();
    if (name.isEmpty()) {
        toast(QStringLiteral("空间名称不能为空"));
        co_return;
    }
    QPointer<SpaceDetailDialogController> self(this);
    // The change is made on a copy, so `space` keeps the old name if the update throws.
    SpaceConfig changed = *space;
    changed.name = name;
    try {
        co_await SpaceConfigService::instance().updateConfig(changed);
    } catch (...) {
        if (self)
            toast(QStringLiteral("修改失败: ") + describeException(std::current_exception()).text);
        co_return;
    }
    if (!self)
        co_return;
    toast(QStringLiteral("修改成功"));
    // No updateView() is needed here: refresh() rebuilds the view itself, and the flag must be
    // cleared before that so the name card comes back.
    isEditingName = false;
    co_await refresh();
}

// One hook shared by all dialogs, returned by reference so that other code can assign it. It
// starts out empty, so a caller has to test it before calling.
std::function<void(QWidget *, const QString &)> &SpaceDetailDialog::openServerConfig() {
    static std::function<void(QWidget *, const QString &)> f;
    return f;
}

// Sets up what lasts as long as the dialog: the frame with its body and the name field. The
// controller must not be null, because its nameController is bound to the field here.
SpaceDetailDialog::SpaceDetailDialog(SpaceDetailDialogController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("SpaceDetailDialog"));
    _body = mountSpaceDialogFrame(this, QStringLiteral("空间详情"), 800, 600);
    _nameField = settingsBoundField(controller->nameController, {.hint = QStringLiteral("请输入空间名称")});
    _nameField->setObjectName(QStringLiteral("SpaceNameField"));
    // The field belongs to the dialog and stays hidden until build() puts it into the editor.
    _nameField->setParent(this);
    _nameField->hide();
}

SpaceDetailDialogController *SpaceDetailDialog::detailController() const {
    // The cast relies on the constructor, which accepts no other controller type. The result is
    // null when controller() is null.
    return static_cast<SpaceDetailDialogController *>(controller());
}

QStringList SpaceDetailDialog::texts() const { return spaceDialogTexts(_content); }

// Searches the current content only, so it gives null before the first build. Don't keep the
// pointer: the next build() replaces the content and its widgets.
QWidget *SpaceDetailDialog::part(const QString &name) const {
    return _content ? _content->findChild<QWidget *>(name) : nullptr;
}

// Builds the whole content anew for the controller's current state; the frame, the body and the
// name field are kept.
void SpaceDetailDialog::build() {
    SpaceDetailDialogController *c = detailController();
    if (!c)
        return;
    // The field may be sitting in the old editor. It has to go back to the dialog before that
    // content is deleted, or it would be destroyed as one of its children and _nameField would
    // dangle.
    _nameField->hide();
    _nameField->setParent(this);
    if (_content) {
        _body->layout()->removeWidget(_content);
        // Deletion is left to the event loop, because a rebuild can start from the click of a
        // button inside this very content.
        _content->deleteLater();
    }
    _content = new QWidget;
    auto *outer = new QVBoxLayout(_content);
    outer->setContentsMargins(0, 0, 0, 0);
    _body->layout()->addWidget(_content);
    if (c->isLoading()) {
        outer->addWidget(settingsSpinner(28), 0, Qt::AlignCenter);
        return;
    }
    if (!c->space) {
        outer->addStretch(1);
        outer->addWidget(settingsIcon(QStringLiteral("triangle-alert"), 64,
                                      [](const DesktopTheme &t) { return colorAtAlpha(SettingsInk::error()(t), 0.5); }),
                         0, Qt::AlignHCenter);
        outer->addWidget(settingsText(QStringLiteral("空间不存在"), 14, 500, SettingsInk::muted()), 0, Qt::AlignHCenter);
        outer->addStretch(1);
        return;
    }
    // The handlers below run long after this call, so they capture values such as the path and the
    // uuid, not references into the controller. `guard` is for handlers that need the controller,
    // `self` for those that pass the dialog on as context.
    const SpaceConfig space = *c->space;
    QPointer<SpaceDetailDialogController> guard(c);
    QPointer<SpaceDetailDialog> self(this);
    auto *scroll = new QScrollArea;
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(24, 20, 24, 24);
    auto *columnWidget = new QWidget;
    // At the dialog's width of 800 the two margins of 24 leave at most 752, so this cap of 700
    // decides the width of the cards.
    columnWidget->setMaximumWidth(700);
    centre->addWidget(columnWidget);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The name.
    if (!c->isEditingName) {
        column->addWidget(spaceDetailCard(QStringLiteral("SpaceNameCard"), QStringLiteral("folder"), QStringLiteral("空间名称"),
                                          spaceDetailName(space), 2, settingsIcon(QStringLiteral("pencil"), 18, SettingsInk::muted()),
                                          [guard] {
                                              if (guard)
                                                  guard->startEditingName();
                                          }));
    } else {
        auto *edit = new QWidget;
        edit->setObjectName(QStringLiteral("SpaceNameEditor"));
        auto *col = new QVBoxLayout(edit);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        auto *labelRow = new QHBoxLayout;
        labelRow->setSpacing(8);
        labelRow->addWidget(settingsIcon(QStringLiteral("folder"), 18, SettingsInk::muted()));
        labelRow->addWidget(settingsText(QStringLiteral("空间名称"), 13, 500, SettingsInk::text()), 1);
        col->addLayout(labelRow);
        spaceWizardShowField(_nameField, QString(), QStringLiteral("请输入空间名称"), QString());
        col->addWidget(_nameField);
        QPointer<QLineEdit> line(_nameField->edit());
        // Focus is set from the event loop, after this rebuild has finished. The timer is dropped
        // if the field dies first, and `line` covers the inner edit.
        QTimer::singleShot(0, _nameField, [line] {
            if (line)
                line->setFocus();
        });
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        DesktopButton *cancel = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("取消")}, [guard] {
            if (guard)
                guard->cancelEditingName();
        });
        cancel->setObjectName(QStringLiteral("SpaceNameCancel"));
        DesktopButton *save = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("保存")}, [guard] {
            if (guard)
                fireAndForget(guard->saveName());
        });
        save->setObjectName(QStringLiteral("SpaceNameSave"));
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        col->addLayout(buttons);
        column->addWidget(edit);
    }

    // Basic information.
    column->addSpacing(8);
    column->addWidget(settingsText(QStringLiteral("基本信息"), 15, 700, SettingsInk::text()));
    const QString path = space.storagePathText();
    // Copies the captured path itself, never the placeholder shown for an empty one; the button is
    // disabled in that case.
    DesktopButton *copy = settingsIconButton(QStringLiteral("copy"), QStringLiteral("复制路径"), [guard, path] {
        if (!guard)
            return;
        QGuiApplication::clipboard()->setText(path);
        guard->toast(QStringLiteral("已复制到剪贴板"));
    });
    copy->setObjectName(QStringLiteral("SpacePathCopy"));
    copy->setEnabled(!path.isEmpty());
    column->addWidget(spaceDetailCard(QStringLiteral("SpacePathCard"), QStringLiteral("folder-open"), QStringLiteral("文件夹路径"),
                                      path.isEmpty() ? QStringLiteral("未设置") : path, 3, copy, {}));
    // A stored server configuration gets the settings icon; with neither configuration nor type
    // there is a faint pencil. A type without a configuration, say "s3" alone, gets no trailing
    // widget, which is why the pointer is tested before it is named.
    QWidget *serverTrailing = nullptr;
    if (!space.serverConfig.value_or(QString()).isEmpty())
        serverTrailing = settingsIcon(QStringLiteral("settings"), 18, SettingsInk::muted());
    else if (space.serverType.value_or(QString()).isEmpty())
        serverTrailing = settingsIcon(QStringLiteral("pencil"), 18, SettingsInk::faint());
    if (serverTrailing)
        serverTrailing->setObjectName(QStringLiteral("SpaceServerTrailing"));
    const QString uuid = space.uuidText();
    // The hook is looked up when the card is tapped, so one assigned after this build is still
    // used.
    column->addWidget(spaceDetailCard(QStringLiteral("SpaceServerCard"), QStringLiteral("cloud"), QStringLiteral("同步服务器"),
                                      spaceDetailServerLabel(space.serverType), 2, serverTrailing, [self, uuid] {
                                          if (self && openServerConfig())
                                              openServerConfig()(self, uuid);
                                          else
                                              LogUtil::print(QStringLiteral("[SpaceDetail] ServerConfigDialog: not available"));
                                      }));
    // A space without a creation time gets no card at all. The empty handler makes this a plain
    // card that cannot be tapped.
    if (space.createTime)
        column->addWidget(spaceDetailCard(QStringLiteral("SpaceTimeCard"), QStringLiteral("calendar"), QStringLiteral("创建时间"),
                                          spaceDetailTime(*space.createTime), 1,
                                          nullptr, {}));

    // The key.
    if (c->getKeyConfig()) {
        column->addSpacing(8);
        column->addWidget(settingsText(QStringLiteral("密钥配置"), 15, 700, SettingsInk::text()));
        // The card appears only for a key that getKeyConfig() could read. The key dialog gets the
        // uuid rather than the loaded settings.
        column->addWidget(spaceDetailCard(QStringLiteral("SpaceKeyCard"), QStringLiteral("key-round"), QStringLiteral("密钥类型"),
                                          c->getKeyTypeLabel(), 2, settingsIcon(QStringLiteral("chevron-right"), 18, SettingsInk::muted()),
                                          [self, uuid] {
                                              if (self)
                                                  fireAndForget(KeyConfigDialog::show(self, uuid));
                                          }));
    }
    auto *refreshRow = new QHBoxLayout;
    refreshRow->addStretch(1);
    DesktopButton *refresh = settingsButton(
        {.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("refresh-cw"), .label = QStringLiteral("刷新")}, [guard] {
            if (guard)
                fireAndForget(guard->refresh());
        });
    refresh->setObjectName(QStringLiteral("SpaceRefresh"));
    refreshRow->addWidget(refresh);
    column->addSpacing(4);
    column->addLayout(refreshRow);
    // The stretch takes up the spare height, so the cards keep to the top in a tall dialog.
    column->addStretch(1);
    // The scroll area takes ownership of the holder, and with it of the whole column.
    scroll->setWidget(holder);
    outer->addWidget(scroll);
}

QCoro::Task<> SpaceDetailDialog::show(QWidget *context, QString spaceId) {
    // The factory holds its own copy of the id, so it does not depend on the caller's string.
    std::function<QWidget *()> build = [spaceId]() -> QWidget * {
        auto *controller = new SpaceDetailDialogController(spaceId);
        auto *view = new SpaceDetailDialog(controller);
        // The view needs the controller in its constructor, so the parent can only be set
        // afterwards. From then on the view owns the controller and deletes it with itself.
        controller->setParent(view);
        return view;
    };
    co_await showDesktopDialog(context, build, true);
}

} // namespace zorv
