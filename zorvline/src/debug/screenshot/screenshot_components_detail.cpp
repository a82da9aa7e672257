// The employee detail tabs and the two creation dialogs of the AI team mocks.
#include "debug/screenshot/screenshot_components.h"

#include "debug/screenshot/screenshot_mock_kit.h"

#include <QBoxLayout>
#include <QPainter>

namespace zorv::mock {

namespace {

// Builds four employee detail pages and two creation dialogs as widget trees from fixed strings,
// with no signal connections, so nothing in them reacts to input. A page builder reads the look
// from its context, makes its cards or tiles first and hands them to detailPage, which stacks the
// header, tab bar, optional action bar and scrolling list around them. The dialog builders pass a
// table of fields to detailCreationDialog, which lays the card over a scrim. Widgets start without
// a parent and gain one when their layout belongs to a widget. Each builder names its root last.
const QColor kDetailWhitelistGreen{0x66, 0xBB, 0x6A};
const QColor kDetailChipGreen{0x38, 0x8E, 0x3C};
const QColor kDetailTeal{0x00, 0x96, 0x88};
// The order is tied to the index each page builder passes to detailPage: 0 configuration, 1
// skills, 2 MCP, 3 permissions. Moving an entry here without changing those numbers highlights the
// wrong tab.
const QStringList kDetailTabs = {QStringLiteral("配置"), QStringLiteral("Skills"), QStringLiteral("MCP"), QStringLiteral("权限")};

// One tab of the detail tab bar: a 44-high label above a 2.5-high indicator.
class DetailTab : public QWidget {
public:
    // The colours are worked out here and stored, because the look is a local of the page builder
    // and is gone by the time the tab is painted. A transparent indicator marks an unselected tab.
    DetailTab(QString label, bool selected, const Look &look)
        : _label(std::move(label)), _selected(selected), _labelColor(selected ? look.primary() : look.onSurfaceVariant()),
          _indicator(selected ? look.primary() : QColor(Qt::transparent)) {
        // The 44 of the label plus the 2.5 of the indicator make 46.5, rounded up to a whole pixel
        // since widget heights are integers.
        setFixedHeight(47);
        setObjectName(selected ? QStringLiteral("DetailTabSelected") : QStringLiteral("DetailTab"));
    }
    static constexpr double indicatorHeight = 2.5;

protected:
    // Draws the label in the top 44 pixels, then the indicator directly below it if the tab has
    // one. The font starts from the widget's own, so only size and weight are overridden.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(_selected ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(_labelColor);
        p.drawText(QRectF(0, 0, width(), 44), Qt::AlignCenter, _label);
        // Alpha 0 is what the constructor stores for an unselected tab, so only the selected one
        // goes on to the indicator.
        if (_indicator.alpha() == 0)
            return;
        // Without this the pen set for the label would also outline the indicator and make it
        // thicker than 2.5.
        p.setPen(Qt::NoPen);
        p.setBrush(_indicator);
        // The radius of 1.25 is half the height, which gives fully round ends; the bar spans 44 to
        // 46.5.
        p.drawRoundedRect(QRectF(0, 44, width(), indicatorHeight), 1.25, 1.25);
    }

private:
    QString _label;
    bool _selected;
    QColor _labelColor, _indicator;
};

// Shows the first sample employee, so the sample list must not be empty. The name column takes the
// stretch and thereby holds the chat button at the right edge.
QWidget *detailHeader(const Look &look) {
    auto *header = hairlineBox(look, Qt::BottomEdge);
    header->setObjectName(QStringLiteral("DetailHeader"));
    auto *l = header->row({20, 14, 20, 14}, 12);
    const SampleEmployee &who = sampleEmployees()[0];
    l->addWidget(avatar(who.name, who.avatarColor, 16, 13));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(text(who.name, 15, look.onSurface(), QFont::DemiBold));
    names->addWidget(text(who.role, 12, look.secondary()));
    l->addLayout(names, 1);
    l->addWidget(_primaryButton(look, QStringLiteral("message-circle"), 34, 16));
    return header;
}

// An index outside 0 to 3 matches no tab and leaves them all unselected. Equal stretch factors
// share the width among the tabs.
QWidget *detailTabBar(const Look &look, int selectedIndex) {
    auto *bar = box({});
    bar->setObjectName(QStringLiteral("DetailTabBar"));
    auto *l = bar->row();
    for (int i = 0; i < kDetailTabs.size(); ++i)
        l->addWidget(new DetailTab(kDetailTabs[i], i == selectedIndex, look), 1);
    return bar;
}

// Leaves the row empty for the caller to fill. The row has to be created here, since both action
// bars fetch it again through layout().
QWidget *detailBottomBar(const Look &look) {
    auto *bar = hairlineBox(look, Qt::BottomEdge);
    bar->setFixedHeight(56);
    bar->row({20, 0, 20, 0}, 10);
    return bar;
}

QWidget *detailActionBar(const Look &look, const QString &count) {
    QWidget *bar = detailBottomBar(look);
    bar->setObjectName(QStringLiteral("ActionBar"));
    // The cast is unchecked and relies on detailBottomBar having installed a box layout with
    // row(); another kind of layout there would make this undefined behaviour.
    auto *l = static_cast<QBoxLayout *>(bar->layout());
    l->addWidget(text(count, 13, look.secondary()), 1);
    l->addWidget(_primaryButton(look, QStringLiteral("plus"), 36, 18));
    return bar;
}

// Unlike detailActionBar, the buttons stand on the left and the summary is pushed to the right by
// the stretch between them.
QWidget *detailPermissionActionBar(const Look &look) {
    QWidget *bar = detailBottomBar(look);
    bar->setObjectName(QStringLiteral("PermissionActionBar"));
    auto *l = static_cast<QBoxLayout *>(bar->layout());
    l->addWidget(iconTile(QStringLiteral("circle-check"), 18, look.onPrimary(), 36, kOnlineGreen, 8));
    BoxStyle clear;
    clear.border = look.error();
    clear.radius(8);
    auto *remove = box(clear);
    remove->setFixedSize(34, 34);
    remove->row()->addWidget(icon(QStringLiteral("trash-2"), 16, look.error()), 0, Qt::AlignCenter);
    l->addWidget(remove);
    stretch(l);
    // The totals are literal text, not counted from the cards. They agree with
    // _buildEmployeeDetailPermission: one whitelist rule in the file card plus the count of 1 on
    // the command card gives 2, and the single blacklist rule gives 1.
    l->addWidget(text(QStringLiteral("白名单: 2  黑名单: 1"), 12, look.secondary()));
    return bar;
}

// The detail page: header, tab bar, an optional action bar and the scrolling list of `rows`.
QWidget *detailPage(const Look &look, int selectedIndex, QWidget *actionBar, const QList<QWidget *> &rows, int gap) {
    Box *root = page(look);
    auto *column = root->column();
    column->addWidget(detailHeader(look));
    column->addWidget(detailTabBar(look, selectedIndex));
    // The configuration page passes null, and its list then follows the tab bar directly.
    if (actionBar)
        column->addWidget(actionBar);
    auto *list = box({});
    list->setObjectName(QStringLiteral("DetailList"));
    auto *l = list->column({20, 20, 20, 20}, gap);
    for (QWidget *row : rows)
        l->addWidget(row);
    // Takes up the spare height below the last row, so that a short list stays at the top instead
    // of spreading its rows apart.
    stretch(l);
    // The only stretch in the column: header and bars keep their heights, and the scroll area gets
    // what remains.
    column->addWidget(scrolling(list), 1);
    return root;
}

QWidget *detailConfigRow(const Look &look, const QString &iconName, const QString &label, const QString &value,
                         bool showValueBold = false, const QString &trailing = {}) {
    auto *row = box({});
    row->setObjectName(QStringLiteral("ConfigRow"));
    // Spacing is 0 because the gaps differ: 12 after the icon, 16 after the label and 8 before a
    // trailing icon.
    auto *l = row->row({}, 0);
    l->addWidget(_iconBox(look, iconName, 32, 18));
    l->addSpacing(12);
    l->addWidget(text(label, 13, look.secondary()));
    l->addSpacing(16);
    Text *shown = text(value, 14, look.onSurface(), showValueBold ? QFont::DemiBold : QFont::Normal);
    shown->setObjectName(QStringLiteral("ConfigValue"));
    l->addWidget(shown, 1);
    // The default argument is an empty string, which leaves out both the icon and its gap, so the
    // value reaches the right edge.
    if (!trailing.isEmpty()) {
        l->addSpacing(8);
        l->addWidget(icon(trailing, 18, look.onSurfaceVariant()));
    }
    return row;
}

// Related settings share one card: the name and description rows go in together, while the other
// settings get a card each.
QWidget *detailGroupCard(const Look &look, const QList<QWidget *> &rows) {
    Box *card = _card(look, 12);
    card->setObjectName(QStringLiteral("ConfigGroupCard"));
    auto *l = card->column({16, 16, 16, 16}, 12);
    for (QWidget *row : rows)
        l->addWidget(row);
    return card;
}

// The row of a skill or an MCP server: icon box, name, tag, description column, switch, edit and delete.
QWidget *detailTile(const Look &look, const QString &iconName, const QString &name, QWidget *tag,
                    const QList<QWidget *> &descriptionLines) {
    Box *card = _card(look, 12);
    auto *l = card->row({16, 14, 16, 14}, 10);
    l->addWidget(_iconBox(look, iconName, 36, 20));
    // Adds to the layout's own spacing of 10, so the gap between icon box and name is 12 while the
    // later ones stay at 10.
    l->addSpacing(2);
    l->addWidget(text(name, 14, look.onSurface(), QFont::DemiBold));
    l->addWidget(tag);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    for (QWidget *w : descriptionLines)
        lines->addWidget(w);
    // The description column takes the stretch, which lines up the switch and the two icons at the
    // right edge whatever the length of the texts.
    l->addLayout(lines, 1);
    l->addWidget(_switchOn(look));
    l->addWidget(icon(QStringLiteral("edit"), 18, look.onSurfaceVariant()));
    l->addWidget(icon(QStringLiteral("trash-2"), 18, look.error()));
    return card;
}

// The source picks the tag colour through _sourceTag: of the two samples, "Folder" comes out
// orange and "Config" green.
QWidget *detailSkillTile(const Look &look, const QString &name, const QString &description, const QString &source) {
    QWidget *tile = detailTile(look, QStringLiteral("code"), name, _sourceTag(source),
                               {text(description, 12, look.secondary())});
    tile->setObjectName(QStringLiteral("SkillTile"));
    return tile;
}

QWidget *detailMcpTile(const Look &look, const QString &name, const QString &transport, const QString &address,
                       const QString &description) {
    // An exact, case-sensitive match. Any other transport counts as HTTP, so "streamable-http"
    // gets the blue HTTP tag and "stdio" the teal STDIO one.
    const bool stdio = transport == u"stdio";
    const QColor colour = stdio ? kDetailTeal : kAccentBlue;
    Box *tag = pill(stdio ? QStringLiteral("STDIO") : QStringLiteral("HTTP"), 11, QFont::DemiBold, colour,
                    withAlpha(colour, 0.1), 4, Qt::transparent, {6, 2, 6, 2});
    tag->setObjectName(QStringLiteral("TransportTag"));
    TextStyle mono;
    mono.pixelSize = 12;
    mono.monospace = true;
    mono.color = look.secondary();
    QWidget *tile = detailTile(look, QStringLiteral("wrench"), name, tag,
                               {new Text(address, mono), text(description, 11, look.secondary())});
    tile->setObjectName(QStringLiteral("McpTile"));
    return tile;
}

// The flag selects both the colour and the object name. One colour serves at two strengths, 4 %
// behind the row and 10 % behind the pill, so the pill still stands out.
QWidget *detailRuleRow(const Look &look, const QString &pattern, bool whitelist) {
    const QColor colour = whitelist ? kOnlineGreen : look.error();
    BoxStyle s;
    s.fill = withAlpha(colour, 0.04);
    s.radius(6);
    auto *row = box(s);
    row->setObjectName(whitelist ? QStringLiteral("WhiteRule") : QStringLiteral("BlackRule"));
    auto *l = row->row({8, 6, 8, 6}, 8);
    l->addWidget(pill(QStringLiteral("regex"), 9, QFont::DemiBold, colour, withAlpha(colour, 0.1), 3, Qt::transparent,
                      {4, 1, 4, 1}));
    TextStyle mono;
    mono.pixelSize = 12;
    mono.monospace = true;
    mono.color = look.onSurface();
    l->addWidget(new Text(pattern, mono), 1);
    l->addWidget(icon(QStringLiteral("x"), 16, look.onSurfaceVariant()));
    return row;
}

// Appends to the caller's layout instead of returning a widget. It sets its own gaps with
// addSpacing and so expects a layout with spacing 0. The title colour comes from the caller, while
// the rows choose theirs from the whitelist flag.
void detailRuleSection(QVBoxLayout *into, const Look &look, const QString &title, const QColor &colour,
                       const QStringList &rules, bool whitelist) {
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    BoxStyle barStyle;
    barStyle.fill = colour;
    barStyle.radius(2);
    auto *bar = box(barStyle);
    bar->setFixedSize(3, 14);
    heading->addWidget(bar);
    heading->addWidget(text(title, 12, colour, QFont::DemiBold), 1);
    into->addLayout(heading);
    into->addSpacing(6);
    for (const QString &rule : rules) {
        into->addWidget(detailRuleRow(look, rule, whitelist));
        // Follows the last rule too, so a section ends with 4 pixels of space that count towards
        // the gap to whatever comes next.
        into->addSpacing(4);
    }
}

// An expanded card lists its rules and ignores whiteCount; a collapsed one ignores the rule lists
// and can show only the count. A caller therefore has to fill in the arguments that fit the state.
QWidget *detailPermissionTypeCard(const Look &look, const QString &iconName, const QString &title, bool expanded,
                                  const QStringList &whiteRules, const QStringList &blackRules, int whiteCount = 0) {
    Box *card = _card(look, 12);
    card->setObjectName(expanded ? QStringLiteral("PermissionCardExpanded") : QStringLiteral("PermissionCardCollapsed"));
    auto *column = card->column();
    auto *header = box({});
    auto *h = header->row({16, 12, 16, 12}, 10);
    h->addWidget(_iconBox(look, iconName, 32, 18));
    h->addWidget(text(title, 14, look.onSurface(), QFont::DemiBold), 1);
    // A count of 0, the default, gives no chip. The collapsed command card passes 1 and shows "1
    // 白名单".
    if (!expanded && whiteCount >= 1) {
        Box *chip = pill(QString::number(whiteCount) + QStringLiteral(" 白名单"), 11, QFont::Medium, kDetailChipGreen,
                         withAlpha(kOnlineGreen, 0.08), 4, Qt::transparent, {6, 2, 6, 2});
        chip->setObjectName(QStringLiteral("WhitelistChip"));
        h->addWidget(chip);
    }
    h->addWidget(icon(expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"), 20,
                      look.onSurfaceVariant()));
    column->addWidget(header);
    // An expanded card with two empty lists also stops here, which avoids an empty body with a
    // bottom margin of 12 under the header.
    if (!expanded || (whiteRules.isEmpty() && blackRules.isEmpty()))
        return card;
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 12);
    body->setSpacing(0);
    if (!whiteRules.isEmpty())
        detailRuleSection(body, look, QStringLiteral("白名单"), kDetailWhitelistGreen, whiteRules, true);
    if (!blackRules.isEmpty()) {
        // The gap is needed only between two sections. With the 4 left after the last whitelist
        // rule, the blacklist heading starts 14 below it.
        if (!whiteRules.isEmpty())
            body->addSpacing(10);
        detailRuleSection(body, look, QStringLiteral("黑名单"), kRed, blackRules, false);
    }
    // The body has no widget of its own until now; adding it to the card's column is what gives
    // the headings and rule rows their parent.
    column->addLayout(body);
    return card;
}

