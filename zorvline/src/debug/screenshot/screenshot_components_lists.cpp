// The list pages of the AI team's side tabs and a device's file browser, as mocks.
#include "debug/screenshot/screenshot_components.h"

#include "debug/screenshot/screenshot_mock_kit.h"

#include <QBoxLayout>

namespace zorv::mock {

namespace {

// A fixed colour rather than one from the Look, so folder icons look the same under whichever
// colour scheme is in use. listFileRow uses it for folders only.
const QColor kListFolderAmber{0xFF, 0xA0, 0x00};

// The object name is built from the icon name, for example "IconButton_refresh-cw", so it is
// unique only while a page uses that icon once. In the file browser the five file rows each hold
// an "IconButton_download", and a search by that name matches five widgets.
Box *listIconButton(const Look &look, const QString &iconName) {
    Box *b = iconTile(iconName, 20, look.onSurfaceVariant(), 36, look.highest(), 8);
    b->setObjectName(QStringLiteral("IconButton_") + iconName);
    return b;
}

Box *listToolbar(const Look &look) {
    auto *bar = hairlineBox(look, Qt::BottomEdge, true);
    bar->setObjectName(QStringLiteral("Toolbar"));
    bar->row({12, 10, 12, 10}, 8);
    return bar;
}

// The cast is unchecked, so the widget must already have a box layout, which Box::row or
// Box::column installs. Without one the result is null, and the callers use it at once.
QBoxLayout *listLayout(QWidget *w) { return static_cast<QBoxLayout *>(w->layout()); }

// Search box, refresh and add; the skill list adds its package button.
Box *listSearchToolbar(const Look &look, const QString &placeholder, bool packageButton) {
    Box *bar = listToolbar(look);
    QBoxLayout *l = listLayout(bar);
    BoxStyle s;
    s.fill = look.highest(0.4);
    s.radius(8);
    auto *search = box(s);
    search->setFixedHeight(36);
    auto *sl = search->row({10, 0, 10, 0}, 8);
    sl->addWidget(icon(QStringLiteral("search"), 18, look.onSurfaceVariant()));
    sl->addWidget(text(placeholder, 13, look.onSurfaceVariant()), 1);
    l->addWidget(search, 1);
    l->addWidget(listIconButton(look, QStringLiteral("refresh-cw")));
    Box *add = _primaryButton(look, QStringLiteral("plus"), 36, 18);
    add->setObjectName(QStringLiteral("AddButton"));
    l->addWidget(add);
    if (packageButton) {
        Box *package = iconTile(QStringLiteral("package"), 18, look.role(&ColorScheme::onTertiaryContainer), 36,
                                look.role(&ColorScheme::tertiaryContainer), 8);
        package->setObjectName(QStringLiteral("PackageButton"));
        l->addWidget(package);
    }
    return bar;
}

// A list page: the toolbar above a scrolling list of rows, 8 px apart.
QWidget *listPage(const Look &look, QWidget *toolbar, const QList<QWidget *> &rows, QMargins margins = {12, 12, 12, 12}) {
    // The page comes back without a parent, so the caller has to take it over. Toolbar, rows and
    // list become its descendants as they are added to the layouts installed here.
    Box *root = page(look);
    auto *column = root->column();
    if (toolbar)
        column->addWidget(toolbar);
    auto *list = box({});
    list->setObjectName(QStringLiteral("List"));
    auto *l = list->column(margins, 8);
    for (QWidget *row : rows)
        l->addWidget(row);
    // scrolling() lets the list grow to the height of the viewport. This stretch after the last
    // row soaks up the surplus, so a short list stays packed at the top instead of having its rows
    // spread out or grow taller.
    stretch(l);
    column->addWidget(scrolling(list), 1);
    return root;
}

// borderWidth reaches the highlighted card only; a plain card ignores it. A session card asked for
// 2 therefore gets that border only when it is selected.
Box *listRowCard(const Look &look, double radius, bool highlighted, double borderWidth = 1) {
    return highlighted ? _highlightedCard(look, radius, borderWidth)
                       : _card(look, radius);
}

// Two lines: a title above a secondary line.
QVBoxLayout *listTwoLines(QWidget *title, QWidget *below) {
    // The layout has no parent yet, and the two labels get theirs only when the caller passes it
    // to addLayout on a layout installed on a widget. The result must therefore be passed on, as
    // the rows below do.
    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(title);
    lines->addWidget(below);
    return lines;
}

// Selection changes the object name as well as the card, so a search for exactly "EmployeeRow"
// skips the selected row. The skill, project, device and session rows follow the same scheme.
QWidget *listEmployeeRow(const Look &look, const SampleEmployee &who, bool selected) {
    Box *row = listRowCard(look, 10, selected);
    row->setObjectName(selected ? QStringLiteral("EmployeeRowSelected") : QStringLiteral("EmployeeRow"));
    auto *l = row->row({12, 10, 12, 10}, 12);
    l->addWidget(avatar(who.name, who.avatarColor, 16, 14));
    l->addLayout(listTwoLines(text(who.name, 14, look.onSurface(), QFont::DemiBold), text(who.role, 12, look.secondary())),
                 1);
    const QColor ink = who.online ? kOnlineGreen : look.onSurfaceVariant();
    BoxStyle s;
    s.fill = who.online ? withAlpha(kOnlineGreen, 0.08) : look.highest();
    s.radius(4);
    auto *status = box(s);
    status->setObjectName(who.online ? QStringLiteral("StatusOnline") : QStringLiteral("StatusOffline"));
    auto *sl = status->row({6, 2, 6, 2}, 4);
    BoxStyle dot;
    dot.fill = ink;
    // Half of the 6 px side, which rounds the square into a full circle; a change of size needs a
    // change of radius too.
    dot.radius(3);
    auto *d = box(dot);
    d->setFixedSize(6, 6);
    sl->addWidget(d, 0, Qt::AlignVCenter);
    sl->addWidget(text(who.online ? QStringLiteral("在线") : QStringLiteral("离线"), 11, ink, QFont::Medium));
    // Without the fixed policy the row would stretch the tag to its own height, since the 32 px
    // avatar beside it is taller. pill() sets the same policy, but it holds only a label, and this
    // tag has a dot in front.
    status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    l->addWidget(status);
    return row;
}

QWidget *listSkillRow(const Look &look, const QString &iconName, const QString &name, const QString &description,
                      const QString &source, bool highlighted) {
    Box *row = listRowCard(look, 10, highlighted);
    row->setObjectName(highlighted ? QStringLiteral("SkillRowHighlighted") : QStringLiteral("SkillRow"));
    auto *l = row->row({12, 10, 12, 10}, 8);
    l->addWidget(_iconBox(look, iconName, 32, 18));
    l->addSpacing(2);
    l->addWidget(text(name, 14, look.onSurface(), QFont::DemiBold));
    l->addWidget(_sourceTag(source));
    l->addWidget(text(description, 12, look.secondary()), 1);
    l->addWidget(icon(QStringLiteral("chevron-right"), 18, look.onSurfaceVariant()));
    return row;
}

QWidget *listProjectRow(const Look &look, const QString &name, const QString &description, int skills, bool selected) {
    Box *row = listRowCard(look, 8, selected);
    row->setObjectName(selected ? QStringLiteral("ProjectRowSelected") : QStringLiteral("ProjectRow"));
    auto *l = row->row({12, 10, 12, 10}, 10);
    l->addWidget(_iconBox(look, QStringLiteral("folder"), 36, 20));
    l->addLayout(listTwoLines(text(name, 14, look.onSurface(), QFont::DemiBold), text(description, 12, look.secondary())),
                 1);
    Box *count = pill(QString::number(skills) + QStringLiteral(" 个技能"), 11, QFont::Medium,
                      look.role(&ColorScheme::onPrimaryContainer), look.role(&ColorScheme::primaryContainer), 10);
    count->setObjectName(QStringLiteral("SkillCount"));
    l->addWidget(count);
    l->addWidget(icon(QStringLiteral("chevron-right"), 18, look.onSurfaceVariant()));
    return row;
}

// Values go in by position, and the two neighbouring flags are both bool: swapping thisDevice and
// online still compiles but highlights the wrong row. The strings are read as UTF-8 and copied
// into QStrings, so they need to live only while the row is being built.
struct ListDeviceSample {
    const char *icon;
    const char *name;
    const char *roleTag;
    bool thisDevice;
    bool online;
    const char *os;
    const char *platform;
};

QWidget *listDeviceRow(const Look &look, const ListDeviceSample &d) {
    // thisDevice drives three things that belong together: the highlighted card, the object name
    // and the blue role tag. The tag's wording comes from roleTag and is not checked against the
    // flag, so the table has to keep them in step.
    Box *row = listRowCard(look, 8, d.thisDevice);
    row->setObjectName(d.thisDevice ? QStringLiteral("DeviceRowThis") : QStringLiteral("DeviceRow"));
    auto *l = row->row({12, 10, 12, 10}, 8);
    BoxStyle dotStyle;
    dotStyle.fill = d.online ? kOnlineGreen : look.onSurfaceVariant();
    dotStyle.radius(4);
    auto *dot = box(dotStyle);
    dot->setObjectName(QStringLiteral("DeviceDot"));
    dot->setFixedSize(8, 8);
    l->addWidget(dot, 0, Qt::AlignVCenter);
    l->addWidget(_iconBox(look, QString::fromUtf8(d.icon), 34, 20));
    l->addWidget(text(QString::fromUtf8(d.name), 14, look.onSurface(), QFont::DemiBold));
    Box *role = d.thisDevice ? pill(QString::fromUtf8(d.roleTag), 11, QFont::DemiBold, kAccentBlue,
                                    withAlpha(kAccentBlue, 0.08), 4, Qt::transparent, {6, 2, 6, 2})
                             : pill(QString::fromUtf8(d.roleTag), 11, QFont::DemiBold, look.onSurfaceVariant(),
                                    look.highest(), 4, Qt::transparent, {6, 2, 6, 2});
    role->setObjectName(QStringLiteral("RoleTag"));
    l->addWidget(role);
    Box *online = d.online ? pill(QStringLiteral("在线"), 11, QFont::Medium, kOnlineGreen, withAlpha(kOnlineGreen, 0.08), 4,
                                  Qt::transparent, {6, 2, 6, 2})
                           : pill(QStringLiteral("离线"), 11, QFont::Medium, look.onSurfaceVariant(), look.highest(), 4,
                                  Qt::transparent, {6, 2, 6, 2});
    online->setObjectName(QStringLiteral("OnlineTag"));
    l->addWidget(online);
    stretch(l);
    for (const char *info : {d.os, d.platform}) {
        l->addWidget(icon(QStringLiteral("monitor"), 13, look.secondary()));
        l->addWidget(text(QString::fromUtf8(info), 12, look.secondary()));
    }
    return row;
}

// employee is an index into sampleEmployees(), not an id, and listSessionCard does not check it.
// The four sessions in _buildSessionList use 0 to 3, so the sample data must keep at least four
// entries.
struct ListSessionSample {
    int employee;
    const char *preview;
    const char *time;
    int unread;
    bool selected;
    bool tagged;
};

QWidget *listSessionCard(const Look &look, const ListSessionSample &s) {
    const SampleEmployee &who = sampleEmployees()[s.employee];
    Box *card = listRowCard(look, 12, s.selected, 2);
    card->setObjectName(s.selected ? QStringLiteral("SessionCardSelected") : QStringLiteral("SessionCard"));
    auto *l = card->row({14, 12, 14, 12}, 12);
    // Aligned to the top so the avatar stays level with the name, whether the preview takes one
    // line or two.
    l->addWidget(avatar(who.name, who.avatarColor, 20, 16), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(text(who.name, 15, look.onSurface(), QFont::Medium));
    if (s.tagged) {
        QWidget *tag = icon(QStringLiteral("tag"), 13, kTagOrange);
        tag->setObjectName(QStringLiteral("SessionTag"));
        first->addWidget(tag);
    }
    stretch(first);
    first->addWidget(text(QString::fromUtf8(s.time), 11, look.secondary()));
    lines->addLayout(first);
    TextStyle preview;
    preview.pixelSize = 13;
    preview.color = look.secondary();
    // The factor applies to the pixel size, so a line is 13 * 1.4 = 18.2 px. Two lines come to
    // 36.4, which Text::heightForWidth rounds up to 37; a longer preview ends in an ellipsis on
    // the second line.
    preview.lineHeight = 1.4;
    preview.maxLines = 2;
    lines->addWidget(new Text(QString::fromUtf8(s.preview), preview));
    l->addLayout(lines, 1);
    if (s.unread > 0) {
        QWidget *badge = unreadBadge(look, s.unread, true);
        badge->setObjectName(QStringLiteral("UnreadBadge"));
        l->addWidget(badge, 0, Qt::AlignVCenter);
    }
    return card;
}

struct ListFileSample {
    const char *icon;
    const char *name;
    bool folder;
    const char *size; // none for a folder
    const char *modified;
};

QWidget *listFileRow(const Look &look, const ListFileSample &f) {
    auto *row = box({});
    row->setObjectName(f.folder ? QStringLiteral("FolderRow") : QStringLiteral("FileRow"));
    row->setFixedHeight(48);
    auto *l = row->row({16, 0, 12, 0}, 12);
    QWidget *glyph = icon(QString::fromUtf8(f.icon), 20, f.folder ? kListFolderAmber : look.onSurfaceVariant());
    glyph->setObjectName(QStringLiteral("FileIcon"));
    l->addWidget(glyph);
    // Joining a list puts the separator only between facts that exist. A folder shows just
    // "2025-06-15 14:30", while readme.md shows its size, the dot and then its date.
    QStringList facts;
    if (f.size)
        facts << QString::fromUtf8(f.size);
    facts << QString::fromUtf8(f.modified);
    Text *subtitle = text(facts.join(QStringLiteral("  ·  ")), 11, look.onSurface(0.45));
    subtitle->setObjectName(QStringLiteral("FileSubtitle"));
    l->addLayout(listTwoLines(text(QString::fromUtf8(f.name), 13, look.onSurface()), subtitle), 1);
    if (f.folder) {
        QWidget *chevron = icon(QStringLiteral("chevron-right"), 16, look.onSurfaceVariant());
        chevron->setObjectName(QStringLiteral("FolderChevron"));
        l->addWidget(chevron);
    } else {
        l->addWidget(listIconButton(look, QStringLiteral("download")));
    }
    return row;
}

} // namespace

// The context is only read for its colours and does not become the parent, so the caller must take
// over the returned page. The other builders below work the same way.
QWidget *_buildEmployeeList(QWidget *context) {
    const Look look = Look::of(context);
    QList<QWidget *> rows;
    // Only the first employee is marked as selected; an empty sample list would give a page with a
    // toolbar and no rows.
    for (int i = 0; i < sampleEmployees().size(); ++i)
        rows << listEmployeeRow(look, sampleEmployees()[i], i == 0);
    QWidget *root = listPage(look, listSearchToolbar(look, QStringLiteral("搜索员工..."), false), rows);
    root->setObjectName(QStringLiteral("EmployeeList"));
    return root;
}

QWidget *_buildSkillList(QWidget *context) {
    const Look look = Look::of(context);
    // The rows are made before the page and have no parent until listPage adds them. The last
    // argument highlights the first three skills and leaves the fourth plain.
    const QList<QWidget *> rows = {
        listSkillRow(look, QStringLiteral("code"), QStringLiteral("代码审查"), QStringLiteral("自动审查代码质量和规范性"),
                     QStringLiteral("Folder"), true),
        listSkillRow(look, QStringLiteral("file-text"), QStringLiteral("文档生成"),
                     QStringLiteral("根据代码自动生成技术文档"), QStringLiteral("Folder"), true),
        listSkillRow(look, QStringLiteral("code"), QStringLiteral("API调试"), QStringLiteral("快速测试和调试API接口"),
                     QStringLiteral("Config"), true),
        listSkillRow(look, QStringLiteral("chart-no-axes-combined"), QStringLiteral("数据分析"),
                     QStringLiteral("智能分析数据并生成报告"), QStringLiteral("Config"), false),
    };
    QWidget *root = listPage(look, listSearchToolbar(look, QStringLiteral("搜索技能..."), true), rows);
    root->setObjectName(QStringLiteral("SkillList"));
    return root;
}

QWidget *_buildProjectConfig(QWidget *context) {
    const Look look = Look::of(context);
    const QList<QWidget *> rows = {
        listProjectRow(look, QStringLiteral("前端项目"), QStringLiteral("React + TypeScript 开发"), 2, true),
        listProjectRow(look, QStringLiteral("后端服务"), QStringLiteral("Python FastAPI 开发"), 3, false),
        listProjectRow(look, QStringLiteral("数据分析"), QStringLiteral("Python 数据处理"), 1, false),
    };
    QWidget *root = listPage(look, listSearchToolbar(look, QStringLiteral("搜索项目..."), false), rows);
    root->setObjectName(QStringLiteral("ProjectConfig"));
    return root;
}

QWidget *_buildDeviceList(QWidget *context) {
    const Look look = Look::of(context);
    Box *bar = listToolbar(look);
    QBoxLayout *t = listLayout(bar);
    t->addWidget(text(QStringLiteral("在线设备"), 15, look.onSurface(), QFont::DemiBold));
    // The count is a literal that matches the three entries in the table below, so adding or
    // removing a device means changing it here too.
    Box *count = pill(QStringLiteral("3"), 11, QFont::DemiBold, look.role(&ColorScheme::onPrimaryContainer),
                      look.role(&ColorScheme::primaryContainer), 10);
    count->setObjectName(QStringLiteral("DeviceCount"));
    t->addWidget(count);
    stretch(t);
    t->addWidget(listIconButton(look, QStringLiteral("refresh-cw")));
    const ListDeviceSample devices[] = {
        {"monitor", "我的电脑", "本机", true, true, "Windows 11", "桌面端"},
        {"router", "开发服务器", "Host", false, true, "Ubuntu 22.04", "桌面端"},
        {"smartphone", "测试平板", "Host", false, false, "Android 14", "移动端"},
    };
    QList<QWidget *> rows;
    for (const ListDeviceSample &d : devices)
        rows << listDeviceRow(look, d);
    QWidget *root = listPage(look, bar, rows);
    root->setObjectName(QStringLiteral("DeviceList"));
    return root;
}

QWidget *_buildSessionList(QWidget *context) {
    const Look look = Look::of(context);
    const ListSessionSample sessions[] = {
        {0, "帮我审查一下这段代码的性能问题，重点关注数据库查询部分", "2分钟前", 2, true, false},
        {1, "请帮我写一篇关于AI的技术博客，主题是大模型在软件开发中的应用", "15分钟前", 0, false, false},
        {2, "分析一下这份销售数据报告，找出关键趋势", "1小时前", 0, false, true},
        {3, "运行测试用例并生成报告", "昨天", 0, false, false},
    };
    QList<QWidget *> rows;
    for (const ListSessionSample &s : sessions)
        rows << listSessionCard(look, s);
    QWidget *root = listPage(look, nullptr, rows, {16, 16, 16, 16});
    root->setObjectName(QStringLiteral("SessionList"));
    return root;
}

// This page does not go through listPage, which would set the rows 8 px apart; here they touch and
// run the full width. Title bar, path bar, hairline and list share one column, so the order of the
// addWidget calls is their order on screen.
QWidget *_buildDeviceFileBrowser(QWidget *context) {
    const Look look = Look::of(context);
    Box *root = page(look);
    root->setObjectName(QStringLiteral("DeviceFileBrowser"));
    auto *column = root->column();

    auto *title = hairlineBox(look, Qt::BottomEdge);
    title->setFixedHeight(48);
    auto *tl = title->row({16, 0, 16, 0}, 8);
    tl->addWidget(icon(QStringLiteral("folder-open"), 20, look.primary()));
    tl->addWidget(text(QStringLiteral("我的电脑 - 文件管理"), 14, look.onSurface(), QFont::DemiBold), 1);
    column->addWidget(title);

    auto *path = box({});
    auto *pl = path->row({12, 8, 12, 8}, 8);
    pl->addWidget(listIconButton(look, QStringLiteral("arrow-left")));
    pl->addWidget(listIconButton(look, QStringLiteral("folder-open")));
    BoxStyle pathStyle;
    pathStyle.fill = look.highest(0.3);
    pathStyle.border = look.outlineVariant(0.2);
    pathStyle.radius(6);
    auto *pathBox = box(pathStyle);
    pathBox->setFixedHeight(36);
    TextStyle mono;
    mono.pixelSize = 12;
    mono.monospace = true;
    mono.color = look.onSurface(0.7);
    pathBox->row({10, 0, 10, 0})->addWidget(new Text(QStringLiteral("/home/user/documents"), mono));
    pl->addWidget(pathBox, 1);
    pl->addWidget(listIconButton(look, QStringLiteral("refresh-cw")));
    pl->addWidget(listIconButton(look, QStringLiteral("upload")));
    column->addWidget(path);
    // The rule under the path bar is a separate 1 px widget, unlike the title bar's, which
    // hairlineBox paints as part of the bar.
    column->addWidget(line(look.hairline()));

    // The rows appear in this order and nothing sorts them, so folders come first only because
    // they are written first. A null size is left out of the subtitle by listFileRow.
    const ListFileSample files[] = {
        {"folder", "项目文件", true, nullptr, "2025-06-15 14:30"},
        {"folder", "备份", true, nullptr, "2025-06-14 09:15"},
        {"folder", "下载", true, nullptr, "2025-06-15 18:22"},
        {"file", "readme.md", false, "4.2 KB", "2025-06-13 11:05"},
        {"file-text", "config.json", false, "1.8 KB", "2025-06-15 16:40"},
        {"image", "screenshot.png", false, "256 KB", "2025-06-15 17:12"},
        {"code", "main.py", false, "12.5 KB", "2025-06-14 20:33"},
        {"archive", "data.zip", false, "15.3 MB", "2025-06-12 08:45"},
    };
    auto *list = box({});
    // There is no side margin because each row brings its own padding. Eight rows of 48 px plus 4
    // px at top and bottom make 392 px, and a lower viewport scrolls.
    auto *ll = list->column({0, 4, 0, 4}, 0);
    for (const ListFileSample &f : files)
        ll->addWidget(listFileRow(look, f));
    stretch(ll);
    column->addWidget(scrolling(list), 1);
    return root;
}

} // namespace zorv::mock
