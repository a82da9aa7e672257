// The read-only Markdown viewer over the real block editor: the progress box, the
// measured height, rebuilds only on changed inputs (throttled while streaming), a
// replaced controller keeping the editor, stale conversions dropped, and copy.
#include "message_views_fixture.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace zorv;
using zorv::test::mvText;

namespace {

// Holds a conversion until the test opens its gate.
class ViewerGate : public QObject {
    Q_OBJECT
public:
    void open() {
        opened = true;
        Q_EMIT openedNow();
    }
    bool opened = false;
Q_SIGNALS:
    void openedNow();
};

struct ViewerConverterGuard {
    MarkdownViewerController::Converter previous = MarkdownViewerController::converter();
    ~ViewerConverterGuard() { MarkdownViewerController::converter() = previous; }
};

// Holds the conversion of each text that has a gate until its gate opens.
MarkdownViewerController::Converter gatedConverter(const std::map<QString, ViewerGate *> &gates) {
    return [&gates](QString markdown, QString spaceId) -> QCoro::Task<editor::ElementList> {
        const auto it = gates.find(markdown);
        ViewerGate *gate = it == gates.end() ? nullptr : it->second;
        if (gate && !gate->opened)
            co_await qCoro(gate, &ViewerGate::openedNow);
        editor::ElementList elements = co_await MarkdownViewerController::convertChatMarkdown(markdown, spaceId);
        co_return elements;
    };
}

// The stored document of the viewer's editor (blocks are read only once shown).
QString viewerMarkdown(MarkdownViewerController &c) { return c.editor() ? editor::yDocToJson(*c.editor()->doc) : QString(); }

const char *const kViewerText = "# 标题\n\n第一段，有**粗体**和 `code`。\n\n- 甲\n- 乙\n\n最后一段 emoji 🎉";

} // namespace

TEST(MarkdownViewer, ShowsAProgressBoxThenTheMeasuredDocument) {
    ViewerConverterGuard guard;
    ViewerGate gate;
    MarkdownViewerController::converter() = [&gate](QString markdown, QString spaceId) -> QCoro::Task<editor::ElementList> {
        if (!gate.opened)
            co_await qCoro(&gate, &ViewerGate::openedNow);
        editor::ElementList elements = co_await MarkdownViewerController::convertChatMarkdown(markdown, spaceId);
        co_return elements;
    };
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    MarkdownViewerController controller(mvText(kViewerText), QColor(Qt::darkBlue), 15);
    auto *view = new MarkdownContentViewerView(&controller, QStringLiteral("m1"));
    column->addWidget(view);
    column->addStretch();
    window.resize(420, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(controller.ready());
    EXPECT_EQ(view->height(), 40);
    ASSERT_NE(view->progressBox(), nullptr);
    EXPECT_TRUE(view->progressBox()->isVisible());
    EXPECT_EQ(view->editWidget(), nullptr);
    gate.open();

    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.contentHeight().has_value(); }));
    ASSERT_NE(view->editWidget(), nullptr);
    EXPECT_EQ(view->progressBox(), nullptr);
    const auto *edit = controller.editor();
    EXPECT_DOUBLE_EQ(*controller.contentHeight(), edit->blockManager.height() + 24);
    EXPECT_GT(*controller.contentHeight(), 100);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return view->height() == int(std::ceil(*controller.contentHeight())); }));
    EXPECT_FALSE(edit->editable);
    EXPECT_EQ(controller.lastWidth(), std::optional<double>(view->width()));
    EXPECT_TRUE(viewerMarkdown(controller).contains(mvText("最后一段")));
    // The editor's theme carries the viewer's colour and size.
    EXPECT_EQ(view->editWidget()->theme().textStyle.color, std::optional(QColor(Qt::darkBlue)));
    EXPECT_EQ(view->editWidget()->theme().fontSize, 15);

    // A narrower window measures again: the text wraps onto more lines.
    const double wide = *controller.contentHeight();
    window.resize(200, 800);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return *controller.contentHeight() > wide; }));
}

