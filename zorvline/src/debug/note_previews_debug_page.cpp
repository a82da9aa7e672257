/*
 * Shows a grid of note card previews, drawboards above mind maps, for a set of fixture notes. The
 * functions at the top build the note contents as JSON text; the constructor pairs each content
 * with a caption and a title, and gives it to a new controller and card at each of two heights. A
 * brightness in the route is applied before the widgets are built and taken back in the
 * destructor. Routes must be registered before the page can be opened by path.
 */
#include "debug/note_previews_debug_page.h"
#include "moc_note_previews_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_service.h"
#include "parts/note_previews/drawboard_card.h"
#include "parts/note_previews/drawboard_card_controller.h"
#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Shapes and arrows are placed to meet exactly: the first arrow runs from x 160, the right edge of
// "a", to x 240, the left edge of "b", at y 100, the middle of both. The title sits at y -30, so
// the drawing does not start at the origin and a preview has to fit its real bounds. Each element
// names the layer "default", which must match the layer's id.
QString previewsDebugBoard() {
    // A small flow: three filled shapes joined by arrows, a stroke and a title.
    return QStringLiteral(R"({"schemaVersion":"2.0","layers":[{"id":"default","name":"Layer 1","visible":true,"locked":false,"opacity":1.0,"blendMode":"srcOver"}],"elements":[)"
        R"({"id":"t","type":"text","layerId":"default","text":"季度规划","position":{"x":236,"y":-30},"style":{"color":4280640491,"fontSize":34,"fontWeight":700}},)"
        R"({"id":"a","type":"rect","layerId":"default","rect":{"left":0,"top":60,"right":160,"bottom":140},"strokeStyle":{"color":4280391411,"strokeWidth":3.0},"fillStyle":{"color":4293128957,"paintingStyle":"fill"}},)"
        R"({"id":"b","type":"ellipse","layerId":"default","rect":{"left":240,"top":50,"right":400,"bottom":150},"strokeStyle":{"color":4294940672,"strokeWidth":3.0},"fillStyle":{"color":4294964192,"paintingStyle":"fill"}},)"
        R"({"id":"c","type":"rect","layerId":"default","rect":{"left":480,"top":60,"right":640,"bottom":140},"strokeStyle":{"color":4278225279,"strokeWidth":3.0},"fillStyle":{"color":4293457385,"paintingStyle":"fill"}},)"
        R"({"id":"l1","type":"arrow","layerId":"default","start":{"x":160,"y":100},"end":{"x":240,"y":100},"style":{"color":4287931320,"strokeWidth":3.0}},)"
        R"({"id":"l2","type":"arrow","layerId":"default","start":{"x":400,"y":100},"end":{"x":480,"y":100},"style":{"color":4287931320,"strokeWidth":3.0}},)"
        R"({"id":"p","type":"path","layerId":"default","points":[{"x":20,"y":200},{"x":120,"y":230},{"x":260,"y":190},{"x":420,"y":240},{"x":620,"y":200}],"style":{"color":4293467747,"strokeWidth":4.0}})"
        R"(]})");
}

// Gives valid but bulky content, for the card that shows a summary instead of a drawing. The
// elements carry no layer or style.
QString previewsDebugLargeBoard() {
    QStringList elements;
    // Rectangles are 20 wide and start 30 apart, so they never overlap: number 0 covers x 0 to 20,
    // and number 319 covers 9570 to 9590.
    for (int i = 0; i < 320; ++i)
        elements << QStringLiteral(R"({"id":"e%1","type":"rect","rect":{"left":%2,"top":0,"right":%3,"bottom":20}})")
                        .arg(i)
                        .arg(i * 30)
                        .arg(i * 30 + 20);
    return QStringLiteral(R"({"elements":[%1]})").arg(elements.join(u','));
}