// A field of a creation dialog: its label above a 40-high box with a placeholder or a picked value.
QWidget *detailDialogField(const Look &look, const QString &label, const QString &content, bool picker) {
    auto *field = box({});
    auto *l = field->column({}, 6);
    l->addWidget(text(label, 13, look.onSurface(), QFont::Medium));
    BoxStyle s;
    s.fill = look.highest(0.3);
    s.border = look.outlineVariant(0.5);
    s.radius(8);
    auto *input = box(s);
    input->setObjectName(picker ? QStringLiteral("PickerBox") : QStringLiteral("FieldBox"));
    input->setFixedHeight(40);
    auto *i = input->row({12, 0, 12, 0}, 8);
    // A picker shows a chosen value in the normal text colour, a plain field shows its placeholder
    // in the muted one.
    i->addWidget(text(content, 14, picker ? look.onSurface() : look.onSurfaceVariant()), 1);
    if (picker)
        i->addWidget(icon(QStringLiteral("arrow-up-down"), 18, look.onSurfaceVariant()));
    l->addWidget(input);
    return field;
}

// One row of the field table. The pointers are not owned and must stay valid during
// detailCreationDialog; the builders pass string literals, which live as long as the program.
struct DetailDialogField {
    const char *label;
    const char *content;
    bool picker;
};

