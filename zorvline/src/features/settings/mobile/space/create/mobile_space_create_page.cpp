/*
 * Builds the phone's four-step page for creating a space: folder name, sync server, server
 * settings, key. The controller holds every choice and the text inputs, and the view draws them. A
 * tap or an edit changes the controller, whose updateView leads back to build(), which either
 * adjusts the buttons or replaces the whole frame. The text fields outlive these replacements:
 * they are made once, parked hidden on the view and lent to the step that needs them. Callbacks
 * reach the controller and the view through QPointer guards, because a tap, a timer or a dialog's
 * answer may arrive after either is gone.
 */
#include "features/settings/mobile/space/create/mobile_space_create_page.h"
#include "moc_mobile_space_create_page.cpp"

#include "core/route/routes.h"
#include "core/space/space_config_service.h"
#include "features/account/service/user_service.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "kit/settings/settings_controls.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace zorv {

namespace {

// "配置" is followed by the server's name, or by "服务器" for a type without one.
QString mobileCreateServerTitle(const std::optional<QString> &type) {
    // The fallback depends on the label's wording, not on the type, so a new text for "不同步" in
    // mobileSpaceServerLabel has to be repeated here. Otherwise the heading would read "配置"
    // followed by that new text.
    const QString label = mobileSpaceServerLabel(type);
    return label == u"不同步" ? QStringLiteral("服务器") : label;
}

// The cards of step 1 in display order, built once on first use. Each value is stored as the
// selected server type and compared as text in serverSettingsStep, so a new entry also needs a
// branch there or its settings page has no fields. The entry without a value stands for a space
// kept only on this device.
const QList<SpaceServerCard::Choice> &mobileCreateChoices() {
    static const QList<SpaceServerCard::Choice> list{
        {std::nullopt, QStringLiteral("不同步"), QStringLiteral("仅本地存储，不进行云端同步"), QStringLiteral("hard-drive")},
        {QStringLiteral("official"), QStringLiteral("官方同步服务"), QStringLiteral("使用Zorvline官方服务器同步"),
         QStringLiteral("cloud")},
        {QStringLiteral("private"), QStringLiteral("私有化部署服务"), QStringLiteral("使用私有化部署的Zorvline服务器"),
         QStringLiteral("briefcase-business")},
        {QStringLiteral("s3"), QStringLiteral("S3同步"), QStringLiteral("使用Amazon S3或兼容S3的存储服务"),
         QStringLiteral("cloud-upload")},
        {QStringLiteral("webdav"), QStringLiteral("WebDAV同步"), QStringLiteral("使用WebDAV协议同步"), QStringLiteral("cloud-sync")},
    };
    return list;
}

// A tile of the key step or the S3 selector: icon over label, a primary border when selected.
class MobileCreateChoiceTile : public QWidget {
public:
    // The selection is fixed when the tile is made. A changed choice shows up because build()
    // makes new tiles, which works since both the S3 sub type and the public flag are part of its
    // shape string.
    MobileCreateChoiceTile(const QString &icon, const QString &label, bool selected, std::function<void()> onTap)
        : _onTap(std::move(onTap)), _selected(selected) {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(64);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 10, 8, 10);
        column->setSpacing(6);
        const MobileKitColors colors = MobileKitColors::of(nullptr);
        // The icon's colour is chosen here, while the border and fill are looked up at each paint.
        column->addWidget(mobileAdaptiveIcon(icon, selected ? colors.primary : colors.onSurfaceVariant, 24), 0,
                          Qt::AlignHCenter);
        auto *text = new MobileKitText(label, MobileTextStyle::labelLarge, selected,
                                       selected ? MobileKitText::Role::primary : MobileKitText::Role::onSurface, 1);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
    }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors colors = MobileKitColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline is drawn centred on its path, so the rectangle shrinks by half the pen width
        // to keep the line inside the widget: 1 pixel for the selected width of 2, half a pixel
        // for the width of 1.
        const double w = _selected ? 2 : 1;
        p.setPen(QPen(_selected ? colors.primary : colors.outlineVariant, w));
        p.setBrush(_selected ? MobileKitColors::at(colors.primary, 10) : MobileKitColors::at(colors.surface, 90));
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Qt sends the release to the widget that got the press even when the pointer has left it,
        // so the position is checked. Sliding off the tile before letting go cancels the tap.
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _selected;
};

} // namespace

// ---- controller

void MobileSpaceCreateController::onReplace(QWidget *, ui::MvcController *previous) {
    // Carries the wizard's progress over when the view gets a new controller. The cast accepts the
    // base SpaceCreateController as well, and any other kind of controller or a null one is
    // ignored. The comparison with this keeps the controller from taking over its own state.
    if (auto *old = qobject_cast<SpaceCreateController *>(previous); old && old != this)
        takeOver(old);
}

// Pushes the sign-in page on top of the wizard, so the wizard stays below it in the route stack.
// Nothing waits for the push to finish, and without an active controller and a context the call
// does nothing.
void MobileSpaceCreateController::openSignIn() {
    if (isActive && context)
        fireAndForget(Routes::of(context).push(QStringLiteral("/mobile/login")));
}

