/*
 * Builds still mock-ups of the AI team screens from fixed sample data and registers them in a
 * catalogue by name and size. A build function takes the Look from its context widget once and
 * hands it down, so the parts of a screen share one set of colours. The main page joins a
 * navigation rail, a session list and a chat area; the conversation page reuses the same chat area
 * with a back arrow. People come from sampleEmployees, which the samples address by index. The
 * helpers outside the anonymous namespace are building blocks that other code in zorv::mock can
 * use too.
 */
#include "debug/screenshot/screenshot_components.h"

#include "debug/screenshot/screenshot_mock_kit.h"
#include "core/screenshot/screenshot_registry.h"

#include <QBoxLayout>
#include <QPainter>

namespace zorv::mock {

namespace {

// One row of the session list. The texts are plain UTF-8 literals and are converted with fromUtf8
// when the tile is built.
struct AiTeamSessionSample {
    // An index into sampleEmployees(), used without a range check, so it must stay between 0 and
    // 3.
    int employee;
    const char *preview;
    const char *time;
    // Zero means that no badge is made at all, not a badge showing 0.
    int unread;
    bool selected;
    bool tagged;
};

// The selected row is employee 0, the same one the chat area shows, so the list and the open chat
// agree; change both together.
const AiTeamSessionSample kAiTeamSessions[] = {
    {0, "帮我审查一下这段代码的性能问题", "2分钟前", 2, true, false},
    {1, "请帮我写一篇关于AI的技术博客", "15分钟前", 0, false, false},
    {2, "分析一下这份销售数据报告", "1小时前", 0, false, true},
    {3, "运行测试用例并生成报告", "昨天", 0, false, false},
};

// The three bubbles of both chat mocks: text and whether the user wrote it.
QList<QPair<QString, bool>> aiTeamChatSamples() {
    // Listed from top to bottom as shown. The reply contains line breaks, so its bubble must allow
    // any number of lines.
    return {
        {QStringLiteral("帮我审查一下这段代码的性能问题"), true},
        {QStringLiteral("好的，我来帮你审查代码。请把代码发给我，我会从以下几个方面进行分析：\n\n1. 算法时间复杂度\n"
                        "2. 内存使用效率\n3. 潜在的性能瓶颈\n4. 优化建议"),
         false},
        {QStringLiteral("这是我的代码，主要关注数据库查询部分"), true},
    };
}

// The search box look-alike: a tinted rounded box with the icon and a placeholder.
Box *aiTeamSearchBox(const Look &look, const QString &placeholder, double radius, double iconSize, double textSize) {
    BoxStyle s;
    s.fill = look.highest(0.4);
    s.radius(radius);
    auto *b = box(s);
    b->setFixedHeight(36);
    auto *l = b->row({10, 0, 10, 0}, 8);
    l->addWidget(icon(QStringLiteral("search"), iconSize, look.onSurfaceVariant()));
    // The stretch hands the placeholder the width left by the icon, which keeps both at the left
    // edge.
    l->addWidget(text(placeholder, textSize, look.onSurfaceVariant()), 1);
    return b;
}

QWidget *aiTeamNavPanel(const Look &look) {
    BoxStyle s;
    s.fill = look.surface();
    auto *rail = box(s);
    rail->setObjectName(QStringLiteral("NavPanel"));
    rail->setFixedWidth(64);
    // Side margins of 12 leave 40 of the rail's 64, exactly the width of a navigation icon.
    auto *l = rail->column({12, 16, 12, 16}, 6);
    BoxStyle logoStyle;
    logoStyle.fill = look.primary();
    logoStyle.radius(10);
    auto *logo = box(logoStyle);
    logo->setFixedSize(36, 36);
    logo->row()->addWidget(icon(QStringLiteral("bot"), 20, look.onPrimary()), 0, Qt::AlignCenter);
    l->addWidget(logo, 0, Qt::AlignHCenter);
    // Comes on top of the column's own spacing, to set the logo apart from the icons.
    l->addSpacing(14);
    // Only the first entry is active, matching the session list shown beside the rail.
    const struct {
        const char *icon;
        const char *label;
        bool active;
    } items[] = {{"message-circle", "消息", true}, {"users-round", "通讯录", false}, {"package", "技能", false}, {"folder", "项目", false}};
    for (const auto &item : items)
        l->addWidget(_NavIcon(look, QString::fromUtf8(item.icon), QString::fromUtf8(item.label),
                                                    item.active),
                     0, Qt::AlignHCenter);
    // Takes up the free height, which pushes the settings icon to the bottom of the rail.
    stretch(l);
    l->addWidget(_NavIcon(look, QStringLiteral("settings"), QStringLiteral("设置"), false), 0,
                 Qt::AlignHCenter);
    return rail;
}

QWidget *aiTeamSessionTile(const Look &look, const AiTeamSessionSample &sample) {
    // Binding a reference is fine here because the list is a static that lives until the program
    // ends.
    const SampleEmployee &who = sampleEmployees()[sample.employee];
    Box *tile = nullptr;
    // Both branches use a radius of 10, so the selected tile differs in colour and border but not
    // in shape. The object names let the two be told apart.
    if (sample.selected) {
        tile = _highlightedCard(look, 10, 1.5);
        tile->setObjectName(QStringLiteral("SessionTileSelected"));
    } else {
        BoxStyle s;
        s.radius(10);
        tile = box(s);
        tile->setObjectName(QStringLiteral("SessionTile"));
    }
    auto *l = tile->row({12, 10, 12, 10}, 12);
    l->addWidget(avatar(who.name, who.avatarColor, 20, 16));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    // The stretch on the name pushes the time, and the tag if there is one, to the right edge.
    first->addWidget(text(who.name, 14, look.onSurface(), QFont::Medium), 1);
    first->addWidget(text(QString::fromUtf8(sample.time), 11, look.secondary()));
    if (sample.tagged) {
        QWidget *tag = icon(QStringLiteral("tag"), 12, kTagOrange);
        tag->setObjectName(QStringLiteral("SessionTag"));
        first->addWidget(tag);
    }
    lines->addLayout(first);
    lines->addWidget(text(QString::fromUtf8(sample.preview), 12, look.secondary()));
    // The text lines take the free width, so a badge added after them sits at the far right.
    l->addLayout(lines, 1);
    if (sample.unread > 0) {
        QWidget *badge = unreadBadge(look, sample.unread, false);
        badge->setObjectName(QStringLiteral("UnreadBadge"));
        l->addWidget(badge);
    }
    return tile;
}

QWidget *aiTeamSessionListPanel(const Look &look) {
    auto *panel = hairlineBox(look, Qt::RightEdge, true);
    panel->setObjectName(QStringLiteral("SessionListPanel"));
    panel->setFixedWidth(280);
    auto *l = panel->column({12, 16, 12, 12}, 6);
    auto *title = text(QStringLiteral("消息"), 18, look.onSurface(), QFont::DemiBold);
    // Shifts the title 4 further in than the search box and tiles, which start at the column's
    // margin.
    title->setContentsMargins(4, 0, 0, 0);
    l->addWidget(title);
    l->addSpacing(6);
    l->addWidget(aiTeamSearchBox(look, QStringLiteral("搜索会话..."), 8, 16, 13));
    l->addSpacing(6);
    for (const AiTeamSessionSample &sample : kAiTeamSessions)
        l->addWidget(aiTeamSessionTile(look, sample));
    // Keeps the tiles together at the top when the panel is taller than they need.
    stretch(l);
    return panel;
}

// The chat area's three bands; `conversation` is the stand-alone page with its back arrow.
QWidget *aiTeamChatArea(const Look &look, bool conversation) {
    BoxStyle s;
    s.fill = look.surface();
    auto *area = box(s);
    area->setObjectName(QStringLiteral("ChatArea"));
    auto *column = area->column();
    // Used as the side margin of the header, messages and input bar alike, so their contents line
    // up on both edges.
    const int side = conversation ? 16 : 20;
    const SampleEmployee &who = sampleEmployees()[0];

    auto *header = hairlineBox(look, Qt::BottomEdge);
    header->setObjectName(QStringLiteral("ChatHeader"));
    // The header's 56 and the input bar's 64 are fixed, and the messages take the rest: an area
    // 700 high leaves them 580.
    header->setFixedHeight(56);
    auto *h = header->row({side, 0, side, 0}, 10);
    if (conversation)
        h->addWidget(icon(QStringLiteral("arrow-left"), 22, look.onSurfaceVariant()));
    h->addWidget(avatar(who.name, who.avatarColor, 16, 13));
    h->addWidget(text(who.name, 15, look.onSurface(), QFont::DemiBold));
    BoxStyle dotStyle;
    dotStyle.fill = kOnlineGreen;
    // Half of the dot's side of 8, which makes the square a circle.
    dotStyle.radius(4);
    auto *dot = box(dotStyle);
    dot->setFixedSize(8, 8);
    h->addWidget(dot);
    // A negative spacing draws the status text closer to its dot than the row's usual gap of 10.
    h->addSpacing(-4);
    h->addWidget(text(QStringLiteral("在线"), 12, kGreen));
    stretch(h);
    h->addWidget(icon(QStringLiteral("ellipsis"), 22, look.onSurfaceVariant()));
    column->addWidget(header);

    auto *messages = box({});
    messages->setObjectName(QStringLiteral("ChatMessages"));
    auto *m = messages->column({side, 20, side, 20}, 12);
    for (const auto &[content, isUser] : aiTeamChatSamples())
        m->addWidget(_buildChatBubble(look, content, isUser));
    // Holds the bubbles at the top and at their own heights; without it the column would spread
    // them over the free space.
    stretch(m);
    column->addWidget(messages, 1);

    auto *bar = hairlineBox(look, Qt::TopEdge);
    bar->setObjectName(QStringLiteral("ChatInputBar"));
    bar->setFixedHeight(64);
    // Margins of 12 above and below leave 40 of the bar's 64, the height of both the input box and
    // the send button.
    auto *b = bar->row({side, 12, side, 12}, 10);
    BoxStyle inputStyle;
    inputStyle.fill = look.highest(0.4);
    inputStyle.radius(12);
    auto *input = box(inputStyle);
    input->setFixedHeight(40);
    input->row({14, 0, 14, 0})->addWidget(text(QStringLiteral("输入消息..."), 14, look.onSurfaceVariant()));
    b->addWidget(input, 1);
    BoxStyle sendStyle;
    sendStyle.fill = kGradientFrom;
    sendStyle.gradientTo = kGradientTo;
    sendStyle.radius(10);
    auto *send = box(sendStyle);
    send->setObjectName(QStringLiteral("SendButton"));
    send->setFixedSize(40, 40);
    send->row()->addWidget(icon(QStringLiteral("send"), 18, look.onPrimary()), 0, Qt::AlignCenter);
    b->addWidget(send);
    column->addWidget(bar);
    return area;
}

} // namespace

// Built on the first call and shared from then on, so references to its entries stay valid. The
// order is part of the contract: samples refer to people by position, and a reordering would give
// sessions to the wrong person.
const QList<SampleEmployee> &sampleEmployees() {
    static const QList<SampleEmployee> employees = {
        {QStringLiteral("开发助理"), QStringLiteral("全栈开发工程师"), QColor(0x5B, 0x8D, 0xEF), true},
        {QStringLiteral("文档助理"), QStringLiteral("技术文档写作"), QColor(0x4E, 0xCD, 0xC4), true},
        {QStringLiteral("分析助理"), QStringLiteral("数据分析专家"), QColor(0xFF, 0x8A, 0x65), false},
        {QStringLiteral("测试助理"), QStringLiteral("自动化测试工程师"), QColor(0x9C, 0x7C, 0xFF), true},
    };
    return employees;
}


// The active icon is drawn in onPrimary on a primary tile, the others in a muted colour on a
// transparent one. Size and radius are the same, so the icons do not shift with the state.
QWidget *_NavIcon(const Look &look, const QString &iconName, const QString &label, bool active) {
    BoxStyle s;
    s.fill = active ? look.primary() : QColor(Qt::transparent);
    s.radius(10);
    auto *b = box(s);
    b->setObjectName(active ? QStringLiteral("NavIconActive") : QStringLiteral("NavIcon"));
    b->setFixedSize(40, 40);
    b->setToolTip(label);
    b->row()->addWidget(icon(iconName, 22, active ? look.onPrimary() : look.onSurfaceVariant()), 0, Qt::AlignCenter);
    return b;
}

QWidget *_buildChatBubble(const Look &look, const QString &content, bool isUser) {
    BoxStyle s;
    s.radius(12);
    if (isUser) {
        s.fill = kGradientFrom;
        s.gradientTo = kGradientTo;
        // Set after radius(12), which would otherwise overwrite it. The tighter corner is at the
        // bottom on the speaker's side: right for the user, left for the assistant.
        s.bottomRight = 4;
    } else {
        s.fill = look.surface();
        s.border = look.hairline();
        s.shadow = look.softShadow();
        s.bottomLeft = 4;
    }
    auto *row = box({});
    auto *r = row->row();
    auto *bubble = new Box(s);
    bubble->setObjectName(isUser ? QStringLiteral("UserBubble") : QStringLiteral("AssistantBubble"));
    // A limit and not a fixed width, so short messages keep narrow bubbles while long ones wrap.
    bubble->setMaximumWidth(380);
    TextStyle t;
    t.pixelSize = 14;
    t.lineHeight = 1.5;
    t.maxLines = -1;
    t.color = isUser ? look.onPrimary() : look.onSurface();
    bubble->row({14, 10, 14, 10})->addWidget(new Text(content, t));
    // The bubble takes its text's width, up to 380; the space beside it takes the rest.
    if (isUser)
        stretch(r);
    // The order of adding decides the side: a stretch before the bubble pushes the user's to the
    // right, and one after it holds the assistant's at the left.
    r->addWidget(bubble);
    if (!isUser)
        stretch(r);
    return row;
}

Box *_card(const Look &look, double radius) {
    BoxStyle s;
    s.fill = look.surface();
    s.border = look.hairline();
    s.shadow = look.softShadow();
    s.radius(radius);
    return box(s);
}

// Marks a selected card with a 6% tint of the primary colour and a 40% border. The border width is
// the caller's choice; session tiles pass 1.5.
Box *_highlightedCard(const Look &look, double radius, double borderWidth) {
    BoxStyle s;
    s.fill = look.primary(0.06);
    s.border = look.primary(0.4);
    s.borderWidth = borderWidth;
    s.radius(radius);
    return box(s);
}

// The box's side comes before the icon size here, but iconTile takes them the other way round.
// Both are doubles, so a swap would compile without a word.
Box *_iconBox(const Look &look, const QString &iconName, double side, double iconSize) {
    return iconTile(iconName, iconSize, look.primary(), side, look.primary(0.08), 8);
}

// The same tile in solid primary with a contrasting icon, and with the same swapped order of
// sizes.
Box *_primaryButton(const Look &look, const QString &iconName, double side, double iconSize) {
    return iconTile(iconName, iconSize, look.onPrimary(), side, look.primary(), 8);
}

QWidget *_sourceTag(const QString &source) {
    // Only the exact text "Folder" gets the folder colour; anything else, "folder" included, falls
    // to green. The background is the same colour at 10%, so text and tint match.
    const QColor colour = source == u"Folder" ? kFolderSource : kOnlineGreen;
    Box *tag = pill(source, 11, QFont::DemiBold, colour, withAlpha(colour, 0.1), 4, Qt::transparent, {6, 2, 6, 2});
    tag->setObjectName(QStringLiteral("SourceTag"));
    return tag;
}

QWidget *_switchOn(const Look &look) {
    // Switched on: the thumb on the right in primary, on a track of primary at half strength.
    BoxStyle track;
    track.fill = look.primary(0.5);
    track.radius(12);
    auto *b = box(track);
    b->setObjectName(QStringLiteral("Switch"));
    b->setFixedSize(40, 24);
    // With a right margin of 3 and a thumb of 18 in a height of 24, the gap is 3 at the right,
    // above and below. The radii 12 and 9 are half the heights, giving round ends and a round
    // thumb.
    auto *l = b->row({0, 0, 3, 0});
    stretch(l);
    BoxStyle thumb;
    thumb.fill = look.primary();
    thumb.radius(9);
    auto *knob = box(thumb);
    knob->setFixedSize(18, 18);
    l->addWidget(knob, 0, Qt::AlignVCenter);
    return b;
}

QWidget *_buildAiTeamMain(QWidget *context) {
    const Look look = Look::of(context);
    Box *root = page(look);
    root->setObjectName(QStringLiteral("AiTeamMain"));
    auto *l = root->row();
    l->addWidget(aiTeamNavPanel(look));
    l->addWidget(aiTeamSessionListPanel(look));
    // Only the chat area stretches. The rail and the list keep their fixed 64 and 280, so a wider
    // page widens the chat alone.
    l->addWidget(aiTeamChatArea(look, false), 1);
    return root;
}

QWidget *_buildChatConversation(QWidget *context) {
    const Look look = Look::of(context);
    Box *root = page(look);
    root->setObjectName(QStringLiteral("ChatConversation"));
    // True selects the stand-alone form, with the back arrow and side margins of 16 instead of 20.
    root->row()->addWidget(aiTeamChatArea(look, true));
    return root;
}

} // namespace zorv::mock