// A viewer handed another text (a kept bubble given another message, off screen while the list
// moves it) takes it in place and measures it at once: every height it reports from then on is
// that of the text laid out afresh (a list that takes a row's height from a passing wrong one
// keeps the row at that height).
TEST(MarkdownViewer, ATextTakenInPlaceReportsOnlyItsOwnHeight) {
    const struct {
        const char *from, *to;
    } cases[] = {
        {"第30条 短消息", "最后一条"},
        {"一行", "第一段，长一些的文字 😀\n\n第二段"},
        {"# 标题\n\n段落", "短"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        MarkdownViewerController controller(mvText(c.from), QColor(Qt::white), 13);
        auto *view = new MarkdownContentViewerView(&controller);
        column->addWidget(view);
        column->addStretch(1);
        window.resize(620, 400);
        window.show();
        ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.contentHeight().has_value() && view->editWidget(); }));
        window.hide();
        const int builds = controller.documentBuilds();
        QList<double> reported;
        const auto listening = controller.addListener([&] {
            if (controller.contentHeight())
                reported << *controller.contentHeight();
        });
        zorv::test::run(controller.updateContent(13, mvText(c.to), QColor(Qt::white), false));
        zorv::test::pump(std::chrono::milliseconds(50));
        controller.removeListener(listening);
        ASSERT_EQ(controller.documentBuilds(), builds + 1);
        ASSERT_EQ(view->editWidget(), view->findChild<editor::ZorvEditWidget *>()) << "the editor is kept";

        QWidget other;
        auto *otherColumn = new QVBoxLayout(&other);
        MarkdownViewerController fresh(mvText(c.to), QColor(Qt::white), 13);
        auto *freshView = new MarkdownContentViewerView(&fresh);
        otherColumn->addWidget(freshView);
        otherColumn->addStretch(1);
        other.resize(620, 400);
        other.show();
        ASSERT_TRUE(zorv::test::waitUntil([&] { return fresh.contentHeight().has_value(); }));
        ASSERT_FALSE(reported.isEmpty());
        for (double h : reported)
            EXPECT_NEAR(h, *fresh.contentHeight(), 1);
    }
}

// A short text is converted at once and measured at the first width the view is given, before
// its editor view has laid out or painted anything: a host that lays the view out in that turn
// (a conversation placing a new row) has its height then, and no second painting follows.
TEST(MarkdownViewer, AShortTextIsMeasuredAtTheFirstWidthTheViewIsGiven) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    window.resize(420, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    zorv::test::pump();

    MarkdownViewerController controller(mvText(kViewerText), QColor(Qt::black), 14);
    auto *view = new MarkdownContentViewerView(&controller);
    column->insertWidget(0, view);
    view->show();
    ASSERT_TRUE(controller.ready()) << "converted at once";
    ASSERT_NE(view->editWidget(), nullptr);
    EXPECT_EQ(view->progressBox(), nullptr);
    column->activate();
    ASSERT_TRUE(controller.contentHeight().has_value()) << "measured in the layout's turn";
    const double measured = *controller.contentHeight();
    EXPECT_GT(measured, 100);
    EXPECT_EQ(view->height(), int(std::ceil(measured)));
    EXPECT_EQ(view->sizeHint().height(), int(std::ceil(measured)));

    // Painted, the document keeps that height.
    const int passes = view->editWidget()->layoutPasses();
    view->editWidget()->requestRebuild();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return view->editWidget()->layoutPasses() > passes; }));
    zorv::test::pump();
    EXPECT_NEAR(*controller.contentHeight(), measured, 0.5);
    EXPECT_EQ(view->height(), int(std::ceil(measured)));
    EXPECT_DOUBLE_EQ(*controller.contentHeight(), controller.editor()->blockManager.height() + 24);
}

TEST(MarkdownViewer, EmptyContentKeepsTheFortyPixelBox) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    MarkdownViewerController controller{QString()};
    auto *view = new MarkdownContentViewerView(&controller);
    column->addWidget(view);
    window.resize(300, 300);
    window.show();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.ready() && view->editWidget(); }));
    EXPECT_TRUE(controller.editor()->blockManager.isEmpty());
    zorv::test::pump(std::chrono::milliseconds(20));
    EXPECT_FALSE(controller.contentHeight().has_value());
    EXPECT_EQ(view->height(), 40);
}

