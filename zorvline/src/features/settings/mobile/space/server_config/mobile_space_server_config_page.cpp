/*
 * Shows the stored server configuration of one space as read-only rows. buildRoute() takes the
 * space id from the route, the controller's base class loads the space, and build() then draws one
 * of three bodies: loading, nothing configured, or the rows. While the rows are drawn, _rows
 * records the same label, value and line limit that each tile gets, so shownRows() mirrors the
 * screen. Secret values are replaced before they reach either a tile or _rows.
 */
#include "features/settings/mobile/space/server_config/mobile_space_server_config_page.h"
#include "moc_mobile_space_server_config_page.cpp"

#include "core/route/routes.h"
#include "core/space/space_config_service.h"
#include "kit/mobile/mobile_settings_style.h"
#include "zorvline_shared/json.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string_view>

namespace zorv {

MobileSpaceServerConfigController::MobileSpaceServerConfigController(std::optional<QString> id)
    : MobileSpaceLoadController(std::move(id), QStringLiteral("加载服务器配置失败: ")) {}

// Derived from the loaded space on each call and not cached. Nullopt covers a space that is not
// loaded as well as a configuration that gives no object.
std::optional<Json> MobileSpaceServerConfigController::getServerConfig() const {
    return space ? mobileSpaceJsonObject(space->serverConfig) : std::nullopt;
}

QString MobileSpaceServerConfigController::getServerTypeLabel() const {
    return mobileSpaceServerLabel(space ? space->serverType : std::nullopt);
}

QString MobileSpaceServerConfigController::fieldLabel(const QString &key) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("serverUrl"), QStringLiteral("服务器地址")}, {QStringLiteral("email"), QStringLiteral("邮箱")},
        {QStringLiteral("password"), QStringLiteral("密码")},        {QStringLiteral("endpoint"), QStringLiteral("Endpoint")},
        {QStringLiteral("accessKey"), QStringLiteral("Access Key")}, {QStringLiteral("secretKey"), QStringLiteral("Secret Key")},
        {QStringLiteral("bucket"), QStringLiteral("Bucket")},        {QStringLiteral("region"), QStringLiteral("Region")},
        {QStringLiteral("url"), QStringLiteral("URL")},              {QStringLiteral("username"), QStringLiteral("用户名")},
    };
    // The second argument is the fallback: "region" gives "Region", while an unlisted "port" is
    // shown as "port".
    return labels.value(key, key);
}

MobileSpaceServerConfigView::MobileSpaceServerConfigView(MobileSpaceServerConfigController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileSpaceServerConfigView"));
    // _body stays for the life of the view. build() swaps only what is inside its layout, so the
    // page frame around it is made once.
    _body = new QWidget;
    auto *bodyBox = new QVBoxLayout(_body);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("服务器配置"), _body));
}

QWidget *MobileSpaceServerConfigView::buildRoute(QWidget *, const RouteState &state) {
    const QVariant uuid = state.arguments.value(QStringLiteral("uuid"));
    // An argument that is missing or not a string becomes nullopt instead of being converted, so a
    // number under "uuid" is not taken for an id.
    auto *controller = new MobileSpaceServerConfigController(
        uuid.typeId() == QMetaType::QString ? std::optional<QString>(uuid.toString()) : std::nullopt);
    auto *view = new MobileSpaceServerConfigView(controller);
    controller->setParent(view);
    return view;
}

MobileSpaceServerConfigController *MobileSpaceServerConfigView::serverController() const {
    return qobject_cast<MobileSpaceServerConfigController *>(controller());
}

