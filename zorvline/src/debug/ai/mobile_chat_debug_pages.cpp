/*
 * Builds the phone chat's sheets and dialogs over canned data, for routes and screenshot
 * components alike. Both entries end in makeVariant, which strips an optional "-dark", makes the
 * themed frame and then asks makeScene for the content. makeScene creates a stage widget that owns
 * the canned chat, picks the sheet or dialog by name and lays it over the whole stage. A name that
 * matches no branch comes back as null along the same path, and the list in scenes() decides which
 * names are offered at all.
 */
#include "debug/ai/mobile_chat_debug_pages.h"

#include "features/ai/service/entity/ai_provider_config.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_dialogs.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_sheets.h"
#include "debug/mobile/mobile_shell_debug_pages.h"
#include "features/settings/mobile/theme/mobile_theme_routes.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "core/screenshot/screenshot_registry.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/dialog/dialog_styles.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/container/background_container.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace zorv {

namespace {

// Serves as both ids the chat controller takes and as the uuid of the canned employee, so the two
// fixtures stay about the same employee.
const QString kEmployeeId = QStringLiteral("debug-chat-employee");

// The conversation of the scenes: its employee and three files waiting to be sent.
mobile::ChatViewController *fixtureChat(QObject *owner) {
    // The owner is the Qt parent, so the chat lives as long as the stage that shows it and is not
    // deleted by hand.
    auto *chat = new mobile::ChatViewController(kEmployeeId, kEmployeeId, {}, owner);
    const QList<std::pair<QString, qint64>> files{{QStringLiteral("需求说明书（第二版，含评审意见）.pdf"), 2'457'600},
                                                  {QStringLiteral("截图 2026-03-05 09.07.png"), 356'000},
                                                  {QStringLiteral("config.yaml"), 512}};
    int i = 0;
    for (const auto &[name, size] : files) {
        Json f = Json::object();
        f["fileId"] = QStringLiteral("debug-file-%1").arg(++i);
        f["fileName"] = name;
        f["fileSize"] = size;
        f["filePath"] = QStringLiteral("/home/用户/文档/") + name;
        f["isLocalFile"] = true;
        chat->pendingFiles << f;
    }
    return chat;
}

pilot::AiEmployeeEntity mobileChatFixtureEmployee() {
    pilot::AiEmployeeEntity e;
    e.uuid = kEmployeeId;
    e.name = QStringLiteral("代码审查员 · Reviewer");
    return e;
}

ChatMessage fixtureReply() {
    ChatMessage m;
    m.id = QStringLiteral("debug-reply");
    m.role = ChatMessageRole::assistant;
    m.content = QStringLiteral("审查完成 ✅\n\n发现 **2** 处问题：\n\n1. 密码错误次数没有上限\n2. 会话令牌出现在日志里");
    // Counts back an hour from the call, so the reply's age stays constant while its clock time
    // differs between runs.
    m.createdAt = Moment::now().addSeconds(-3600);
    return m;
}

// The model choice over three configurations, the second chosen.
ModelSelectorController *fixtureModels(QObject *owner) {
    auto *models = new ModelSelectorController({}, owner);
    const QList<std::tuple<QString, AIProviderType, std::optional<QString>>> configs{
        {QStringLiteral("日常助手"), AIProviderType::openai, QStringLiteral("gpt-4o")},
        {QStringLiteral("长文写作（Claude）"), AIProviderType::anthropic, QStringLiteral("claude-sonnet-4")},
        {QStringLiteral("本地模型"), AIProviderType::openai, std::nullopt}};
    int i = 0;
    for (const auto &[name, type, model] : configs) {
        AIConfigInfo c;
        // The ids run from debug-config-1 to debug-config-3 in list order. The selection below
        // refers to them by that number, so reordering the list changes which one is chosen.
        c.uuid = QStringLiteral("debug-config-%1").arg(++i);
        c.name = name;
        c.providerType = type;
        c.model = model;
        models->configs << c;
    }
    models->selectedConfigUuid = QStringLiteral("debug-config-2");
    models->initialised = true;
    models->setIsLoading(false);
    return models;
}

// A dialog's card centred over a dimmed page, as it shows when opened.
class ChatDialogScene : public QWidget {
public:
    explicit ChatDialogScene(MobileAlertCard *card) {
        setObjectName(QStringLiteral("mobileChatDialogScene"));
        // Siblings made later are drawn on top in Qt, so this order puts the page at the back, the
        // dimming over it and the card in front.
        _background = new BackgroundContainer(BackgroundContainer::Settings{}, this);
        _barrier = new QWidget(this);
        _barrier->setAutoFillBackground(true);
        QPalette pal = _barrier->palette();
        pal.setColor(QPalette::Window, kDialogBarrierColor);
        _barrier->setPalette(pal);
        DesktopDialogHost::Settings settings;
        settings.inset = QMargins(40, 24, 40, 24);
        settings.radius = DialogStyles::dialogShape().radius;
        settings.minWidth = MobileAlertCard::minWidth;
        _host = new DesktopDialogHost(card, settings, this);
    }

protected:
    // No layout is used because the three layers must overlap. Each gets the full rectangle on a
    // resize, and the inset in the host's settings is what reserves room around the card.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        for (QWidget *w : {_background, _barrier, _host})
            w->setGeometry(rect());
    }

private:
    QWidget *_background, *_barrier, *_host;
};

// Returns a stage without a parent, which the caller takes over, or null for an unknown scene
// name.
QWidget *makeScene(const QString &scene) {
    auto *stage = new QWidget;
    mobile::ChatViewController *chat = fixtureChat(stage);
    QWidget *child = nullptr;
    if (scene == u"tools") {
        auto *controller = new ChatToolsSheetController(nullptr, chat, {}, {}, {}, {});
        auto *view = new ChatToolsSheetView(controller);
        // The view takes the controller in its constructor, so the controller has to exist first
        // and becomes the view's child afterwards; from then on it is deleted with the view.
        controller->setParent(view);
        child = mobileSheetScene(view, chat_sheet_share::tools);
    } else if (scene == u"model") {
        child = mobileSheetScene(new ModelSelectorSheetView(fixtureModels(stage), {}), chat_sheet_share::model);
    } else if (scene == u"pending-files") {
        auto *controller = new PendingFilesSheetController(chat, {});
        auto *view = new PendingFilesSheetView(controller);
        controller->setParent(view);
        child = mobileSheetScene(view, chat_sheet_share::pendingFiles);
    } else if (scene == u"more-actions") {
        auto *controller = new MoreActionsSheetController(chat, [] {}, [] {}, [] {}, [] {}, [] {});
        auto *view = new MoreActionsSheetView(controller);
        controller->setParent(view);
        child = mobileSheetScene(view, chat_sheet_share::moreActions);
    } else if (scene == u"message-actions") {
        MessageActionSheet::Callbacks callbacks{.onCopy = [] {}, .onForward = [] {}, .onDelete = [] {}, .onResend = {}};
        child = mobileSheetScene(new MessageActionSheet(fixtureReply(), false, callbacks), chat_sheet_share::messageActions);
    } else if (scene == u"device-switch") {
        child = new ChatDialogScene(DeviceSwitchDialogView::card(nullptr, mobileChatFixtureEmployee(), {}));
    } else if (scene == u"clear-session") {
        child = new ChatDialogScene(ClearSessionDialogView::card(nullptr, chat));
    }
    // Only an unmatched name leaves child null; deleting the stage also deletes the chat made for
    // it.
    if (!child) {
        delete stage;
        return nullptr;
    }
    auto *box = new QVBoxLayout(stage);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    return stage;
}

// Takes the name with its suffix: "model-dark" gives dark and the scene "model", since "-dark" has
// five characters, while "model" passes unchanged.
QWidget *makeVariant(const QString &variant) {
    const bool dark = variant.endsWith(QStringLiteral("-dark"));
    // The frame sets the brightness first: cards take their colours as they are made.
    auto *holder = new QWidget;
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    QWidget *frame = MobileShellDebugPages::themedFrame(holder, dark);
    QWidget *scene = makeScene(dark ? variant.chopped(5) : variant);
    if (!scene) {
        delete frame;
        return nullptr;
    }
    box->addWidget(scene);
    return frame;
}

} // namespace

