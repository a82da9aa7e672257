// The document tree under real X input on an X server of its own: xdotool presses a page row
// and drags it (Qt's own drag and drop over the X display) into another row's right band, where
// it becomes that page's last child, and onto the middle of a row, below which it lands.
#include "tree_view_rows_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QWindow>

using namespace zorv;
using namespace zorv::test::doctree;
using zorv::test::run;
using zorv::test::waitUntil;

namespace {

void docRowsXdotool(const QStringList &args) { QProcess::execute(QStringLiteral("xdotool"), args); }

class TreeRowsOnX : public DocTreeRowsTest {
protected:
    std::optional<ZorvDocNode> stored(const ZorvDocGroup &group, const QString &uuid) {
        for (const ZorvDocNode &n : run(docs().queryDocNodeList(group.uuid)))
            if (n.uuid == uuid)
                return n;
        return std::nullopt;
    }
    // Presses at `from` and drags to `to` in steps, then lets go. The drag runs its own event
    // loop from the first move on: the whole gesture goes to xdotool at once.
    bool drag(QWidget *row, QPoint from, QPoint to) {
        docRowsXdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()), QString::number(from.y())});
        // The press goes to the row only once Qt has seen the pointer enter it.
        if (!waitUntil([row] { return row->underMouse(); }, std::chrono::seconds(5)))
            return false;
        QStringList gesture{QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 8; ++step) {
            const QPoint at = from + (to - from) * step / 8;
            gesture << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(at.x())
                    << QString::number(at.y());
        }
        gesture << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess input;
        input.start(QStringLiteral("xdotool"), gesture);
        return waitUntil([&] { return input.state() == QProcess::NotRunning; }, std::chrono::seconds(10));
    }
};

} // namespace

TEST_F(TreeRowsOnX, APageDraggedIntoARowsRightBandBecomesItsChildAndOntoTheMiddleLandsBelow) {
    switch (zorv::test::runOnXDisplay()) {
    case zorv::test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case zorv::test::XDisplayRun::doneElsewhere: return;
    case zorv::test::XDisplayRun::here: break;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    const ZorvDocRepository repo = storeRepository(QStringLiteral("产品手册"));
    const ZorvDocGroup group = storeGroup(repo.uuid, QStringLiteral("第一章"), 0);
    const ZorvDocNode a = storeNode(group, QStringLiteral("页面甲"), 0);
    const ZorvDocNode b = storeNode(group, QStringLiteral("页面乙"), 1);
    const ZorvDocNode c = storeNode(group, QStringLiteral("页面丙"), 2);
    win.window.move(0, 0);
    showTree(repo, {group});
    ASSERT_TRUE(waitUntil([&] { return win.window.windowHandle()->isExposed(); }));
    docRowsXdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(win.window.winId())});
    ASSERT_TRUE(waitUntil([&] { return rowOf(a) && rowOf(b) && rowOf(c); }));

    // 页面丙 into the rightmost 96 px of 页面甲: its last child, stored so.
    ZorvDocNodeTreeNodeWidget *from = rowOf(c);
    ZorvDocNodeTreeNodeWidget *onto = rowOf(a);
    const QRectF box = onto->contentRect();
    ASSERT_TRUE(drag(from, from->mapToGlobal(QPoint(60, from->height() / 2)),
                     onto->mapToGlobal(QPoint(int(box.right()) - 30, int(box.center().y())))));
    ASSERT_TRUE(waitUntil([&] { return stored(group, c.uuid) && stored(group, c.uuid)->puuid == a.uuid; },
                          std::chrono::seconds(5)));
    EXPECT_EQ(stored(group, c.uuid)->orderIndex, 0);
    ASSERT_TRUE(waitUntil([&] {
        const ZorvDocTreeNodePtr n = treeNode(c);
        return n && n->parent.lock() && n->parent.lock()->docNode->uuid == a.uuid;
    }));

    // 页面甲 onto the middle of 页面乙's row: below it, at the top level, after it.
    from = rowOf(a);
    onto = rowOf(b);
    ASSERT_TRUE(from && onto);
    const QRectF target = onto->contentRect();
    ASSERT_TRUE(drag(from, from->mapToGlobal(QPoint(60, from->height() / 2)),
                     onto->mapToGlobal(QPoint(60, int(target.center().y())))));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<ZorvDocNode> moved = stored(group, a.uuid);
        const std::optional<ZorvDocNode> kept = stored(group, b.uuid);
        return moved && kept && moved->orderIndex && kept->orderIndex && *moved->orderIndex == *kept->orderIndex + 1;
    }, std::chrono::seconds(5)));
    EXPECT_FALSE(stored(group, a.uuid)->puuid.value_or(QString()).size() > 0);
    // Its child went with it.
    EXPECT_EQ(stored(group, c.uuid)->puuid, a.uuid);
}