void MobileSpaceServerConfigView::build() {
    MobileSpaceServerConfigController *c = serverController();
    if (!c)
        return;
    QLayout *box = _body->layout();
    // build() runs again after each update, so the old widgets and the recorded rows are both
    // dropped before any of the early returns.
    mobileSpaceClearLayout(box);
    _rows.clear();
    if (c->isLoading()) {
        _state = QStringLiteral("loading");
        box->addWidget(mobileSpaceLoadingText());
        return;
    }
    // A value here implies that c->space is set, which the key store check further down relies on
    // when it dereferences it.
    const std::optional<Json> config = c->getServerConfig();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 8, 10, 24);
    column->setSpacing(8);
    if (!config) {
        _state = QStringLiteral("none");
        MobileEmptyState::Settings empty;
        empty.icon = QStringLiteral("cloud-off");
        empty.title = QStringLiteral("未配置服务器");
        empty.message = QStringLiteral("当前空间没有可查看的同步服务器配置。");
        column->addWidget(new MobileEmptyState(empty));
        column->addStretch(1);
        box->addWidget(mobileSpaceScrollArea(content));
        return;
    }
    _state = QStringLiteral("config");
    const QString label = c->getServerTypeLabel();

    column->addWidget(mobileSpaceSummaryCard(
        QStringLiteral("cloud-check"), label,
        new MobileKitText(QStringLiteral("配置内容仅用于当前空间同步，密码和密钥字段已隐藏。"), MobileTextStyle::bodySmall, false,
                          MobileKitText::Role::onSurfaceVariant, 3),
        QStringLiteral("MobileSpaceServerSummary")));
    column->addWidget(new MobileSectionLabel(QStringLiteral("连接信息")));

    // The one place that adds a row: tile and _rows entry are made together, so they cannot drift
    // apart. Masked rows also get an orange icon.
    auto addRow = [&](const QString &iconName, const QString &rowLabel, const QString &value, int lines, bool masked) {
        MobileInfoTile::Settings s;
        s.icon = iconName;
        s.label = rowLabel;
        s.value = value;
        s.maxLines = lines;
        if (masked)
            s.iconColor = QColor(0xFF, 0x98, 0x00);
        column->addWidget(new MobileInfoTile(s));
        _rows.append({rowLabel, value, lines, masked});
    };
    addRow(QStringLiteral("cloud"), QStringLiteral("服务器类型"), label, 3, false);
    for (auto it = config->begin(); it != config->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // Compared exactly and with case, so only these two spellings are hidden. For them the
        // stored value is not even read.
        const bool masked = key == u"password" || key == u"secretKey";
        // Strings are unwrapped because dump() would put quotes around them; other types keep
        // their JSON form, so the number 8080 is shown as 8080.
        QString value;
        if (masked)
            value = QStringLiteral("********");
        else if (it.value().is_string())
            value = QString::fromStdString(it.value().get<std::string>());
        else
            value = QString::fromStdString(it.value().dump());
        // Addresses tend to be long: "serverUrl" lowers to "serverurl", contains "url" and gets
        // four lines, while "bucket" gets two.
        addRow(masked ? QStringLiteral("lock") : QStringLiteral("sliders-horizontal"), MobileSpaceServerConfigController::fieldLabel(key),
               value, key.toLower().contains(QStringLiteral("url")) ? 4 : 2, masked);
    }
    // A password or key the key store could not give is said to be unreadable, not left out.
    bool unread = false;
    // A member that is present already has its masked row. An absent one is reported only when the
    // service says it could not be read, so a password that was never set adds nothing.
    for (const char *member : {"password", "secretKey"}) {
        if (config->contains(member) ||
            !SpaceConfigService::instance().secretUnread(c->space->uuidText(), QStringLiteral("serverConfig.") + QString::fromLatin1(member)))
            continue;
        // S3 spaces use "secretKey" and the others "password". For S3 the member "password" gives
        // false != true and is skipped; "secretKey" gives true != true, which is false, and goes
        // on.
        const bool s3 = c->space->serverType == u"s3";
        if ((std::string_view(member) == "secretKey") != s3)
            continue;
        addRow(QStringLiteral("lock"), MobileSpaceServerConfigController::fieldLabel(QString::fromLatin1(member)),
               QStringLiteral("无法读取"), 2, true);
        unread = true;
    }
    if (unread) {
        auto *notice = new MobileKitText(SpaceConfigServiceImpl::kKeyStoreProblem, MobileTextStyle::bodySmall, false,
                                         MobileKitText::Role::error, 0);
        notice->setObjectName(QStringLiteral("MobileSpaceKeyStoreNotice"));
        // Index 0 is the summary card, so the notice lands between it and the section label, above
        // the rows it explains.
        column->insertWidget(1, notice);
    }
    column->addStretch(1);
    box->addWidget(mobileSpaceScrollArea(content));
}

} // namespace zorv