// The one list behind the route check and the components; a new scene needs an entry here and a
// branch in makeScene.
const QStringList &MobileChatDebugPages::scenes() {
    static const QStringList list{QStringLiteral("tools"),           QStringLiteral("model"),
                                  QStringLiteral("pending-files"),   QStringLiteral("more-actions"),
                                  QStringLiteral("message-actions"), QStringLiteral("device-switch"),
                                  QStringLiteral("clear-session")};
    return list;
}

void MobileChatDebugPages::registerRoutes() {
    const QString pattern = QStringLiteral("/debug/mobile/chat/:scene");
    RouteTable::addExtraRoute(pattern);
    Routes::setBuilder(pattern, [](QWidget *, const RouteState &state) -> QWidget * {
        const QString variant = state.pathParameters.value(QStringLiteral("scene"));
        const QString scene = variant.endsWith(QStringLiteral("-dark")) ? variant.chopped(5) : variant;
        // Checks the name before any widget is made. One suffix is removed, so "tools-dark" is
        // accepted, but "tools-dark-dark" leaves "tools-dark", which is not in the list, and
        // yields null.
        return scenes().contains(scene) ? makeVariant(variant) : nullptr;
    });
}

void MobileChatDebugPages::registerComponents() {
    for (const QString &scene : scenes())
        for (const bool dark : {false, true}) {
            const QString variant = dark ? scene + QStringLiteral("-dark") : scene;
            // replace() edits in place, so it works on a copy: "pending-files-dark" becomes
            // "mobile_chat_sheet_pending_files_dark" while variant keeps its hyphens for
            // makeVariant.
            const QString name = QStringLiteral("mobile_chat_sheet_") + QString(variant).replace(u'-', u'_');
            // The builder can run after this loop has ended, so it captures the variant by value.
            ScreenshotRegistry::registerComponent(name, {QStringLiteral("手机对话页的弹层：") + variant, 390, 844,
                                                         [variant](QWidget *) { return makeVariant(variant); }});
        }
}

} // namespace zorv
