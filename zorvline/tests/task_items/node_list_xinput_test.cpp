// The item tree under real X input on an X server of its own: xdotool drags a row into another
// row's right band (a real drag and drop) and types into the input line.
#include "tree_fixture.h"

#include "kit/desktop/desktop_text_field.h"

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>

using namespace zorv;
using namespace zorv::tasktreetest;

namespace {

void treeXdotool(const QStringList &args) { QProcess::execute(QStringLiteral("xdotool"), args); }
void treeXMove(QPoint global) {
    treeXdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()), QString::number(global.y())});
    test::pump(std::chrono::milliseconds(30));
}

} // namespace

TEST_F(TaskTreeTest, UnderRealXInputARowIsDraggedIntoAnotherAndTheInputLineTakesTypedKeys) {
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0);
    const ZorvTaskNode a1 = addItem(task, QStringLiteral("甲一"), a.uuid, 0);
    const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 1);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    tw.w.window.move(0, 0);
    c->task = task;
    test::run(c->refresh());
    ASSERT_TRUE(test::waitUntil([&] { return c->findNode(a1.uuid) && c->findNode(a1.uuid)->parent; }));
    if (!c->findNode(a.uuid)->isExpanded)
        c->toggleExpand(c->findNode(a.uuid));
    tw.settle();
    ASSERT_TRUE(test::waitUntil([&] { return tw.w.window.windowHandle()->isExposed(); }));
    treeXdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(tw.w.window.winId())});
    ASSERT_TRUE(test::waitUntil([&] { return tw.w.window.isActiveWindow(); }));

    // 甲一 pressed and dragged into the right band of 乙: it becomes 乙's child, in the database too.
    TaskNodeRowWidget *from = tw.page->rowList()->rowOf(a1.uuid);
    TaskNodeRowWidget *to = tw.page->rowList()->rowOf(b.uuid);
    ASSERT_TRUE(from && to);
    const QPoint start = from->mapToGlobal(QPoint(60, from->height() / 2));
    const QPoint target = to->mapToGlobal(QPoint(to->width() - 30, to->height() / 2));
    treeXMove(start);
    // The drag runs its own event loop from the first move on: the whole gesture goes to xdotool
    // at once, and the test waits for its end.
    QStringList gesture{QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = start + (target - start) * step / 8;
        gesture << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(at.x()) << QString::number(at.y());
    }
    gesture << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess input;
    input.start(QStringLiteral("xdotool"), gesture);
    ASSERT_TRUE(test::waitUntil([&] { return input.state() == QProcess::NotRunning; }, std::chrono::seconds(10)));
    ASSERT_TRUE(test::waitUntil([&] { return storedItem(task, a1.uuid).puuid == b.uuid; }, std::chrono::seconds(5)));
    ASSERT_TRUE(test::waitUntil([&] {
        TaskTreeNode *n = c->findNode(a1.uuid);
        return n && n->parent && n->parent->uuid() == b.uuid;
    }));

    // Typed keys: Tab on a blank line keeps the focus and makes nothing; a name and Tab under
    // the selected item make its child.
    QLineEdit *edit = tw.page->inputField()->edit();
    const QPoint field = edit->mapToGlobal(edit->rect().center());
    treeXMove(field);
    treeXdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(test::waitUntil([&] { return edit->hasFocus(); }));
    treeXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("   ")});
    treeXdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    tw.settle();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(storedItems(task).size(), 3);
    c->setSelectedNode(c->findNode(a.uuid));
    tw.settle();
    edit->clear();
    treeXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("typed child")});
    ASSERT_TRUE(test::waitUntil([&] { return edit->text() == u"typed child"; })) << edit->text().toStdString();
    treeXdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    ASSERT_TRUE(test::waitUntil([&] { return storedItems(task).size() == 4 && edit->text().isEmpty(); }));
    bool found = false;
    for (const ZorvTaskNode &n : storedItems(task))
        if (n.name == u"typed child") {
            found = true;
            EXPECT_EQ(n.puuid, a.uuid);
        }
    EXPECT_TRUE(found);
    EXPECT_TRUE(edit->hasFocus());
}