// Builds the card from top to bottom as title row, fields and button, then places it on the scrim.
// The column has spacing 0, so each gap is added by hand.
QWidget *detailCreationDialog(const Look &look, double cardWidth, const QString &title,
                              const QList<DetailDialogField> &fields, const QString &button) {
    BoxStyle cardStyle;
    cardStyle.fill = look.surface();
    cardStyle.radius(16);
    // An alpha of 38 out of 255 is about 15 % black.
    cardStyle.shadow = BoxShadow{QColor(0, 0, 0, 38), QPointF(0, 8), 20, 0};
    auto *card = new Box(cardStyle);
    card->setObjectName(QStringLiteral("DialogCard"));
    auto *c = card->column({24, 24, 24, 24}, 0);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(text(title, 18, look.onSurface(), QFont::DemiBold), 1);
    titleRow->addWidget(iconTile(QStringLiteral("x"), 18, look.onSurfaceVariant(), 32, look.highest(), 8));
    c->addLayout(titleRow);
    c->addSpacing(20);
    for (int i = 0; i < fields.size(); ++i) {
        // Spaces the fields from each other only: the title already leaves 20 above the first one
        // and the button gets 24 after the last. Four fields thus have three gaps of 16.
        if (i > 0)
            c->addSpacing(16);
        // The table holds plain char pointers to Chinese text, so the bytes must be decoded as
        // UTF-8.
        c->addWidget(detailDialogField(look, QString::fromUtf8(fields[i].label), QString::fromUtf8(fields[i].content),
                                       fields[i].picker));
    }
    c->addSpacing(24);
    BoxStyle buttonStyle;
    buttonStyle.fill = look.primary();
    buttonStyle.radius(10);
    auto *action = box(buttonStyle);
    action->setObjectName(QStringLiteral("DialogButton"));
    action->setFixedHeight(44);
    TextStyle t;
    t.pixelSize = 15;
    t.weight = QFont::DemiBold;
    t.color = look.onPrimary();
    t.alignment = Qt::AlignCenter;
    action->row()->addWidget(new Text(button, t));
    c->addWidget(action);
    // The card keeps its height where the area is lower and is cut instead.
    BoxStyle scrimStyle;
    scrimStyle.fill = QColor(0, 0, 0, 77); // black at 30 %
    // The cast cuts off any fraction of the width; the callers pass whole numbers, 440 and 400.
    auto *scrim = new TopAnchored(scrimStyle, card, int(cardWidth), true);
    scrim->setObjectName(QStringLiteral("DialogScrim"));
    return scrim;
}

} // namespace

