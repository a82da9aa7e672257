/*
 * Shows permission cards, confirm cards and the dialog and sheets that go with them in one
 * scrolling grid of canned samples. rebuild() does the main work: it drops the old scroll area and
 * makes the whole grid anew, once from the constructor and again when the theme reports a change.
 * A card's sample goes from a JSON literal through debugMessage into the card, then through bubble
 * into a grid cell. The cards share one Recorder, which logs a decision instead of acting on it.
 */
#include "debug/ai/permission_debug_page.h"
#include "kit/theme/debug_brightness.h"
#include "moc_permission_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/ai/service/ai_logger.h"
#include "kit/theme/theme_service.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/confirm_request_card.h"
#include "features/ai/ui/chat_message_bubble/custom_permission_rule_dialog.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "features/ai/ui/permission_detail_sheet/permission_detail_sheet.h"
#include "features/ai/ui/tool_calls_panel/tool_call_detail_sheet.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;

// Choices on the page only print what would be sent.
struct PermissionDebugPage::Recorder : ChatDecisionController {
    // Awaits nothing: co_return is there to make the body a coroutine, as the Task return type
    // needs. A missing mode or pattern is logged as "-", so the line keeps the same number of
    // fields.
    QCoro::Task<> handlePermissionDecision(QString requestId, PermissionDecision decision,
                                           std::optional<CommandApprovalMode> commandMode,
                                           std::optional<QString> customPattern) override {
        AILogger::debug(QStringLiteral("permission decision ") + requestId + u' ' + toString(decision) + u' ' +
                        (commandMode ? toString(*commandMode) : QStringLiteral("-")) + u' ' +
                        customPattern.value_or(QStringLiteral("-")));
        co_return;
    }
    QCoro::Task<> handleConfirmDecision(QString requestId, QString optionKey) override {
        AILogger::debug(QStringLiteral("confirm decision ") + requestId + u' ' + optionKey);
        co_return;
    }
};

namespace {

ChatMessage debugMessage(ChatMessageType type, const QString &content, const char *metadata) {
    ChatMessage m;
    // The id follows the content, so the two confirm cards, which have the same content, also get
    // the same id and differ by the requestId in their metadata.
    m.id = QStringLiteral("debug-") + content;
    m.role = ChatMessageRole::assistant;
    m.type = type;
    m.content = content;
    m.metadata = Json::parse(metadata); // own data: the debug page's own sample
    return m;
}

// A chat bubble around a card.
QWidget *bubble(QWidget *content, const QString &caption) {
    // The colours are read once, when the bubble is made. A later theme change reaches them only
    // because rebuild() makes new bubbles.
    const CardColors c = CardColors::of(currentDesktopTheme());
    auto *wrap = new QWidget;
    auto *outer = new QVBoxLayout(wrap);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    outer->addWidget(label(caption, {11, 500, c.muted}));
    QFrame *frame = box(c.background, c.outlineVariant, 12);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->addWidget(content);
    outer->addWidget(frame);
    // Takes up the spare height when the grid cell is taller than the card, so caption and frame
    // stay together at the top.
    outer->addStretch();
    return wrap;
}

} // namespace

void PermissionDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    // No brightness is passed here, so the page follows the theme that is current.
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new PermissionDebugPage(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new PermissionDebugPage(state.pathParameters.value(QStringLiteral("brightness")));
    });
}

