// The links page: adding needs both texts, oldest first, editing, opening by scheme, stale loads.
#include "pages_fixture.h"

#include "features/task/ui/detail/pages/task_node_link_controller.h"
#include "features/task/desktop/detail/pages/task_node_link_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_mindmap/widgets/mind_link_opener.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QUrl>

namespace zorv::test::taskpages {
namespace {

// The two hooks of the link opener are replaced, so no test starts a browser or shows a question.
// What would have been opened or asked is collected in two lists, and agree is the user's answer.
class LinkPageTest : public TaskPagesTest {
protected:
    void SetUp() override {
        TaskPagesTest::SetUp();
        task = storeTask();
        item = storeNode(task, QStringLiteral("资料项"));
        // The hooks are static and capture this fixture, so they must be emptied in TearDown
        // before the fixture is gone; a later call would otherwise reach a destroyed object.
        mindmap::MindLinkOpener::openUrl = [this](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        mindmap::MindLinkOpener::confirmOpen = [this](QWidget *, const QUrl &url) {
            asked << url.toString();
            return agree;
        };
    }
    void TearDown() override {
        mindmap::MindLinkOpener::openUrl = {};
        mindmap::MindLinkOpener::confirmOpen = {};
        TaskPagesTest::TearDown();
    }
    TaskNodeLinkView *showLinks() {
        controller = new TaskNodeLinkController;
        auto *view = show(new TaskNodeLinkView(controller));
        controller->setParent(view);
        // Fetches before an item has been set, which has to be harmless. Tests choose the item
        // afterwards with setTaskNodeId() and wait for the list.
        run(controller->fetchLinkList());
        return view;
    }
    // The time is passed in because the list is ordered by it, not by the order of storing.
    ZorvTaskNodeLink storeLink(const QString &nodeId, const QString &title, const QString &link, Moment at) {
        ZorvTaskNodeLink l;
        l.taskNodeId = nodeId;
        l.title = title;
        l.link = link;
        l.createTime = at;
        run(records().createTaskLink(l));
        return l;
    }
    QStringList titles() const {
        QStringList out;
        for (const ZorvTaskNodeLink &l : controller->linkList)
            out << l.title.value_or(QStringLiteral("<none>"));
        return out;
    }
    ZorvTask task;
    ZorvTaskNode item;
    TaskNodeLinkController *controller = nullptr;
    QStringList opened, asked;
    bool agree = false;
};

TEST_F(LinkPageTest, AddingNeedsBothTextsAndLinksAreListedOldestFirst) {
    // The newer link is stored first, so the expected order can come only from sorting by creation
    // time.
    storeLink(item.uuid, QStringLiteral("新"), QStringLiteral("https://b.example"), Moment::local(2026, 5, 2));
    storeLink(item.uuid, QStringLiteral("旧"), QStringLiteral("https://a.example"), Moment::local(2026, 5, 1));
    TaskNodeLinkView *view = showLinks();
    controller->setTaskNodeId(item.uuid);
    ASSERT_TRUE(waitUntil([&] { return controller->linkList.size() == 2; }));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("旧"), QStringLiteral("新")}));

    // Only a title, or only a link: nothing, and both inputs keep their text.
    view->titleField()->setText(QStringLiteral("只有标题"));
    window->click(view->addButton());
    pump(100ms);
    EXPECT_EQ(controller->linkList.size(), 2);
    EXPECT_EQ(view->titleField()->text(), QStringLiteral("只有标题"));
    // The other half of the rule: now the title is empty and only the link is given. The list
    // stays at 2 and the link text is not lost.
    view->titleField()->setText(QString());
    view->linkField()->setText(QStringLiteral("https://only.example"));
    window->click(view->addButton());
    pump(100ms);
    EXPECT_EQ(controller->linkList.size(), 2);
    EXPECT_EQ(view->linkField()->text(), QStringLiteral("https://only.example"));

    // The link field still holds its text from the refused attempt, so filling in the title
    // completes the pair. This time the link is added as the third one and both fields are
    // emptied.
    view->titleField()->setText(QStringLiteral("文档 📄"));
    window->click(view->addButton());
    ASSERT_TRUE(waitUntil([&] { return controller->linkList.size() == 3; }));
    EXPECT_EQ(titles().last(), QStringLiteral("文档 📄"));
    EXPECT_EQ(view->titleField()->text(), QString());
    EXPECT_EQ(view->linkField()->text(), QString());
    EXPECT_TRUE(waitUntil([&] { return view->rows().size() == 3; })) << view->rows().size(); // drawn on the next update
}