// Same route as openSignIn, with a createSpace argument that tells the sign-in page it was opened
// from the wizard. The login button of the server settings step uses this one.
void MobileSpaceCreateController::openSignInForCreate() {
    if (isActive && context)
        fireAndForget(Routes::of(context).push(QStringLiteral("/mobile/login"),
                                               QVariantMap{{QStringLiteral("createSpace"), true}}));
}

std::pair<QString, QString> MobileSpaceCreateController::officialCredentials() const {
    if (isOfficialLoggedIn())
        return {officialUserEmail().value_or(QString()), QString()};
    return {officialEmailController->text().trimmed(), officialPasswordController->text()};
}

// The new space has to become the current one before the success message and the first sync, so
// that step is awaited. If it throws, neither of the other two happens. The config is taken by
// value because the coroutine still needs it after being suspended.
QCoro::Task<> MobileSpaceCreateController::afterStored(SpaceConfig config) {
    co_await SpaceConfigService::instance().updateCurrentSpace(config.uuidText());
    toast(QStringLiteral("创建成功"));
    MobileSpaceSwitch::triggerSync(config);
}

// Replaces the location with the phone's home page instead of popping with a result, so no value
// reaches whoever opened the wizard.
void MobileSpaceCreateController::closeWithTrue() {
    if (context)
        Routes::of(context).go(QStringLiteral("/mobile"));
}

// ---- view

MobileSpaceCreateView::MobileSpaceCreateView(MobileSpaceCreateController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    // Only the empty layout is made here. build() needs it in place, since it adds and removes the
    // frame through layout().
    setObjectName(QStringLiteral("MobileSpaceCreateView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

// The view's constructor needs the controller, so the controller is made first and given its
// parent afterwards. From then on deleting the view deletes the controller too.
QWidget *MobileSpaceCreateView::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new MobileSpaceCreateController;
    auto *view = new MobileSpaceCreateView(controller);
    controller->setParent(view);
    return view;
}

// The cast is unchecked and relies on the constructor, which accepts only this controller type. A
// missing controller stays null through the cast, which is why build() and pressBack() test the
// result. The step methods don't, as they run only after the test in build().
MobileSpaceCreateController *MobileSpaceCreateView::wizard() const {
    return static_cast<MobileSpaceCreateController *>(controller());
}

// Searches the whole content of the shown step. Besides the choices of step 1 it therefore also
// finds the account card in the settings of the official server, and it is empty before the first
// build.
QList<SpaceServerCard *> MobileSpaceCreateView::serverCards() const {
    return _content ? _content->findChildren<SpaceServerCard *>() : QList<SpaceServerCard *>();
}

// Collects the texts of the current step only, without the page title, the step indicator and the
// bottom buttons, as these lie outside _content. Visibility is asked relative to _content, so the
// result is the same when the page itself is not on screen.
QStringList MobileSpaceCreateView::contentTexts() const {
    QStringList out;
    if (!_content)
        return out;
    for (QWidget *w : _content->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(_content))
            continue;
        if (auto *t = qobject_cast<MobileKitText *>(w))
            out << t->text();
        else if (auto *d = qobject_cast<DesktopText *>(w))
            out << d->text();
    }
    return out;
}

// The back action of the page's header. On the first step it leaves the wizard, and does nothing
// if there is no route to return to. On later steps it goes back one step, so step 2 leads to step
// 1 and not out of the page.
void MobileSpaceCreateView::pressBack() {
    MobileSpaceCreateController *c = wizard();
    if (!c)
        return;
    if (c->currentStep == 0) {
        if (Routes::of(this).canPop())
            Routes::of(this).pop();
    } else {
        c->goToPreviousStep();
    }
}

// Makes every field of every step in one go, on the first build. What is typed lives in the
// controller's inputs, so a field can be hidden on one step and shown on another without losing
// its text.
void MobileSpaceCreateView::buildFields() {
    MobileSpaceCreateController *c = wizard();
    QPointer<MobileSpaceCreateController> guard(c);
    auto refresh = [guard] {
        if (guard)
            guard->updateView();
    };
    // The name is both the key in _fields and the object name, and addField looks fields up by it.
    // The last column marks the inputs that are shown obscured.
    const struct {
        const char *name;
        DesktopTextController *input;
        bool obscured;
    } inputs[] = {
        {"name", c->nameController, false},
        {"privateServerUrl", c->privateServerUrlController, false},
        {"privateEmail", c->privateEmailController, false},
        {"privatePassword", c->privatePasswordController, true},
        {"s3Endpoint", c->s3EndpointController, false},
        {"s3AccessKey", c->s3AccessKeyController, false},
        {"s3SecretKey", c->s3SecretKeyController, true},
        {"s3Bucket", c->s3BucketController, false},
        {"s3Region", c->s3RegionController, false},
        {"webdavUrl", c->webdavUrlController, false},
        {"webdavUsername", c->webdavUsernameController, false},
        {"webdavPassword", c->webdavPasswordController, true},
        {"keyId", c->keyIdController, false},
        {"secret", c->secretController, true},
    };
    for (const auto &in : inputs) {
        const QString name = QString::fromLatin1(in.name);
        // Every field except the space name refreshes the view on an edit, so that the test button
        // and the primary button can follow the input. Label, hint and icon stay empty here
        // because addField sets them when a step shows the field.
        DesktopTextField *f = spaceWizardField(in.input, {}, {}, {}, in.obscured, name == u"name" ? std::function<void()>() : refresh);
        f->setObjectName(name);
        // The view owns the fields while no step uses them. They are hidden because they are not
        // in its layout and would otherwise be drawn over the page.
        f->setParent(this);
        f->hide();
        _fields.insert(name, f);
    }
    // These are hints for the on-screen keyboard. They do not check the text, so a value can still
    // be malformed.
    _fields.value(QStringLiteral("privateServerUrl"))->edit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    _fields.value(QStringLiteral("webdavUrl"))->edit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    _fields.value(QStringLiteral("privateEmail"))->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
}

// Takes the fields back from the step that showed them. This must happen before the old frame is
// deleted: a field still inside it would be destroyed as its child, and _fields would keep a
// dangling pointer.
void MobileSpaceCreateView::keepFields() {
    for (DesktopTextField *f : std::as_const(_fields)) {
        if (f->parentWidget() != this) {
            f->hide();
            f->setParent(this);
        }
    }
}

void MobileSpaceCreateView::addField(QVBoxLayout *column, const QString &name, const QString &label, const QString &hint,
                                     const QString &icon) {
    // The name must be one from the table in buildFields, because value() returns a null pointer
    // for an unknown key. Adding the field to the column moves it from the view to the step's
    // widget, and keepFields undoes this at the next rebuild.
    DesktopTextField *f = _fields.value(name);
    spaceWizardShowField(f, label, hint, icon);
    column->addWidget(f);
}

// The returned block has no parent yet, so the caller has to put it in a layout. The title takes
// all the spare width, which pushes the trailing widget to the right edge.
QWidget *MobileSpaceCreateView::heading(const QString &title, const QString &subtitle, QWidget *trailing) {
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new MobileKitText(title, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 2), 1);
    if (trailing)
        row->addWidget(trailing);
    column->addLayout(row);
    column->addWidget(new MobileKitText(subtitle, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2));
    return block;
}