// The name row reads the same sample employee as detailHeader, so the two cannot disagree. The
// description is a literal and does not follow the sample data.
QWidget *_buildEmployeeDetailConfig(QWidget *context) {
    const Look look = Look::of(context);
    const SampleEmployee &who = sampleEmployees()[0];
    const QList<QWidget *> cards = {
        detailGroupCard(look, {detailConfigRow(look, QStringLiteral("user-round"), QStringLiteral("名称"), who.name, true),
                               detailConfigRow(look, QStringLiteral("file-text"), QStringLiteral("描述"),
                                               QStringLiteral("全栈开发工程师"), true)}),
        detailGroupCard(look, {detailConfigRow(look, QStringLiteral("brain"), QStringLiteral("模型配置"),
                                               QStringLiteral("GPT-4o"), false, QStringLiteral("arrow-up-down"))}),
        detailGroupCard(look, {detailConfigRow(look, QStringLiteral("file-text"), QStringLiteral("系统提示词"),
                                               QStringLiteral("你是一个专业的全栈开发助手，擅长代码审查和架构设计。"))}),
        detailGroupCard(look, {detailConfigRow(look, QStringLiteral("monitor"), QStringLiteral("设备绑定"),
                                               QStringLiteral("我的电脑 - Windows 11"), false,
                                               QStringLiteral("chevron-right"))}),
    };
    QWidget *root = detailPage(look, 0, nullptr, cards, 8);
    root->setObjectName(QStringLiteral("EmployeeDetailConfig"));
    return root;
}