TEST_F(LinkPageTest, EditingToAnEmptyTitleIsStored) {
    storeLink(item.uuid, QStringLiteral("标题"), QStringLiteral("https://a.example"), Moment::local(2026, 5, 1));
    TaskNodeLinkView *view = showLinks();
    controller->setTaskNodeId(item.uuid);
    ASSERT_TRUE(waitUntil([&] { return controller->linkList.size() == 1; }));
    // Not waited for, as the dialog must stay open while the test edits it.
    fireAndForget(view->showEditLinkDialog(controller->linkList.first()));
    auto *dialog = openDialog<TaskNodeLinkEditDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleField()->text(), QStringLiteral("标题"));
    dialog->titleField()->setText(QString());
    window->click(dialog->confirmButton());
    // The store is polled because the write ends some time after the click. The comparison holds
    // for a stored empty title but not for a missing one, so clearing the title must not turn it
    // into no value.
    ASSERT_TRUE(waitUntil([&] {
        const QList<ZorvTaskNodeLink> stored = run(records().queryTaskLink(item.uuid));
        return stored.size() == 1 && stored.first().title == QString();
    }));
    EXPECT_EQ(controller->linkList.first().title, QString());
}

TEST_F(LinkPageTest, LinksOpenByTheirSchemeAndAnEmptyOneDoesNothing) {
    struct Case {
        const char *link;
        bool asks;
        bool opens;
    };
    // The columns are the link, whether the user is asked, and whether it opens while agree is
    // false. Web and mail links open directly. The ftp link asks once, is declined and returns
    // false. Text without a scheme and the empty text neither ask nor open.
    const Case cases[] = {
        {"https://example.com/页面", false, true}, {"http://example.com", false, true},
        {"mailto:someone@example.com", false, true}, {"ftp://files.example.com/a", true, false},
        {"file:///etc/passwd", true, false},      {"not a link", false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        // Both lists grow with each call, so they are emptied to count one case at a time.
        opened.clear();
        asked.clear();
        EXPECT_EQ(TaskNodeLinkController::openLink(QString::fromUtf8(c.link), nullptr), c.opens);
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
    // Another scheme opens once the user agrees.
    agree = true;
    opened.clear();
    EXPECT_TRUE(TaskNodeLinkController::openLink(QStringLiteral("obsidian://open?vault=a"), nullptr));
    EXPECT_EQ(opened.size(), 1);

    // A tap on a row opens its link; a row with an empty link does nothing.
    storeLink(item.uuid, QStringLiteral("空"), QString(), Moment::local(2026, 5, 1));
    // By date the empty link is row 0 and the web page is row 1. The answer is still yes from
    // above, so the empty row stays closed because of its link and not because of a refusal.
    storeLink(item.uuid, QStringLiteral("网页"), QStringLiteral("https://example.org"), Moment::local(2026, 5, 2));
    TaskNodeLinkView *view = showLinks();
    controller->setTaskNodeId(item.uuid);
    ASSERT_TRUE(waitUntil([&] { return view->rows().size() == 2; }));
    opened.clear();
    window->click(view->rows().at(0));
    EXPECT_TRUE(opened.isEmpty());
    window->click(view->rows().at(1));
    // The whole list is compared: exactly one address was opened, and it was that of the tapped
    // row.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org")});
}

TEST_F(LinkPageTest, AListLoadedForAnItemNoLongerOpenIsDropped) {
    storeLink(item.uuid, QStringLiteral("旧项的资料"), QStringLiteral("https://a.example"), Moment::local(2026, 5, 1));
    showLinks();
    controller->setTaskNodeId(item.uuid); // still loading...
    controller->setTaskNodeId(std::nullopt); // ...when no item is open any more
    // Gives the dropped load time to answer. Without the pause the list would be empty merely
    // because nothing had arrived yet.
    pump(200ms);
    EXPECT_TRUE(controller->linkList.isEmpty());
}

} // namespace
} // namespace zorv::test::taskpages