QWidget *MobileSpaceCreateView::choiceTile(const QString &name, const QString &icon, const QString &label, bool selected,
                                           std::function<void()> onTap) {
    auto *tile = new MobileCreateChoiceTile(icon, label, selected, std::move(onTap));
    tile->setObjectName(name);
    // The label is the key, so two tiles or buttons of one step must not share a label: the later
    // one would replace the earlier one in _buttons.
    _buttons.insert(label, tile);
    return tile;
}

QWidget *MobileSpaceCreateView::stepIndicator() {
    // The order of the labels must match the step numbers 0 to 3 used by the switch in build().
    auto *indicator = new SpaceStepIndicator(
        {QStringLiteral("文件夹"), QStringLiteral("同步服务器"), QStringLiteral("服务器配置"), QStringLiteral("密钥配置")},
        wizard()->currentStep);
    indicator->setObjectName(QStringLiteral("MobileSpaceCreateSteps"));
    return indicator;
}

// The name is the only thing to edit here. The path is the one the controller already holds, and
// the field for the name is borrowed through addField like all others.
QWidget *MobileSpaceCreateView::folderStep() {
    MobileSpaceCreateController *c = wizard();
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(heading(QStringLiteral("配置文件夹"), QStringLiteral("文件夹已自动生成，使用UUID作为路径")));
    addField(column, QStringLiteral("name"), QStringLiteral("空间名称"), QStringLiteral("未命名空间"), QStringLiteral("folder"));
    // The folder cannot be changed on the phone: the card is shown at half opacity and does nothing.
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const MobileKitColors colors = MobileKitColors::of(nullptr);
    row->addWidget(mobileAdaptiveIcon(QStringLiteral("folder"), MobileKitColors::at(colors.primary, 50), 24));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *caption = new MobileKitText(QStringLiteral("存储路径"), MobileTextStyle::labelSmall, false,
                                      MobileKitText::Role::custom, 1);
    caption->setColor(MobileKitColors::at(colors.onSurfaceVariant, 50));
    texts->addWidget(caption);
    // Without a path the card shows a prompt in the weaker text colour. The path is part of the
    // shape string, so the card is rebuilt once the controller has one.
    auto *path = new MobileKitText(c->storagePath.value_or(QStringLiteral("请选择文件夹")), MobileTextStyle::bodySmall, false,
                                   MobileKitText::Role::custom, 2);
    path->setObjectName(QStringLiteral("MobileSpaceStoragePath"));
    path->setColor(MobileKitColors::at(c->storagePath ? colors.onSurface : colors.onSurfaceVariant, 50));
    texts->addWidget(path);
    row->addLayout(texts, 1);
    row->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), MobileKitColors::at(colors.onSurfaceVariant, 50), 18));
    MobileSurfaceCard::Settings card;
    card.child = inner;
    card.padding = QMarginsF(14, 12, 14, 12);
    card.color = MobileKitColors::at(colors.surface, 49);
    card.borderColor = MobileKitColors::at(colors.outlineVariant, 50);
    auto *storage = new MobileSurfaceCard(card);
    storage->setObjectName(QStringLiteral("MobileSpaceStorageCard"));
    column->addWidget(storage);
    return step;
}