TEST(MarkdownViewer, EqualInputsBuildOnceAndANewControllerKeepsTheEditor) {
    std::int64_t now = 0;
    MarkdownViewerController::clock() = [&now] { return now += 1000; }; // no streaming throttle here
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    MarkdownViewerController first(mvText("一段文字\n\n第二段"), std::nullopt, 14);
    auto *view = new MarkdownContentViewerView(&first);
    column->addWidget(view);
    window.resize(400, 400);
    window.show();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return first.contentHeight().has_value(); }));
    EXPECT_EQ(first.documentBuilds(), 1);
    for (int i = 0; i < 2; ++i)
        zorv::test::run(first.updateContent(14, mvText("一段文字\n\n第二段"), std::nullopt, false));
    EXPECT_EQ(first.documentBuilds(), 1);
    struct Change {
        std::optional<double> size;
        const char *text;
        std::optional<QColor> colour;
        bool streaming;
    } changes[] = {{14, "改了", std::nullopt, false}, {16, "改了", std::nullopt, false},
                   {16, "改了", QColor(Qt::red), false}, {16, "改了", QColor(Qt::red), true}};
    int builds = 1;
    for (const Change &c : changes) {
        zorv::test::run(first.updateContent(c.size, mvText(c.text), c.colour, c.streaming));
        EXPECT_EQ(first.documentBuilds(), ++builds) << c.text;
        zorv::test::run(first.updateContent(c.size, mvText(c.text), c.colour, c.streaming));
        EXPECT_EQ(first.documentBuilds(), builds) << "the same four values build nothing";
    }

    // The host builds a fresh controller for the same place: it takes the editor over.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return first.contentHeight().has_value(); }));
    editor::ZorvEditWidget *shown = view->editWidget();
    MarkdownViewerController second(mvText("改了"), QColor(Qt::red), 16, true);
    view->setController(&second);
    EXPECT_EQ(second.editor(), first.editor());
    EXPECT_TRUE(second.ready());
    EXPECT_FALSE(second.contentHeight().has_value());
    EXPECT_EQ(view->progressBox(), nullptr);
    EXPECT_EQ(view->editWidget(), shown);
    EXPECT_EQ(second.documentBuilds(), 0);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return second.contentHeight().has_value(); }));
    EXPECT_DOUBLE_EQ(*second.contentHeight(), *first.contentHeight());
    EXPECT_EQ(view->editWidget(), shown);
    EXPECT_EQ(second.documentBuilds(), 0);
    MarkdownViewerController::clock() = {};
}

TEST(MarkdownViewer, TheLastStoredContentWinsWhenConversionsFinishOutOfOrder) {
    ViewerConverterGuard guard;
    std::map<QString, ViewerGate *> gates;
    ViewerGate slow, fast;
    gates[QStringLiteral("旧内容")] = &slow;
    gates[QStringLiteral("新内容")] = &fast;
    MarkdownViewerController::converter() = gatedConverter(gates);
    MarkdownViewerController controller(QStringLiteral("起始"));
    zorv::test::run(controller._initEditor());
    ASSERT_EQ(controller.documentBuilds(), 1);
    auto older = controller.updateContent(std::nullopt, QStringLiteral("旧内容"), std::nullopt);
    auto newer = controller.updateContent(std::nullopt, QStringLiteral("新内容"), std::nullopt);
    EXPECT_EQ(controller.content(), QStringLiteral("新内容")); // stored before the conversion
    fast.open();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return viewerMarkdown(controller).contains(QStringLiteral("新内容")); }));
    slow.open();
    zorv::test::pump(std::chrono::milliseconds(50));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return older.isReady() && newer.isReady(); }));
    EXPECT_TRUE(viewerMarkdown(controller).contains(QStringLiteral("新内容")));
    EXPECT_FALSE(viewerMarkdown(controller).contains(QStringLiteral("旧内容")));
    EXPECT_EQ(controller.documentBuilds(), 2);
}