QWidget *_buildEmployeeDetailSkills(QWidget *context) {
    const Look look = Look::of(context);
    const QList<QWidget *> tiles = {
        detailSkillTile(look, QStringLiteral("代码审查"), QStringLiteral("自动审查代码质量和规范性"), QStringLiteral("Folder")),
        detailSkillTile(look, QStringLiteral("API调试"), QStringLiteral("快速测试和调试API接口"), QStringLiteral("Config")),
    };
    // The count in the bar is literal text and has to be changed together with the tiles above.
    QWidget *root = detailPage(look, 1, detailActionBar(look, QStringLiteral("2 个技能")), tiles, 8);
    root->setObjectName(QStringLiteral("EmployeeDetailSkills"));
    return root;
}

QWidget *_buildEmployeeDetailMcp(QWidget *context) {
    const Look look = Look::of(context);
    const QList<QWidget *> tiles = {
        detailMcpTile(look, QStringLiteral("文件系统"), QStringLiteral("stdio"), QStringLiteral("/usr/bin/mcp-filesystem"),
                      QStringLiteral("本地文件系统读写服务")),
        detailMcpTile(look, QStringLiteral("数据库查询"), QStringLiteral("streamable-http"),
                      QStringLiteral("http://127.0.0.1:3001/mcp"), QStringLiteral("MySQL 数据库查询服务")),
    };
    QWidget *root = detailPage(look, 2, detailActionBar(look, QStringLiteral("2 个服务")), tiles, 8);
    root->setObjectName(QStringLiteral("EmployeeDetailMcp"));
    return root;
}