QWidget *MobileSpaceCreateView::serverStep() {
    MobileSpaceCreateController *c = wizard();
    QPointer<MobileSpaceCreateController> guard(c);
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("选择同步服务器"), QStringLiteral("选择数据同步方式（可选）")));
    for (const SpaceServerCard::Choice &choice : mobileCreateChoices()) {
        // The handler runs long after the loop, so it holds its own copy of the value. While no
        // server is selected, the empty value equals the empty selection, and the "不同步" card
        // appears as the chosen one.
        const std::optional<QString> value = choice.value;
        auto *card = new SpaceServerCard(choice, c->selectedServerType == value, [guard, value] {
            if (guard)
                guard->selectServerType(value);
        });
        card->setMinimumHeight(72);
        column->addWidget(card);
    }
    return step;
}

// Builds the form for the selected type. With no type selected it returns an empty widget, so
// build() still has a widget to place. The connection test at the end is common to all types and
// is left out only when the official service is selected and nobody is signed in.
QWidget *MobileSpaceCreateView::serverSettingsStep() {
    MobileSpaceCreateController *c = wizard();
    QPointer<MobileSpaceCreateController> guard(c);
    auto *step = new QWidget;
    if (!c->selectedServerType)
        return step;
    const QString type = *c->selectedServerType;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(heading(QStringLiteral("配置") + mobileCreateServerTitle(c->selectedServerType),
                              QStringLiteral("请填写服务器配置信息")));
    bool showTest = true;
    if (type == u"official") {
        if (c->isOfficialLoggedIn()) {
            const QString email = c->officialUserEmail().value_or(QString());
            const QString name = c->officialUserName().value_or(QString());
            // The card shows the account's name, or the email if the name is empty, or "未知" if
            // both are.
            SpaceServerCard::Choice account{QStringLiteral("official"), QStringLiteral("当前账号"),
                                            !name.isEmpty() ? name : !email.isEmpty() ? email : QStringLiteral("未知"),
                                            QStringLiteral("user-round")};
            // The card only informs, so it is drawn as selected and gets no tap handler.
            auto *card = new SpaceServerCard(account, true, {});
            card->setObjectName(QStringLiteral("MobileSpaceAccountCard"));
            card->setMinimumHeight(72);
            column->addWidget(card);
            if (!email.isEmpty() && email != account.subtitle)
                column->addWidget(new MobileKitText(email, MobileTextStyle::bodySmall, false,
                                                    MobileKitText::Role::onSurfaceVariant, 1));
        } else {
            // There is no account to test the connection with, so the test box gives way to a
            // notice and a button to the sign-in page.
            showTest = false;
            column->addWidget(spaceNotice(QStringLiteral("info"), QStringLiteral("请先登录以使用官方同步服务"),
                                          SettingsInk::fixed(SpaceStatusColors::orange()),
                                          SettingsInk::fixed(SpaceStatusColors::darkOrange())));
            DesktopButton *login = settingsButton(
                {.kind = SettingsButtonKind::filled, .icon = QStringLiteral("log-in"), .label = QStringLiteral("前往登录")},
                [guard] {
                    if (guard)
                        guard->openSignInForCreate();
                });
            login->setObjectName(QStringLiteral("前往登录"));
            login->setFixedHeight(48);
            _buttons.insert(QStringLiteral("前往登录"), login);
            column->addWidget(login);
        }
    } else if (type == u"private") {
        // The selected server of the sign-in list fills an empty address.
        if (!userCacheService().getServerList().isEmpty() && c->privateServerUrlController->text().isEmpty()) {
            // This runs at each rebuild of the step and not only on entering it, so an address
            // that was cleared by hand can be filled in again. A typed address is never
            // overwritten. The entry of type "local" is skipped, and an entry without an address
            // leaves the field empty.
            const std::optional<ServerEntry> server = userCacheService().getSelectedServer();
            if (server && server->type != u"local")
                c->privateServerUrlController->setText(server->address.value_or(QString()));
        }
        addField(column, QStringLiteral("privateServerUrl"), QStringLiteral("服务器地址"),
                 QStringLiteral("例如: https://sync.example.com"), QStringLiteral("server"));
        addField(column, QStringLiteral("privateEmail"), QStringLiteral("邮箱地址"), QStringLiteral("请输入邮箱地址"),
                 QStringLiteral("mail"));
        addField(column, QStringLiteral("privatePassword"), QStringLiteral("密码"), QStringLiteral("请输入密码"),
                 QStringLiteral("lock"));
    } else if (type == u"s3") {
        column->addWidget(new MobileKitText(QStringLiteral("存储类型"), MobileTextStyle::labelLarge, true,
                                            MobileKitText::Role::onSurface, 1));
        auto *segments = new QHBoxLayout;
        segments->setSpacing(10);
        for (const auto &[value, label, icon] : {std::tuple{QStringLiteral("s3"), QStringLiteral("S3/OSS/COS"), QStringLiteral("cloud")},
                                                 std::tuple{QStringLiteral("minio"), QStringLiteral("MinIO"), QStringLiteral("hard-drive")}}) {
            // The list lives only as long as the loop, so the tap handler keeps its own string.
            const QString v = value;
            segments->addWidget(choiceTile(QStringLiteral("MobileSpaceS3Type_") + v, icon, label, c->s3SubType == v, [guard, v] {
                if (guard)
                    guard->setS3SubType(v);
            }), 1);
        }
        column->addLayout(segments);
        // The choice above decides how the endpoint is read, and this text tells the user which
        // form to enter: with the bucket in the address, or without it. The fields below are the
        // same for both choices.
        const QString help = QStringLiteral("• S3/OSS/COS：Endpoint 路径中已包含 bucket 名称\n"
                                            "  例如：https://my-bucket.oss-cn-hangzhou.aliyuncs.com\n"
                                            "• MinIO：Endpoint 不包含 bucket，需单独填写\n"
                                            "  例如：http://192.168.1.10:9000");
        auto *helpBox = new QWidget;
        auto *helpColumn = new QVBoxLayout(helpBox);
        helpColumn->setContentsMargins(0, 0, 0, 0);
        helpColumn->setSpacing(6);
        auto *helpTitle = new QHBoxLayout;
        helpTitle->setSpacing(6);
        helpTitle->addWidget(mobileAdaptiveIcon(QStringLiteral("info"), MobileKitColors::of(nullptr).primary, 16));
        helpTitle->addWidget(new MobileKitText(QStringLiteral("如何选择？"), MobileTextStyle::labelLarge, true,
                                               MobileKitText::Role::primary, 1), 1);
        helpColumn->addLayout(helpTitle);
        helpColumn->addWidget(new MobileKitText(help, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0));
        MobileSurfaceCard::Settings tint;
        tint.child = helpBox;
        tint.padding = QMarginsF(12, 10, 12, 10);
        tint.color = MobileKitColors::at(MobileKitColors::of(nullptr).primary, 8);
        tint.borderColor = MobileKitColors::at(MobileKitColors::of(nullptr).primary, 25);
        column->addWidget(new MobileSurfaceCard(tint));
        addField(column, QStringLiteral("s3Endpoint"), QStringLiteral("Endpoint"),
                 QStringLiteral("例如: s3.amazonaws.com 或 oss-cn-hangzhou.aliyuncs.com"), QStringLiteral("link"));
        addField(column, QStringLiteral("s3AccessKey"), QStringLiteral("Access Key ID"), QStringLiteral("请输入Access Key ID"),
                 QStringLiteral("key-round"));
        addField(column, QStringLiteral("s3SecretKey"), QStringLiteral("Secret Access Key"),
                 QStringLiteral("请输入Secret Access Key"), QStringLiteral("lock"));
        addField(column, QStringLiteral("s3Bucket"), QStringLiteral("Bucket名称"), QStringLiteral("请输入Bucket名称"),
                 QStringLiteral("folder"));
        addField(column, QStringLiteral("s3Region"), QStringLiteral("Region (可选)"),
                 QStringLiteral("例如: us-east-1 或 oss-cn-hangzhou"), QStringLiteral("map-pin"));
    } else if (type == u"webdav") {
        addField(column, QStringLiteral("webdavUrl"), QStringLiteral("服务器地址"),
                 QStringLiteral("例如: https://dav.example.com/webdav"), QStringLiteral("link"));
        addField(column, QStringLiteral("webdavUsername"), QStringLiteral("用户名"), QStringLiteral("请输入用户名"),
                 QStringLiteral("user"));
        addField(column, QStringLiteral("webdavPassword"), QStringLiteral("密码"), QStringLiteral("请输入密码"),
                 QStringLiteral("lock"));
    }
    if (showTest) {
        // The button can be pressed only while canGoToStep3() holds. Status and message are both
        // part of the shape string, so each change in the test's progress rebuilds this step and
        // with it the box.
        const SpaceConnectionTestBox test = spaceConnectionTestBox(
            c->connectionTestStatus, c->connectionTestMessage, c->canGoToStep3(),
            [guard] {
                if (guard)
                    fireAndForget(guard->testConnection());
            },
            36);
        // Kept so that build() can switch the button on and off while the user types, without
        // rebuilding the step. It stays null on steps that have no test box.
        _test = test.testButton;
        column->addWidget(test.box);
    }
    return step;
}