// The conversion reads the text alone: a change of the streaming flag, the colour or the size
// keeps the shown document (the theme carries colour and size), and a conversion still running
// for the same text is not started twice; the last stored text still wins.
TEST(MarkdownViewer, OnlyAChangedTextIsConvertedAgain) {
    std::int64_t now = 0;
    MarkdownViewerController::clock() = [&now] { return now += 1000; }; // no streaming throttle here
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    MarkdownViewerController controller(mvText(kViewerText), std::nullopt, 14, true);
    auto *view = new MarkdownContentViewerView(&controller);
    column->addWidget(view);
    column->addStretch(1);
    window.resize(420, 800);
    window.show();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.contentHeight().has_value() && view->editWidget(); }));
    ASSERT_EQ(controller.conversions(), 1);
    const auto *edit = controller.editor();
    const QString document = viewerMarkdown(controller);
    const double height = *controller.contentHeight();
    struct Change {
        std::optional<double> size;
        std::optional<QColor> colour;
        bool streaming;
    } changes[] = {{14, std::nullopt, false}, {14, QColor(Qt::darkRed), false}, {18, QColor(Qt::darkRed), false}};
    int builds = controller.documentBuilds();
    for (const Change &c : changes) {
        zorv::test::run(controller.updateContent(c.size, mvText(kViewerText), c.colour, c.streaming));
        EXPECT_EQ(controller.documentBuilds(), ++builds);
        EXPECT_EQ(controller.conversions(), 1);
        EXPECT_EQ(controller.editor(), edit);
        EXPECT_EQ(viewerMarkdown(controller), document);
        // The view takes the new theme at its next build.
        EXPECT_TRUE(zorv::test::waitUntil([&] {
            const editor::ZorvEditWidget *shown = view->editWidget();
            return shown && shown->theme().fontSize == *c.size &&
                   (!c.colour || shown->theme().textStyle.color == c.colour);
        }));
    }
    // The larger font lays the same document out taller.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.contentHeight() && *controller.contentHeight() > height; }));
    zorv::test::run(controller.updateContent(18, mvText("换了一段"), QColor(Qt::darkRed), false));
    EXPECT_EQ(controller.conversions(), 2);
    EXPECT_TRUE(viewerMarkdown(controller).contains(mvText("换了一段")));
    MarkdownViewerController::clock() = {};
}

TEST(MarkdownViewer, AConversionRunningForTheSameTextIsNotStartedAgainAndTheLastTextWins) {
    ViewerConverterGuard guard;
    std::int64_t now = 0;
    MarkdownViewerController::clock() = [&now] { return now += 1000; };
    std::map<QString, ViewerGate *> gates;
    ViewerGate first, second;
    gates[QStringLiteral("甲")] = &first;
    gates[QStringLiteral("乙")] = &second;
    MarkdownViewerController::converter() = gatedConverter(gates);
    // The first build still converts when the streaming mark goes.
    MarkdownViewerController controller(QStringLiteral("甲"), std::nullopt, std::nullopt, true);
    auto building = controller._initEditor();
    auto ended = controller.updateContent(std::nullopt, QStringLiteral("甲"), std::nullopt, false);
    EXPECT_EQ(controller.conversions(), 1);
    first.open();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return building.isReady() && ended.isReady(); }));
    EXPECT_TRUE(viewerMarkdown(controller).contains(QStringLiteral("甲")));
    EXPECT_EQ(controller.documentBuilds(), 1);
    EXPECT_EQ(controller.conversions(), 1);

    // Back to the shown text while another one converts: the shown one stays.
    auto other = controller.updateContent(std::nullopt, QStringLiteral("乙"), std::nullopt, false);
    zorv::test::run(controller.updateContent(std::nullopt, QStringLiteral("甲"), std::nullopt, true));
    second.open();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return other.isReady(); }));
    zorv::test::pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(viewerMarkdown(controller).contains(QStringLiteral("甲")));
    EXPECT_FALSE(viewerMarkdown(controller).contains(QStringLiteral("乙")));
    EXPECT_EQ(controller.conversions(), 2);
    // And to the other text again: converted anew, its earlier result was dropped.
    zorv::test::run(controller.updateContent(std::nullopt, QStringLiteral("乙"), std::nullopt, false));
    EXPECT_TRUE(viewerMarkdown(controller).contains(QStringLiteral("乙")));
    EXPECT_EQ(controller.conversions(), 3);
    MarkdownViewerController::clock() = {};
}

