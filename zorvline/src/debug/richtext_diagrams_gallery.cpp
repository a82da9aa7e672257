/*
 * Shows nine mermaid sources in a 3 by 3 grid of read-only editors and turns each one into its
 * rendered diagram. The helpers generate the long sources, samples() pairs each source with a
 * caption, and the constructor gives each pair an editor of its own. Rendering starts from the
 * first showEvent: a coroutine waits for built rows, asks for the previews, waits until they
 * settle and logs how many did. Editors carries the bootstraps and views between these steps and
 * on to the destructor, where the views must go first.
 */
#include "debug/richtext_diagrams_gallery.h"
#include "moc_richtext_diagrams_gallery.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_service.h"
#include "kit/theme/debug_brightness.h"
#include "debug/richtext_gallery_theme.h"
#include "core/screenshot/screenshot_wait.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/mermaid_diagram_plugin.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorvline_shared/log_util.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "zorvline_shared/fire_and_forget.h"

namespace zorv {

namespace {

QString diagramsGanttCode() {
    QStringList lines{QStringLiteral("gantt"), QStringLiteral("title 发布计划（六十项任务）"), QStringLiteral("dateFormat YYYY-MM-DD")};
    const QStringList phases{QStringLiteral("需求"), QStringLiteral("设计"), QStringLiteral("开发"), QStringLiteral("测试"),
                             QStringLiteral("上线")};
    for (int i = 0; i < 60; ++i) {
        // A section opens at tasks 0, 12, 24, 36 and 48, so i / 12 runs from 0 to 4 and fits the
        // five phases. More than 60 tasks would need more phases, or the index runs past the list.
        if (i % 12 == 0)
            lines << QStringLiteral("section %1").arg(phases[i / 12]);
        // crit is tested first, so task 0, which divides by both 9 and 7, is crit, while task 7 is
        // done.
        const QString tags = i % 9 == 0 ? QStringLiteral("crit, ") : i % 7 == 0 ? QStringLiteral("done, ") : QString();
        const QString name = i == 3 ? QStringLiteral("一个名字很长很长的任务，用来看标签列怎样截断它 with Latin words")
                                    : QStringLiteral("任务 %1").arg(i + 1);
        // The milestone hangs on t58, the task just before it. Of the others, each fourth one
        // starts after its predecessor: i = 4 gives "任务 5 : t4, after t3, 6d", where 6 is 2 + 4 %
        // 5. The rest get a fixed day, 1 + i % 28, which stays within 1 to 28 and is padded to two
        // digits: i = 30 gives "任务 31 : t30, 2025-03-03, 3d".
        if (i == 59)
            lines << QStringLiteral("发布 : milestone, m1, after t58, 0d");
        else if (i > 0 && i % 4 == 0)
            lines << QStringLiteral("%1 : %2t%3, after t%4, %5d").arg(name, tags).arg(i).arg(i - 1).arg(2 + i % 5);
        else
            lines << QStringLiteral("%1 : %2t%3, 2025-03-%4, %5d").arg(name, tags).arg(i).arg(1 + i % 28, 2, 10, QChar(u'0')).arg(3 + i % 6);
    }
    return lines.join(u'\n');
}

// Indentation makes the tree: two spaces for the root, four for a branch, six for a leaf. The
// brackets and braces around some labels are mermaid's shape marks.
QString diagramsMindmapCode() {
    QStringList lines{QStringLiteral("mindmap"), QStringLiteral("  root((知识工作 🚀))")};
    const QStringList branches{QStringLiteral("笔记"), QStringLiteral("文档仓库"), QStringLiteral("任务与项目"),
                               QStringLiteral("同步 Sync"), QStringLiteral("助手"), QStringLiteral("{{标签}}"),
                               QStringLiteral(")集合("), QStringLiteral("设置")};
    int count = 1;
    for (int b = 0; b < branches.size(); ++b) {
        lines << QStringLiteral("    ") + branches[b];
        ++count;
        // Branches take 3, 4 or 5 leaves in turn. count includes the root and the branches: it is
        // 35 after seven branches, the eighth makes 36 and its four leaves end at 40. The limit
        // stops leaves but not branches, so a longer branch list could pass 40.
        for (int leaf = 0; leaf < 3 + b % 3 && count < 40; ++leaf, ++count)
            lines << QStringLiteral("      ") +
                         (leaf == 2 && b == 1 ? QStringLiteral("一条很长的叶子标签会在节点里换成几行显示")
                                              : QStringLiteral("%1 · %2").arg(branches[b].left(2)).arg(leaf + 1));
    }
    return lines.join(u'\n');
}

QString diagramsKanbanCode() {
    QStringList lines{QStringLiteral("kanban"), QStringLiteral("title 迭代看板")};
    const QStringList columns{QStringLiteral("待规划"), QStringLiteral("待办"), QStringLiteral("进行中"),
                              QStringLiteral("评审中的长列名会被截断"), QStringLiteral("测试"), QStringLiteral("完成")};
    const QStringList people{QStringLiteral("设计组"), QStringLiteral("Team Blue"), QStringLiteral("ann"), QStringLiteral("李雷")};
    const QStringList priorities{QStringLiteral("Very High"), QStringLiteral("High"), QStringLiteral("Low"), QStringLiteral("Very Low")};
    for (int c = 0; c < columns.size(); ++c) {
        lines << QStringLiteral("c%1[%2]%3").arg(c).arg(columns[c]).arg(c == 2 ? QStringLiteral(" wip:2") : c == 1 ? QStringLiteral(" wip:3") : QString());
        // Columns with an odd index get three cards, the others one. For c = 1, t = 0 the card is
        // t1x0 with the text "卡片 2-1", ticket MC-10, Team Blue and High. People and priorities
        // share the index (c + t) % 4, so they come in fixed pairs.
        for (int t = 0; t < 1 + (c * 2) % 4; ++t)
            lines << QStringLiteral("    t%1x%2[%3] @{ assigned: '%4', ticket: MC-%1%2, priority: '%5' }")
                         .arg(c).arg(t)
                         .arg(t == 1 ? QStringLiteral("一张文字很多的卡片，最多显示三行，后面的字会被去掉不再显示，也就看不到了") : QStringLiteral("卡片 %1-%2").arg(c + 1).arg(t + 1))
                         .arg(people[(c + t) % people.size()], priorities[(c + t) % priorities.size()]);
    }
    return lines.join(u'\n');
}

} // namespace

// The order here is the order on the page: entry 4, the mind map, lands in row 1, column 1. A
// tenth entry would open a fourth row, which the constructor gives no stretch.
std::vector<std::pair<QString, QString>> RichTextDiagramsGallery::samples() {
    return {
        {QStringLiteral("流程图"), QStringLiteral("flowchart LR\nA[开始] --> B{是否登录?}\nB -->|是| C([进入空间])\nB -.->|否| D[登录页]\nD --> B")},
        {QStringLiteral("时序图"),
         QStringLiteral("sequenceDiagram\nactor U as 用户\nparticipant A as 应用程序\nparticipant S as 同步服务器\n"
                        "U->>A: 写下一条笔记 ✍️\nA->>S: 上传变更\nS-->>A: 确认\nA-)U: 已同步\nA->>A: 整理索引")},
        {QStringLiteral("甘特图"), diagramsGanttCode()},
        {QStringLiteral("时间线"),
         QStringLiteral("timeline\ntitle 产品历史\n2019 : 第一版\n本地优先的笔记\n2021 : 文档仓库 : 版本一\n: 思维导图\n"
                        "2023 : 局域网同步\n2024 : AI 助手\n它能读写空间里的数据，回答问题，也能整理笔记和任务")},
        {QStringLiteral("思维导图"), diagramsMindmapCode()},
        {QStringLiteral("看板"), diagramsKanbanCode()},
        {QStringLiteral("饼图"), QStringLiteral("pie showData\ntitle 空间里的内容\n\"笔记\" : 386\n\"文档\" : 185\n\"任务\" : 120\n\"白板\" : 42")},
        {QStringLiteral("雷达图"),
         QStringLiteral("radar-beta\ntitle 技能\naxis 前端, 后端, 设计, 测试, 运维, 产品\ncurve 甲{4, 3, 5, 2, 4, 3}\n"
                        "curve 乙{2, 5, 3, 4, 1, 4}\nmax 5")},
        {QStringLiteral("XY 图"),
         QStringLiteral("xychart-beta\ntitle \"季度收入\"\nx-axis [一月, 二月, 三月, 四月, 五月, 六月]\ny-axis \"万元\" 0 --> 100\n"
                        "bar [20, 45, 80, 60, 72, 90]\nline [25, 40, 70, 65, 70, 85]")},
    };
}

// The bootstraps are owned here, while the views become children of the gallery. A QPointer turns
// null if its view is deleted elsewhere.
struct RichTextDiagramsGallery::Editors {
    std::vector<std::unique_ptr<richtext::ZorvEditorBootstrap>> bootstraps;
    std::vector<QPointer<richtext::ZorvRichTextEditor>> views;
};

void RichTextDiagramsGallery::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new RichTextDiagramsGallery(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new RichTextDiagramsGallery(state.pathParameters.value(QStringLiteral("brightness")));
    });
}