// Builds 11 nodes as a flat list in which parentId makes the tree: a root, three left and four
// right branches, and three grandchildren. Parents come before their children. A branch without
// isLeft belongs to the right side.
QString previewsDebugMindMap() {
    QStringList nodes{QStringLiteral(R"({"uuid":"r","content":"产品发布计划"})")};
    const QStringList left = {QStringLiteral("市场调研"), QStringLiteral("竞品分析"), QStringLiteral("用户访谈")};
    const QStringList right = {QStringLiteral("设计"), QStringLiteral("开发"), QStringLiteral("测试"), QStringLiteral("上线")};
    for (int i = 0; i < left.size(); ++i)
        nodes << QStringLiteral(R"({"uuid":"l%1","parentId":"r","content":"%2","isLeft":true})").arg(i).arg(left[i]);
    for (int i = 0; i < right.size(); ++i)
        nodes << QStringLiteral(R"({"uuid":"g%1","parentId":"r","content":"%2"})").arg(i).arg(right[i]);
    // These ids depend on the loops above: "g1" is the second entry of the right list and "l0" the
    // first of the left. Reordering or shortening those lists moves or orphans the grandchildren.
    nodes << QStringLiteral(R"({"uuid":"g1a","parentId":"g1","content":"前端"})")
          << QStringLiteral(R"({"uuid":"g1b","parentId":"g1","content":"后端 API"})")
          << QStringLiteral(R"({"uuid":"l0a","parentId":"l0","content":"问卷"})");
    return QStringLiteral(R"({"docId":"d","nodes":[%1]})").arg(nodes.join(u','));
}

// Covers styles set in part and content in other forms: the root has all three style fields, "a"
// only a dark background, "b" no border width. The content of "c" is a list of inserts rather than
// a string, and "d" is an image node with no content.
QString previewsDebugStyledMindMap() {
    return QStringLiteral(R"({"nodes":[)"
        R"({"uuid":"r","content":"读书笔记","backgroundColor":"#FFF59D","borderColor":"#F9A825","borderWidth":2},)"
        R"({"uuid":"a","parentId":"r","content":"第一章 起源","backgroundColor":"#263238"},)"
        R"({"uuid":"b","parentId":"r","content":"第二章 发展","backgroundColor":"#E1F5FE","borderColor":"#0288D1"},)"
        R"({"uuid":"c","parentId":"r","content":[{"insert":"摘录"},{"insert":"与感想"}],"isLeft":true},)"
        R"({"uuid":"d","parentId":"r","nodeType":"image","isLeft":true}]})");
}

QWidget *previewsDebugLabel(const QString &text) {
    // The style is a function of the theme, not a fixed value, so the muted colour follows
    // whichever theme the label passes in.
    return new DesktopText(text, [](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 12;
        s.color = DesktopLayoutTokens::neutralMutedColor(t);
        return s;
    });
}

// One card's frame: the preview box under a title, as on a note card.
QWidget *previewsDebugCard(const QString &caption, QWidget *preview) {
    auto *frame = new QWidget;
    // A fixed width makes the cards comparable across rows. Four of them with three gaps of 14
    // take 1090 pixels, and the page margins add 56.
    frame->setFixedWidth(262);
    auto *col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(previewsDebugLabel(caption));
    col->addWidget(preview);
    return frame;
}

class PreviewsDebugSurface : public QWidget {
protected:
    // The theme is read at each paint, so a change of brightness shows with the next repaint and
    // no colour has to be kept.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    }
};

} // namespace

void NotePreviewsDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    // The plain route passes no brightness, which leaves the current theme as it is.
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new NotePreviewsDebugPage; });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NotePreviewsDebugPage(state.pathParameters.value(QStringLiteral("brightness")));
    });
}