TEST(MarkdownViewer, WhileStreamingTheDocumentIsBuiltAtMostEveryHundredMillisecondsAndAtTheEnd) {
    std::int64_t now = 10'000;
    MarkdownViewerController::clock() = [&now] { return now; };
    MarkdownViewerController controller(QStringLiteral("a"), std::nullopt, std::nullopt, true);
    zorv::test::run(controller._initEditor());
    EXPECT_EQ(controller.documentBuilds(), 1);
    now += 30;
    zorv::test::run(controller.updateContent(std::nullopt, QStringLiteral("ab"), std::nullopt, true));
    now += 30;
    zorv::test::run(controller.updateContent(std::nullopt, QStringLiteral("abc"), std::nullopt, true));
    EXPECT_EQ(controller.documentBuilds(), 1);
    // The held change is built once, with the newest text.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.documentBuilds() == 2; }));
    EXPECT_TRUE(viewerMarkdown(controller).contains(QStringLiteral("abc")));
    now += 20;
    zorv::test::run(controller.updateContent(std::nullopt, QStringLiteral("abcd"), std::nullopt, true));
    EXPECT_EQ(controller.documentBuilds(), 2);
    // The end of the stream builds at once.
    zorv::test::run(controller.updateContent(std::nullopt, QStringLiteral("abcde"), std::nullopt, false));
    EXPECT_EQ(controller.documentBuilds(), 3);
    EXPECT_TRUE(viewerMarkdown(controller).contains(QStringLiteral("abcde")));
    zorv::test::pump(std::chrono::milliseconds(150));
    EXPECT_EQ(controller.documentBuilds(), 3);
    MarkdownViewerController::clock() = {};
}

TEST(MarkdownViewer, CopyBeforeTheViewerWasShownCopiesTheWholeDocument) {
    MarkdownViewerController controller(mvText("第一段 **重点**\n\n第二段"));
    QWidget context;
    zorv::test::run(controller.copyAsRichText(&context)); // no editor yet: nothing
    QApplication::clipboard()->setText(QStringLiteral("before"));
    zorv::test::run(controller._initEditor());
    zorv::test::run(controller.copyAsRichText(&context));
    ASSERT_TRUE(zorv::test::waitUntil([] { return QApplication::clipboard()->text() != QStringLiteral("before"); }));
    const QMimeData *data = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(data->text().contains(mvText("第一段 重点")));
    EXPECT_TRUE(data->text().contains(mvText("第二段")));
    // The text is the reply's, line by line: nothing before its first line.
    EXPECT_EQ(data->text(), mvText("第一段 重点\n第二段"));
    EXPECT_TRUE(data->hasHtml());
    EXPECT_TRUE(data->html().contains(mvText("重点")));
}

#include "markdown_viewer_test.moc"

// A reply that grows while shown: the editor and the blocks before the changed ones stay,
// the document is the one a fresh conversion gives, the height follows and the viewer never
// shows a scroll bar of its own.
TEST(MarkdownViewer, AGrowingTextChangesOnlyItsChangedBlocksInTheShownEditor) {
    std::int64_t now = 0;
    MarkdownViewerController::clock() = [&now] { return now += 1000; }; // no streaming throttle here
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    const QString head = mvText("# 周报\n\n第一段，有**粗体**。\n\n");
    MarkdownViewerController controller(head + mvText("第二"), std::nullopt, 14, true);
    auto *view = new MarkdownContentViewerView(&controller);
    column->addWidget(view);
    column->addStretch(1);
    window.resize(420, 900);
    window.show();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.contentHeight().has_value() && view->editWidget(); }));
    editor::ZorvEditWidget *shown = view->editWidget();
    const auto block = [&](int i) { return controller.editor()->ysTree().blocks.at(std::size_t(i)); };
    const auto heading = block(0);
    const QString texts[] = {
        head + mvText("第二段继续写"),
        head + mvText("第二段继续写。\n\n| 项目 | 负责人 |\n|---|---|\n| 接口 | 王芳 |"),
        head + mvText("第二段继续写。\n\n| 项目 | 负责人 |\n|---|---|\n| 接口 | 王芳 |\n\n```cpp\nint main() {}\n```\n\n- 甲 😀"),
        mvText("# 月报\n\n第一段，有**粗体**。\n\n第二段继续写。"), // an earlier block changes too
    };
    int builds = controller.documentBuilds();
    for (const QString &text : texts) {
        zorv::test::run(controller.updateContent(14, text, std::nullopt, true));
        EXPECT_EQ(controller.documentBuilds(), ++builds);
        // The frame right after the change, before the new height is applied.
        window.repaint();
        EXPECT_FALSE(shown->scrollBar()->isVisible());
        MarkdownViewerController fresh(text, std::nullopt, 14);
        zorv::test::run(fresh._initEditor());
        EXPECT_EQ(viewerMarkdown(controller), viewerMarkdown(fresh)) << text.toStdString();
        EXPECT_EQ(view->editWidget(), shown) << "the shown editor is kept";
        if (&text != &texts[3])
            EXPECT_EQ(block(0), heading) << "the unchanged heading keeps its block";
        else
            EXPECT_NE(block(0), heading) << "a changed heading is replaced";
        // The height is that of the same text laid out anew at the same width.
        QWidget other;
        auto *otherColumn = new QVBoxLayout(&other);
        MarkdownViewerController measured(text, std::nullopt, 14);
        auto *otherView = new MarkdownContentViewerView(&measured);
        otherColumn->addWidget(otherView);
        otherColumn->addStretch(1);
        other.resize(420, 900);
        other.show();
        ASSERT_TRUE(zorv::test::waitUntil([&] { return measured.contentHeight().has_value(); }));
        ASSERT_TRUE(zorv::test::waitUntil([&] {
            return controller.contentHeight() && std::abs(*controller.contentHeight() - *measured.contentHeight()) < 1 &&
                   view->height() == int(std::ceil(*controller.contentHeight()));
        })) << text.toStdString() << " " << controller.contentHeight().value_or(-1) << " vs " << *measured.contentHeight();
        EXPECT_FALSE(shown->scrollBar()->isVisible());
    }
    // The end of the stream with the same text changes no block.
    const auto last = block(0);
    zorv::test::run(controller.updateContent(14, texts[3], std::nullopt, false));
    EXPECT_EQ(view->editWidget(), shown);
    EXPECT_EQ(block(0), last);
    MarkdownViewerController::clock() = {};
}