QWidget *MobileSpaceCreateView::keyStep() {
    MobileSpaceCreateController *c = wizard();
    QPointer<MobileSpaceCreateController> guard(c);
    QPointer<MobileSpaceCreateView> self(this);
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The handler needs the view as the dialog's context, so it guards the view and not the
    // controller.
    DesktopButton *help = settingsIconButton(QStringLiteral("circle-help"), QStringLiteral("密钥帮助"), [self] {
        if (self)
            fireAndForget(showSpaceKeyHelpDialog(self));
    });
    help->setObjectName(QStringLiteral("MobileSpaceKeyHelp"));
    _buttons.insert(QStringLiteral("密钥帮助"), help);
    column->addWidget(heading(QStringLiteral("配置密钥"), QStringLiteral("配置空间加密密钥（可选）"), help));
    column->addWidget(new MobileKitText(QStringLiteral("密钥类型"), MobileTextStyle::labelLarge, true,
                                        MobileKitText::Role::onSurface, 1));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    for (const bool pub : {true, false}) {
        tiles->addWidget(choiceTile(pub ? QStringLiteral("MobileSpaceKeyPublic") : QStringLiteral("MobileSpaceKeyPrivate"),
                                    pub ? QStringLiteral("globe") : QStringLiteral("lock"),
                                    pub ? QStringLiteral("公开") : QStringLiteral("非公开"), c->isPublic == pub, [guard, pub] {
                                        // The flag is set directly, so updateView() has to follow.
                                        // The changed flag alters the shape string, and the
                                        // rebuild adds or removes the key fields below.
                                        if (guard) {
                                            guard->isPublic = pub;
                                            guard->updateView();
                                        }
                                    }),
                         1);
    }
    column->addLayout(tiles);
    // A public space needs no key, so the step ends with a notice. The key fields stay parked on
    // the view and the text already typed in them is not cleared, so it is there again on
    // switching back.
    if (c->isPublic) {
        column->addWidget(spaceNotice(QStringLiteral("info"), QStringLiteral("公开模式无需配置密钥，可直接创建空间"),
                                      SettingsInk::primary(), SettingsInk::text()));
        return step;
    }
    addField(column, QStringLiteral("keyId"), QStringLiteral("密钥标识 *"), QStringLiteral("请输入密钥标识"),
             QStringLiteral("key-round"));
    addField(column, QStringLiteral("secret"), QStringLiteral("密钥 *"), QStringLiteral("请输入密钥或点击下方按钮生成/导入"),
             QStringLiteral("lock"));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    DesktopButton *generate = settingsButton(
        {.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("refresh-cw"), .label = QStringLiteral("自动生成密钥")},
        [guard] {
            if (guard)
                guard->generateKey();
        });
    DesktopButton *import = settingsButton(
        {.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("upload"), .label = QStringLiteral("导入密钥")},
        [self, guard] {
            // Both pointers are handed over guarded, because the sheet may stay open longer than
            // the page. The sheet needs the view to open on and the controller to receive the key.
            if (self)
                fireAndForget(showImportKeySheet(self.data(), guard));
        });
    for (DesktopButton *b : {generate, import}) {
        // The label serves as object name and as key in _buttons, so rewording a button also
        // changes the name it is found by.
        b->setObjectName(b->settings().label);
        b->setFixedHeight(44);
        _buttons.insert(b->settings().label, b);
        row->addWidget(b, 1);
    }
    column->addLayout(row);
    return step;
}