// Shows both card states at once: file reading expanded with one rule of each kind, command
// execution collapsed with a chip. A change to the rules also needs the totals in
// detailPermissionActionBar changed.
QWidget *_buildEmployeeDetailPermission(QWidget *context) {
    const Look look = Look::of(context);
    const QList<QWidget *> cards = {
        detailPermissionTypeCard(look, QStringLiteral("lock-open"), QStringLiteral("文件读取"), true,
                                 {QStringLiteral("/home/project/**")}, {QStringLiteral("/etc/passwd")}, 0),
        detailPermissionTypeCard(look, QStringLiteral("terminal"), QStringLiteral("命令执行"), false, {}, {}, 1),
    };
    QWidget *root = detailPage(look, 3, detailPermissionActionBar(look), cards, 10);
    root->setObjectName(QStringLiteral("EmployeeDetailPermission"));
    return root;
}

// Two text fields with placeholders are followed by two pickers with preset values. The asterisk
// is just part of the label and brings no check of the input with it.
QWidget *_buildCreateEmployeeDialog(QWidget *context) {
    const Look look = Look::of(context);
    QWidget *root = detailCreationDialog(look, 440, QStringLiteral("创建AI员工"),
                                         {{"名称 *", "例如：代码助手", false},
                                          {"描述", "说明这个员工的职责", false},
                                          {"AI模型", "默认模型（GPT-4o）", true},
                                          {"分配设备", "自动分配", true}},
                                         QStringLiteral("创建"));
    root->setObjectName(QStringLiteral("CreateEmployeeDialog"));
    return root;
}

// Uses the same layout with a narrower card and two plain fields, so no picker icon appears.
QWidget *_buildCreateProjectDialog(QWidget *context) {
    const Look look = Look::of(context);
    QWidget *root = detailCreationDialog(look, 400, QStringLiteral("创建项目"),
                                         {{"项目名称 *", "输入项目名称", false}, {"项目描述", "输入项目描述", false}},
                                         QStringLiteral("保存"));
    root->setObjectName(QStringLiteral("CreateProjectDialog"));
    return root;
}

} // namespace zorv::mock