RichTextDiagramsGallery::RichTextDiagramsGallery(const QString &brightness, QWidget *parent)
    : QWidget(parent), _brightness(std::make_unique<DebugBrightness>(brightness)), _editors(std::make_unique<Editors>()) {
    setObjectName(QStringLiteral("RichTextDiagramsGallery"));
    // DebugBrightness is made in the initializer list, so it is in place before the platform
    // brightness is read here.
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const richtext::EditorTheme editorTheme = richTextGalleryEditorTheme(app);
    QPalette background = palette();
    background.setColor(QPalette::Window, app.scheme.surface.toQColor());
    setPalette(background);
    setAutoFillBackground(true);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setSpacing(6);
    int index = 0;
    for (const auto &[name, code] : samples()) {
        richtext::ZorvEditorConfiguration configuration;
        configuration.permission = richtext::ZorvEditorPermission::read;
        configuration.enableMermaid = true;
        auto bootstrap = richtext::ZorvEditorBootstrap::create(std::move(configuration));
        // Each document holds a single code block, which is why showEvent asks for one settled
        // preview per view.
        bootstrap->controller().replaceDocument(richtext::RichTextDocument::create(
            1, richtext::BlockVector({richtext::CodeBlockNode::create(QStringLiteral("diagram-%1").arg(index),
                                                                      richtext::CodeBlockFields{code, QStringLiteral("mermaid")})})));
        richtext::ZorvEditorBuildOptions options;
        options.padding = QMarginsF(4, 2, 4, 2);
        options.theme = editorTheme;
        options.textColor = editorTheme.onSurface;
        richtext::ZorvRichTextEditor *view = bootstrap->buildEditor(options);
        auto *cell = new QVBoxLayout;
        cell->setSpacing(2);
        auto *caption = new QLabel(name);
        QPalette ink = caption->palette();
        ink.setColor(QPalette::WindowText, app.scheme.onSurfaceVariant.toQColor());
        caption->setPalette(ink);
        cell->addWidget(caption);
        cell->addWidget(view, 1);
        // Adding the cell to the grid makes the gallery the parent of its caption and view.
        grid->addLayout(cell, index / 3, index % 3);
        _editors->views.emplace_back(view);
        _editors->bootstraps.push_back(std::move(bootstrap));
        ++index;
    }
    for (int i = 0; i < 3; ++i) {
        grid->setRowStretch(i, 1);
        grid->setColumnStretch(i, 1);
    }
}