void MobileSpaceCreateView::build() {
    MobileSpaceCreateController *c = wizard();
    if (!c)
        return;
    // The fields are made here and not in the constructor, and only once: a second set would
    // orphan the fields that are already in use.
    if (_fields.isEmpty())
        buildFields();
    // What the page shows besides the fields' text and the buttons' state.
    const QString shape =
        QStringList{QString::number(c->currentStep), c->selectedServerType.value_or(QStringLiteral("-")),
                    c->storagePath.value_or(QStringLiteral("-")), c->s3SubType,
                    c->isPublic ? QStringLiteral("p") : QStringLiteral("k"),
                    connectionTestStatusText(c->connectionTestStatus), c->connectionTestMessage.value_or(QString()),
                    c->isOfficialLoggedIn() ? c->officialUserEmail().value_or(QString()) + u'|' +
                                                  c->officialUserName().value_or(QString())
                                            : QStringLiteral("-")}
            .join(QChar(0x1f));
    // The same shape means that only text was typed or a button's state changed. Rebuilding then
    // would move the field the user is typing in and take its focus, so only the buttons are
    // updated. Anything new that a step displays must be added to the shape, or the page keeps
    // showing the old value. The separator character keeps neighbouring parts from running
    // together, as "ab" and "c" would with "a" and "bc".
    if (_frame && shape == _shape) {
        // The last button reads "创建" on the key step, and also on step 1 when no server is chosen,
        // since there is nothing to configure for a local space. With "s3" selected on step 1 it
        // reads "下一步".
        const bool create = c->currentStep == 3 || (c->currentStep == 1 && !c->selectedServerType);
        _primary->setLabel(create ? QStringLiteral("创建") : QStringLiteral("下一步"));
        // isCreating() is not part of the shape, so this line is what disables the button while a
        // space is being created and nothing else on the page changes.
        _primary->setEnabled(c->primaryEnabled() && !c->isCreating());
        if (_test)
            _test->setEnabled(c->canGoToStep3());
        return;
    }
    _shape = shape;
    // From here on the page is replaced. The fields are rescued and the scroll position is read
    // while the old frame still exists.
    keepFields();
    const int scrolled = _scroll ? _scroll->verticalScrollBar()->value() : 0;
    // These pointers lead to widgets of the old frame. The step methods below fill the map and
    // _test again.
    _buttons.clear();
    _test = nullptr;

    QPointer<MobileSpaceCreateController> guard(c);
    QPointer<MobileSpaceCreateView> self(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(18);
    column->addWidget(stepIndicator());
    // Steps 0 to 2 have their own case, and step 3 is the default.
    switch (c->currentStep) {
    case 0:
        _content = folderStep();
        break;
    case 1:
        _content = serverStep();
        break;
    case 2:
        _content = serverSettingsStep();
        break;
    default:
        _content = keyStep();
        break;
    }
    _content->setObjectName(QStringLiteral("MobileSpaceCreateStep") + QString::number(c->currentStep));
    column->addWidget(_content);
    // Keeps a short step at the top instead of spreading its widgets over the height of the page.
    column->addStretch(1);
    auto *scroll = mobileSpaceScrollArea(body);

    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 16);
    barRow->setSpacing(12);
    // Goes to the controller directly, unlike the header's back action, because this button is
    // hidden on the first step and never has to leave the page.
    _back = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("上一步")}, [guard] {
        if (guard)
            guard->goToPreviousStep();
    });
    _back->setObjectName(QStringLiteral("MobileSpaceCreateBack"));
    const bool create = c->currentStep == 3 || (c->currentStep == 1 && !c->selectedServerType);
    _primary = settingsButton({.kind = SettingsButtonKind::filled, .label = create ? QStringLiteral("创建") : QStringLiteral("下一步")},
                              [guard] {
                                  if (guard)
                                      guard->pressPrimary();
                              });
    _primary->setObjectName(QStringLiteral("MobileSpaceCreatePrimary"));
    _primary->setEnabled(c->primaryEnabled() && !c->isCreating());
    for (DesktopButton *b : {_back, _primary}) {
        b->setFixedHeight(48);
        barRow->addWidget(b, 1);
    }
    // Set after the button has its place in the bar, because showing a widget without a parent
    // would open it as a separate window. On the first step the primary button then fills the
    // whole row.
    _back->setVisible(c->currentStep > 0);

    // Steps count from 0 inside and from 1 for the user, so currentStep 2 gives "步骤3".
    _title = QStringLiteral("创建工作空间 - 步骤") + QString::number(c->currentStep + 1);
    QWidget *frame = mobileSpacePageFrame(
        this, _title, scroll, {},
        [self] {
            if (self)
                self->pressBack();
        },
        bar);
    frame->setObjectName(QStringLiteral("MobileSpaceCreateFrame"));
    // The new frame is complete before the old one goes. The deletion is deferred because a
    // rebuild can begin in a handler of a button inside the old frame, which must still exist when
    // that handler returns.
    if (_frame) {
        layout()->removeWidget(_frame);
        _frame->deleteLater();
    }
    _scroll = scroll;
    _frame = frame;
    layout()->addWidget(frame);
    // A rebuild within one step, for example after choosing "MinIO" further down, keeps the scroll
    // position. The value is set one event loop turn later: the new area has no layout yet, and
    // its scroll bar would cut the value down to its still empty range. The timer is bound to the
    // scroll area and lapses if that is deleted first. Another step starts at the top and is
    // logged.
    if (_shownStep == c->currentStep)
        QTimer::singleShot(0, scroll, [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
    else
        LogUtil::print(QStringLiteral("[MobileSpaceCreate] 步骤") + QString::number(c->currentStep + 1));
    // Updated last, since the comparison above needs the step that was shown before.
    _shownStep = c->currentStep;
}

// ---- overlays of the key step

QCoro::Task<> MobileSpaceCreateView::showImportKeySheet(QPointer<QWidget> context,
                                                        QPointer<MobileSpaceCreateController> controller) {
    // Asks for a key in a dialog and passes it to the controller. Both arguments are guarded
    // pointers held by value, because the page can be closed while the coroutine waits for the
    // answer.
    if (!context)
        co_return;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    labelRow->addWidget(mobileAdaptiveIcon(QStringLiteral("clipboard-paste"), MobileKitColors::of(nullptr).onSurfaceVariant, 16));
    labelRow->addWidget(new MobileKitText(QStringLiteral("请输入密钥"), MobileTextStyle::labelSmall, false,
                                          MobileKitText::Role::onSurfaceVariant, 1), 1);
    column->addLayout(labelRow);
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(QStringLiteral("MobileSpaceImportKeyInput"));
    makeThinScrollBars(edit);
    edit->setPlaceholderText(QStringLiteral("粘贴或输入密钥"));
    // Tab moves on to the next control and so cannot end up as a character in the key.
    edit->setTabChangesFocus(true);
    // Room for three lines of text plus 16 pixels for the edges: a line spacing of 18 gives a
    // height of 70.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 16);
    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(6);
    inputRow->addWidget(edit, 1);
    // The handlers use the input for two things: to read the text, and as the widget by which
    // closeDesktopDialog finds the dialog to close.
    QPointer<QPlainTextEdit> input(edit);
    // The value the card closes with: the text, "scan" or "help".
    DesktopButton *scan = settingsIconButton(QStringLiteral("scan-line"), QStringLiteral("扫码导入"), [input] {
        // The follow-up is sent as a map and a key as a plain string, so the type of the result
        // tells them apart. A user who types the word "scan" as a key is therefore not sent to the
        // scan dialog.
        if (input)
            closeDesktopDialog(input, QVariantMap{{QStringLiteral("next"), QStringLiteral("scan")}});
    });
    scan->setObjectName(QStringLiteral("MobileSpaceImportKeyScan"));
    inputRow->addWidget(scan, 0, Qt::AlignTop);
    column->addLayout(inputRow);
    DesktopButton *help = settingsButton(
        {.kind = SettingsButtonKind::text, .icon = QStringLiteral("circle-help"), .label = QStringLiteral("密钥帮助")}, [input] {
            if (input)
                closeDesktopDialog(input, QVariantMap{{QStringLiteral("next"), QStringLiteral("help")}});
        });
    help->setObjectName(QStringLiteral("MobileSpaceImportKeyHelp"));
    column->addWidget(help, 0, Qt::AlignLeft);
    DesktopButton *cancel = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("取消")}, [input] {
        // An empty result is neither a string nor a map with "next", so nothing follows a cancel.
        if (input)
            closeDesktopDialog(input, QVariant());
    });
    DesktopButton *ok = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("确定")}, [input] {
        if (!input)
            return;
        // Spaces and line breaks around a pasted key are dropped. If nothing remains, the button
        // has no effect and the sheet stays open.
        const QString text = input->toPlainText().trimmed();
        if (!text.isEmpty())
            closeDesktopDialog(input, text);
    });
    ok->setObjectName(QStringLiteral("MobileSpaceImportKeyConfirm"));
    auto *card = new MobileAlertCard(QStringLiteral("导入密钥"), content, {cancel, ok});
    card->setObjectName(QStringLiteral("MobileSpaceImportKeySheet"));
    // The card is not on screen yet, so the focus is set one event loop turn later. The timer is
    // bound to the input and does not fire once that is deleted.
    QTimer::singleShot(0, edit, [input] {
        if (input)
            input->setFocus();
    });
    const QVariant result = co_await MobileDialog::showCard(context, card);
    // A string is the confirmed key. Importing it needs only the controller, so the context is not
    // checked on this path.
    if (result.typeId() == QMetaType::QString) {
        if (controller)
            controller->importKeyFromInput(result.toString());
        co_return;
    }
    // After a cancel the map is empty and so is next, which matches neither branch below.
    const QString next = result.toMap().value(QStringLiteral("next")).toString();
    // The page may have closed during the wait, and both follow-up dialogs need a living widget to
    // open on. They open only after the sheet has closed, and the sheet does not come back when
    // they end.
    if (!context)
        co_return;
    if (next == u"scan")
        co_await showScanKeyDialog(context);
    else if (next == u"help")
        co_await showSpaceKeyHelpDialog(context);
}