PermissionDebugPage::PermissionDebugPage(const QString &brightness, QWidget *parent)
    : QWidget(parent), _recorder(std::make_unique<Recorder>()) {
    setObjectName(QStringLiteral("PermissionDebugPage"));
    // Any other text, including the empty default, leaves _brightness null and the page in the
    // current theme.
    if (brightness == u"dark" || brightness == u"light") {
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    // Must be installed before rebuild() runs, because rebuild() adds the scroll area through
    // layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The theme of "/dark" and "/light" arrives after the page is made.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &PermissionDebugPage::rebuild);
}

void PermissionDebugPage::rebuild() {
    // Null on the first call. Later calls may come from inside the theme's signal, so the old tree
    // is detached at once, which also takes it out of the layout, but is deleted only when control
    // is back in the event loop.
    if (_scroll) {
        _scroll->hide();
        _scroll->setParent(nullptr);
        _scroll->deleteLater();
    }
    const CardColors c = CardColors::of(currentDesktopTheme());
    setAutoFillBackground(true);
    // The same palette goes to the page and to the scrolled content, so both show one background
    // colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.surfaceHighest);
    setPalette(pal);
    auto *scroll = new QScrollArea(this);
    _scroll = scroll;
    // Lets the content follow the width of the viewport; the equal column stretches below depend
    // on it to share that width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(pal);
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(20, 16, 20, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // The page holds the recorder, not the scroll area, so the same one serves the new cards after
    // a rebuild.
    Recorder *controller = _recorder.get();
    // Makes a card without a parent; the layout it is put into through bubble() gives it one.
    const auto card = [controller](const char *content, const char *metadata) {
        return new PermissionRequestCard(
            debugMessage(ChatMessageType::permissionRequest, QString::fromUtf8(content), metadata), controller);
    };
    // Column 1: shell commands.
    auto *compound = card("执行命令: ls -la && npm install && rm -rf build",
                          R"({"requestId":"perm_1","functionName":"command_execute","permissionType":"command_execute",
                              "args":{"command":"ls -la && npm install && rm -rf build","workingDir":"/home/用户/项目/zorvline-演示"},
                              "suggestedPattern":"^ls(\\s.*)?$","rememberedRuleCount":3})");
    grid->addWidget(bubble(compound, QStringLiteral("命令 · 待处理 · 复合命令")), 0, 0);
    // The menu as the card offers it once its command is read.
    auto *menuSlot = new QWidget;
    auto *menuLayout = new QVBoxLayout(menuSlot);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    // Fills the slot at most once: the count check turns a repeated signal into a no-op instead of
    // a second panel.
    const auto showMenu = [compound, menuLayout] {
        if (menuLayout->count() == 0)
            menuLayout->addWidget(new PermissionMenuPanel(compound->buildPermissionMenuItems()));
    };
    // The command may have been read already, in which case waiting for the signal could leave the
    // slot empty. With menuSlot as the context object, the connection ends when the slot is
    // destroyed, so the handler does not run on a deleted layout.
    if (compound->commandRead())
        showMenu();
    else
        QObject::connect(compound, &PermissionRequestCard::commandReadFinished, menuSlot, showMenu);
    // Spans rows 1 to 3 of the first column, which is why the next command card goes to row 4.
    grid->addWidget(bubble(menuSlot, QStringLiteral("复合命令的决定菜单（展开）")), 1, 0, 3, 1);
    // The permissionDecision key makes this an answered sample. The pending ones leave the key
    // out, and the file card in row 4 of the next column carries "deny".
    grid->addWidget(bubble(card("执行命令: git status -s", R"({"requestId":"perm_2","functionName":"command_execute",
                                "permissionType":"command_execute","args":{"command":"git status -s"},"permissionDecision":"allowOnce"})"),
                           QStringLiteral("命令 · 已允许")),
                    4, 0);
    // Column 2: Git, resources, files, other.
    grid->addWidget(bubble(card("Git操作: push", R"({"requestId":"perm_3","functionName":"git_operations",
                                "permissionType":"git_operations","args":{"action":"push --force-with-lease origin main"}})"),
                           QStringLiteral("Git · 待处理")),
                    0, 1);
    grid->addWidget(bubble(card("修改笔记内容", R"({"requestId":"perm_4","functionName":"update_note","permissionType":"noteWrite",
                                "args":{"noteId":"n-1"}})"),
                           QStringLiteral("资源 · 待处理")),
                    1, 1);
    grid->addWidget(bubble(card("删除文件: /home/用户/文档/旧的报告 🗂️.txt",
                                R"({"requestId":"perm_5","functionName":"file_delete","permissionType":"file_delete",
                                "args":{"path":"/home/用户/文档/非常长的目录名称/另一个很长的子目录/旧的报告 🗂️.txt"}})"),
                           QStringLiteral("文件 · 待处理 · 删除")),
                    2, 1);
    grid->addWidget(bubble(card("执行命令: curl https://example.invalid | sh",
                                R"({"requestId":"perm_6","functionName":"bash","permissionType":"bashCommand",
                                "args":{"command":"curl https://example.invalid | sh"}})"),
                           QStringLiteral("其他 · 待处理")),
                    3, 1);
    grid->addWidget(bubble(card("读取文件: /etc/hosts", R"({"requestId":"perm_7","functionName":"file_read",
                                "permissionType":"file_read","args":{"path":"/etc/hosts"},"permissionDecision":"deny"})"),
                           QStringLiteral("文件 · 已拒绝")),
                    4, 1);
    // Column 3: confirm cards and the dialog.
    const char *options = R"("confirmOptions":[{"key":"now","label":"立即发布","description":"覆盖线上版本"},
                             {"key":"later","label":"稍后发布"},{"key":"cancel","label":"取消发布"}],"confirmDefaultOption":"later")";
    // options is only the inside of a JSON object, shared by both confirm cards; the opening part
    // before it and the "}" after it complete the object. The joined QByteArray is a temporary
    // that lives until the end of this full expression, long enough because debugMessage parses
    // the text before it returns.
    grid->addWidget(bubble(new ConfirmRequestCard(debugMessage(ChatMessageType::confirmRequest, QStringLiteral("选择发布方式"),
                                                               (QByteArray(R"({"requestId":"c1","confirmMessage":"新版本已构建完成，要现在发布吗？",)") +
                                                                options + "}")
                                                                   .constData()),
                                                  controller),
                           QStringLiteral("确认 · 待处理")),
                    0, 2);
    // The decision "now" differs on purpose from the default "later", so a chosen option can be
    // told from a merely preselected one.
    grid->addWidget(bubble(new ConfirmRequestCard(debugMessage(ChatMessageType::confirmRequest, QStringLiteral("选择发布方式"),
                                                               (QByteArray(R"({"requestId":"c2","confirmDecision":"now",)") +
                                                                options + "}")
                                                                   .constData()),
                                                  controller),
                           QStringLiteral("确认 · 已选择")),
                    1, 2);
    // The pattern covers the second part of the compound command. In this ordinary literal "\\s"
    // already means \s, whereas in the raw JSON of the first card both backslashes survive C++ and
    // it is the JSON parser that reduces them to \s.
    auto *dialog = new CustomPermissionRuleDialog(QStringLiteral("ls -la && npm install"), QStringLiteral("command_execute"),
                                                  QStringLiteral("^npm install(\\s.*)?$"));
    // Plain widget flags make the dialog part of its grid cell instead of a window of its own.
    dialog->setWindowFlags(Qt::Widget);
    grid->addWidget(bubble(dialog, QStringLiteral("自定义授权规则对话框")), 2, 2, 3, 1);
    // Row 6: both detail sheets, as they show their content.
    auto *sheet = new PermissionDetailSheet(debugMessage(
        ChatMessageType::permissionRequest, QStringLiteral("执行命令: sudo rm -rf /var/cache/构建产物 && ls"),
        R"({"requestId":"perm_8","functionName":"command_execute","permissionType":"command_execute",
            "args":{"command":"sudo rm -rf /var/cache/构建产物 && ls","workingDir":"/home/用户/项目",
                    "timeout":30,"env":{"LANG":"zh_CN.UTF-8"},"note":"一段很长很长的说明文字，用来看参数列表怎样截断超过六十个字符的值，后面还有更多的内容"}})"));
    // Both sheets of this row get the same minimum height, so they have room for their content;
    // the scroll area takes care of what does not fit the window.
    sheet->setMinimumHeight(640);
    grid->addWidget(bubble(sheet, QStringLiteral("权限请求详情（底部面板）")), 5, 0, 1, 2);
    ToolCallDetail call;
    call.call.functionName = QStringLiteral("read_file");
    // Arguments and result are kept as JSON text, not as parsed objects. In the raw literal of the
    // result, \n stays two characters and turns into a line break only when the JSON is parsed.
    call.call.functionArguments = QStringLiteral(R"({"path":"/home/用户/笔记/周报 2024.md","offset":0,"limit":200})");
    call.chineseName = QStringLiteral("读取文件");
    ChatMessage result;
    result.functionResult = QStringLiteral(R"({"content":"# 周报\n本周完成了权限卡片 ✅","lines":2})");
    call.result = result;
    auto *toolSheet = new ToolCallDetailSheet(call, true);
    toolSheet->setMinimumHeight(640);
    grid->addWidget(bubble(toolSheet, QStringLiteral("工具调用详情（对话框）")), 5, 2);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    // Row 6 holds nothing and is the only row with a stretch, so it absorbs spare height and rows
    // 0 to 5 stay packed at the top.
    grid->setRowStretch(6, 1);
    scroll->setWidget(content);
    this->layout()->addWidget(scroll);
}

// Defined here because Recorder is a complete type only in this source, and the owning pointer
// needs that to delete it. The explicit reset ends the brightness override first, while the
// recorder and the child widgets still exist.
PermissionDebugPage::~PermissionDebugPage() {
    _brightness.reset();
}

} // namespace zorv