NotePreviewsDebugPage::NotePreviewsDebugPage(const QString &brightness, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NotePreviewsDebugPage"));
    // Other values, including the empty default, are ignored and create no override. This comes
    // before the cards are built, so they start out in the requested brightness.
    if (brightness == u"dark" || brightness == u"light") {
        // Shown, not stored: the setting comes back when the page goes.
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new PreviewsDebugSurface;
    outer->addWidget(surface);
    auto *col = new QVBoxLayout(surface);
    col->setContentsMargins(28, 16, 28, 16);
    col->setSpacing(10);
    col->addWidget(new DesktopText(QStringLiteral("笔记卡片预览 · 画板与思维导图"), [](const DesktopTheme &t) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogTitleStyle(t);
        s.size = 17;
        return s;
    }));

    // The optional fields separate "nothing stored" from "stored but unusable": a blank board has
    // no content at all, while the broken one has content that does not parse.
    struct BoardCase {
        QString caption;
        std::optional<QString> noteContent;
        std::optional<QString> textContent;
        QString title;
    };
    // The large board has a two-line text that differs from its title, so the summary can be told
    // from the title. The lone "{" is cut-off JSON and leads to the unavailable state.
    const QList<BoardCase> boards = {
        {QStringLiteral("画板 · 已绘制"), previewsDebugBoard(), QStringLiteral("季度规划"), QStringLiteral("季度规划")},
        {QStringLiteral("画板 · 内容较大"), previewsDebugLargeBoard(),
         QStringLiteral("第一阶段：梳理需求与排期\n第二阶段：评审设计稿"), QStringLiteral("大型白板")},
        {QStringLiteral("画板 · 无法预览"), QStringLiteral("{"), std::nullopt, QStringLiteral("损坏的白板")},
        {QStringLiteral("画板 · 空白"), std::nullopt, std::nullopt, QStringLiteral("新建画板")},
    };
    struct MindCase {
        QString caption;
        QString content;
        QString title;
    };
    // The last content is plain text, not JSON, so only the title is left to show.
    const QList<MindCase> maps = {
        {QStringLiteral("思维导图 · 完整"), previewsDebugMindMap(), QStringLiteral("产品发布计划")},
        {QStringLiteral("思维导图 · 自定义样式"), previewsDebugStyledMindMap(), QStringLiteral("读书笔记")},
        {QStringLiteral("思维导图 · 仅标题"), QStringLiteral("不是思维导图"), QStringLiteral("只有标题的导图")},
    };
    // One row per height, with all four boards in each, so the same case stands in the same column
    // at 120 and 180.
    for (const double height : {120.0, 180.0}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        for (const BoardCase &b : boards) {
            // Each card gets its own controller, owned by the page. The id is made from the
            // caption alone, so the two heights of a case share one id.
            auto *controller = new DrawboardCardController(b.noteContent, QStringLiteral("debug-%1").arg(b.caption),
                                                           std::nullopt, std::nullopt, b.textContent, b.title,
                                                           std::nullopt, this);
            // The height prints without decimals, as in "画板 · 空白 · 120".
            row->addWidget(previewsDebugCard(QStringLiteral("%1 · %2").arg(b.caption).arg(height),
                                             new DrawboardCard(controller, true, height)));
        }
        // Takes up the spare width so that the cards stay together at the left.
        row->addStretch(1);
        col->addLayout(row);
    }
    for (const double height : {120.0, 180.0}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        for (const MindCase &m : maps) {
            auto *controller = new MindMapCardController(m.content, m.title, std::nullopt,
                                                         QStringLiteral("debug-%1").arg(m.caption), QString(), this);
            row->addWidget(previewsDebugCard(QStringLiteral("%1 · %2").arg(m.caption).arg(height),
                                             new MindMapCard(controller, height)));
        }
        row->addStretch(1);
        col->addLayout(row);
    }
    // Keeps the rows at the top when the window is taller than they are.
    col->addStretch(1);
}

NotePreviewsDebugPage::~NotePreviewsDebugPage() {
    // Ends the override while the cards still exist, since QWidget deletes its children only after
    // this body. Without a requested brightness the pointer is null and the call does nothing.
    _brightness.reset();
}

} // namespace zorv