// Shows a placeholder for scanning and points the user to the text input. The context is a plain
// pointer, so the caller checks it right before the call, and it is used only to open the card.
QCoro::Task<> MobileSpaceCreateView::showScanKeyDialog(QWidget *context) {
    auto *content = new QWidget;
    content->setMaximumWidth(400);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // A black square where a camera view would be.
    class ScanSquare : public QWidget {
    public:
        // The fixed size matters to the painting below, where the icon's place is given in
        // absolute numbers.
        ScanSquare() { setFixedSize(250, 250); }

    protected:
        void paintEvent(QPaintEvent *) override {
            const MobileKitColors colors = MobileKitColors::of(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(colors.primary, 2));
            p.setBrush(Qt::black);
            // The 2 pixel outline is inset by 1 so that it is not clipped at the edges.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
            // The icon is 60 wide in a square of 250, and (250 - 60) / 2 = 95 centres it in both
            // directions. The white is mostly transparent, with an alpha of 70 out of 255.
            paintMobileIcon(p, QRectF(95, 95, 60, 60), QStringLiteral("scan-line"), QColor(255, 255, 255, 70));
        }
    };
    column->addWidget(new ScanSquare, 0, Qt::AlignHCenter);
    auto *soon = new MobileKitText(QStringLiteral("扫码功能开发中"), MobileTextStyle::titleSmall, true,
                                   MobileKitText::Role::onSurface, 1);
    soon->setAlignment(Qt::AlignHCenter);
    column->addWidget(soon);
    auto *hint = new MobileKitText(QStringLiteral("请使用输入框手动输入密钥"), MobileTextStyle::bodySmall, false,
                                   MobileKitText::Role::onSurfaceVariant, 1);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    // The button belongs to the card's content, but its action needs the finished card. It starts
    // without a handler and receives one below, once the card exists.
    DesktopButton *close = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("关闭")}, {});
    close->setObjectName(QStringLiteral("MobileSpaceScanClose"));
    close->setFixedHeight(44);
    column->addWidget(close);
    // The action list is empty because the close button is already part of the content.
    auto *card = new MobileAlertCard(QStringLiteral("扫码导入密钥"), content, {});
    card->setObjectName(QStringLiteral("MobileSpaceScanDialog"));
    QPointer<QWidget> cardGuard(card);
    close->setOnPressed([cardGuard] {
        if (cardGuard)
            closeDesktopDialog(cardGuard, QVariant());
    });
    // The wait lasts until the card is closed, and its result is not used.
    co_await MobileDialog::showCard(context, card);
}

} // namespace zorv