// Left to Qt, the views would be deleted as children in ~QWidget, when _editors is already
// destroyed. A QPointer that is null by now deletes nothing.
RichTextDiagramsGallery::~RichTextDiagramsGallery() {
    // The views go before the controllers they show.
    for (const QPointer<richtext::ZorvRichTextEditor> &view : _editors->views)
        delete view.data();
    for (auto &bootstrap : _editors->bootstraps)
        bootstrap->dispose();
}

void RichTextDiagramsGallery::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget can be shown more than once, but the previews are switched on once.
    if (_started)
        return;
    _started = true;
    // Each block shows its diagram; the capture waits until every one has settled.
    fireAndForget([](QPointer<RichTextDiagramsGallery> self) -> QCoro::Task<> {
        // The gallery comes in as a parameter because a coroutine keeps its parameters in its
        // frame, while captures would die with the lambda object. If the page is deleted during
        // the wait, the test answers true so that the wait can end.
        const std::function<bool()> built = [self] {
            if (!self)
                return true;
            for (const auto &view : self->_editors->views)
                if (!view || view->builtRows().empty())
                    return false;
            return true;
        };
        co_await screenshotWaitUntil(self.data(), built);
        // The page may have gone during the wait, so self is tested before _editors is read.
        if (!self)
            co_return;
        for (const auto &view : self->_editors->views)
            if (view)
                richtext::showMermaidPreviews(*view);
        const std::function<bool()> settled = [self] {
            if (!self)
                return true;
            for (const auto &view : self->_editors->views)
                if (!view || richtext::settledMermaidPreviews(*view) < 1)
                    return false;
            return true;
        };
        co_await screenshotWaitUntil(self.data(), settled);
        if (!self)
            co_return;
        // Counted afresh from the views: with one diagram each, a full page logs "previews 9 of
        // 9". A view that has gone adds 0 but still counts in the total.
        int shown = 0;
        for (const auto &view : self->_editors->views)
            shown += view ? richtext::settledMermaidPreviews(*view) : 0;
        LogUtil::print(QStringLiteral("[RichTextDiagramsGallery] previews %1 of %2").arg(shown).arg(self->_editors->views.size()));
    }(QPointer<RichTextDiagramsGallery>(this)));
}

} // namespace zorv