namespace zorv {

void ScreenshotComponents::registerDefaults() {
    // The name is the key under which a component is registered, so it should be unique. The width
    // and height go with it; the pages that split their width, such as the main one at 1200, rely
    // on getting enough of it.
    const struct {
        const char *name;
        const char *description;
        double width, height;
        QWidget *(*build)(QWidget *);
    } catalogue[] = {
        {"ai_team_main", "AI团队主页（桌面端主布局）", 1200, 700, mock::_buildAiTeamMain},
        {"employee_list", "员工管理列表页（桌面端通讯录Tab）", 360, 680, mock::_buildEmployeeList},
        {"skill_list", "技能管理列表页（桌面端技能Tab）", 360, 680, mock::_buildSkillList},
        {"device_list", "设备管理列表页（桌面端设置页）", 520, 480, mock::_buildDeviceList},
        {"project_config", "项目配置页（桌面端项目Tab）", 360, 680, mock::_buildProjectConfig},
        {"session_list", "AI会话列表页（桌面端消息Tab）", 380, 700, mock::_buildSessionList},
        {"employee_detail_config", "员工详情 - 配置Tab", 680, 720, mock::_buildEmployeeDetailConfig},
        {"employee_detail_skills", "员工详情 - Skills Tab", 680, 560, mock::_buildEmployeeDetailSkills},
        {"employee_detail_mcp", "员工详情 - MCP Tab", 680, 520, mock::_buildEmployeeDetailMcp},
        {"employee_detail_permission", "员工详情 - 权限 Tab", 680, 720, mock::_buildEmployeeDetailPermission},
        {"create_employee_dialog", "创建员工对话框", 480, 520, mock::_buildCreateEmployeeDialog},
        {"chat_conversation", "聊天对话界面（独立）", 480, 680, mock::_buildChatConversation},
        {"create_project_dialog", "创建项目对话框", 440, 400, mock::_buildCreateProjectDialog},
        {"device_file_browser", "设备文件浏览器", 520, 640, mock::_buildDeviceFileBrowser},
    };
    for (const auto &entry : catalogue) {
        // Copied into a local so that the closure below holds the function pointer by value. The
        // catalogue is a local array and is gone when this function returns, so a reference into
        // it would dangle.
        QWidget *(*build)(QWidget *) = entry.build;
        ScreenshotRegistry::registerComponent(QString::fromUtf8(entry.name),
                                              {QString::fromUtf8(entry.description), entry.width, entry.height,
                                               [build](QWidget *context) { return build(context); }});
    }
}

} // namespace zorv