// A growing reply in a list that follows its end: each reading is painted where it ends up, once
// the list has scrolled to its new end, and not first at the old place (then again after the
// move). New code blocks bring new widgets of their own, placed before the frame too.
TEST(MarkdownViewer, AReadingInAListThatFollowsItsEndIsPaintedWhereItEndsUp) {
    std::int64_t now = 0;
    MarkdownViewerController::clock() = [&now] { return now += 1000; }; // no streaming throttle here
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    const QString unit = QStringLiteral("## 进展\n\n我整理了风险项，**重点**如下：\n\n- 接口联调延期\n- 测试环境不足 😅\n\n"
                                        "```cpp\nint main() { return 0; }\n```\n\n");
    MarkdownViewerController controller(unit, std::nullopt, 14, true);
    auto *view = new MarkdownContentViewerView(&controller);
    column->addWidget(view);
    column->addStretch(1);
    area.setWidget(rows);
    QScrollBar *bar = area.verticalScrollBar();
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int most) { bar->setValue(most); });
    area.resize(420, 300);
    area.show();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.contentHeight().has_value() && view->editWidget(); }));
    QTest::qWait(30);
    struct Paints : QObject {
        QScrollBar *bar = nullptr;
        std::vector<std::pair<int, int>> at; // the bar's value and end at each paint
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                at.emplace_back(bar->value(), bar->maximum());
            return false;
        }
    } paints;
    paints.bar = bar;
    view->editWidget()->viewport()->installEventFilter(&paints);
    editor::ZorvEditWidget *shown = view->editWidget();
    QString text = unit;
    for (int reading = 1; reading <= 4; ++reading) {
        text += unit;
        paints.at.clear();
        const int endBefore = bar->maximum();
        zorv::test::run(controller.updateContent(14, text, std::nullopt, true));
        ASSERT_TRUE(zorv::test::waitUntil([&] {
            return controller.contentHeight() && view->height() == int(std::ceil(*controller.contentHeight()));
        }));
        QTest::qWait(30);
        ASSERT_EQ(view->editWidget(), shown) << "the reading went into the shown editor";
        ASSERT_GT(bar->maximum(), endBefore) << "reading " << reading << " made the list longer";
        ASSERT_FALSE(paints.at.empty()) << "reading " << reading << " was painted";
        for (const auto &[value, end] : paints.at)
            EXPECT_EQ(value, bar->maximum()) << "reading " << reading << " painted at " << value << " of " << end;
    }
    MarkdownViewerController::clock() = {};
}
