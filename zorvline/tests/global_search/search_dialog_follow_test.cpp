// The global search dialog while other writers change what it shows: another device's rows
// through the real sync receiver, the program's MCP tools, and rows deleted without a word
// to the open dialog. Real widgets over a real space.
#include "../task_items/outside_writers.h"
#include "global_search_fixture.h"

#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "features/search/desktop/global_search_view.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <optional>
#include <vector>

using namespace zorv;
using namespace zorv::searchtest;

namespace {

class SearchDialogFollowTest : public SearchSpaceTest {
protected:
    void TearDown() override {
        window.reset();
        SearchSpaceTest::TearDown();
    }
    GlobalSearchView *open(GlobalSearchView::ShowOptions options = {}) {
        window = std::make_unique<kit_test::KitWindow>(QSize(1100, 820));
        new ui::ToastOverlay(&window->window);
        fireAndForget(GlobalSearchView::show(&window->window, std::move(options)));
        window->settle();
        GlobalSearchView *v = nullptr;
        waitFor([&] {
            v = kit_test::shownInPopups<GlobalSearchView>(window->window);
            return v && v->searchController()->searchesStarted() > 0 && !v->searchController()->hasPendingSearch();
        });
        window->settle();
        return v;
    }
    void typeKeyword(GlobalSearchView *v, const QString &text) {
        v->searchEdit()->setFocus();
        kit_test::typeText(v->searchEdit(), text);
        waitFor([&] { return !v->searchController()->hasPendingSearch() && v->searchController()->resultsKeyword() == text; });
        window->settle();
    }
    bool toastSays(const QString &text) {
        for (QWidget *w : ui::ToastOverlay::of(&window->window)->toasts())
            if (auto *l = qobject_cast<QLabel *>(w); l && l->text() == text)
                return true;
        return false;
    }
    static GlobalSearchResultCard *cardOf(GlobalSearchView *v, const QString &uuid) {
        for (GlobalSearchResultCard *c : v->resultCards())
            if (c->result()->uuid() == uuid)
                return c;
        return nullptr;
    }
    std::unique_ptr<kit_test::KitWindow> window;
};

} // namespace

// Another device renames, deletes and adds notes matching the query while the dialog shows its
// results (rows merged and announced as the sync receiver does), then MCP deletes the note the
// keyboard is on: the results follow each time within the debounce, while the keyword, the
// caret, the scroll position and the keyboard's card stay where they were (the card in its
// place when its note is gone).
TEST_F(SearchDialogFollowTest, TheResultsFollowOtherWritersAndKeepTheQueryCaretScrollAndCard) {
    const QString body = QStringLiteral("本周的项目会议讨论了进度与资源安排，会后整理纪要并发给各位同事，请在周五前确认。");
    QList<ZorvNote> made;
    for (int i = 0; i < 16; ++i)
        made << addNote(QStringLiteral("纪要 %1").arg(i, 2, 10, QChar(u'0')), Moment::local(2024, 3, 1).addSeconds(i * 60),
                        QString(), body + body);
    addNote(QStringLiteral("别的事"));
    GlobalSearchView *v = open();
    ASSERT_TRUE(v);
    typeKeyword(v, QStringLiteral("会议"));
    GlobalSearchController *c = v->searchController();
    ASSERT_EQ(c->results.size(), 16);
    QScrollBar *bar = v->resultScroll()->verticalScrollBar();
    // The keyboard on the sixth card, scrolled to it; the caret inside the keyword.
    v->searchEdit()->setCursorPosition(1);
    ASSERT_GE(v->resultCards().size(), 6);
    GlobalSearchResultCard *sixth = v->resultCards().at(5);
    const QString focusedUuid = sixth->result()->uuid();
    bar->setValue(sixth->y() - 10);
    window->settle();
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);
    sixth->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), sixth);

    auto uuidsShown = [&] {
        QStringList out;
        for (const search::SearchResultPtr &r : c->results)
            out << r->uuid();
        return out;
    };
    auto focusedCard = [&]() -> GlobalSearchResultCard * {
        return qobject_cast<GlobalSearchResultCard *>(QApplication::focusWidget());
    };
    auto kept = [&](const QString &onUuid) {
        EXPECT_EQ(v->searchEdit()->text(), QStringLiteral("会议"));
        EXPECT_EQ(v->searchEdit()->cursorPosition(), 1);
        EXPECT_EQ(bar->value(), scrolled);
        GlobalSearchResultCard *card = focusedCard();
        ASSERT_TRUE(card) << "the keyboard left the cards";
        EXPECT_TRUE(v->resultCards().contains(card));
        EXPECT_EQ(card->result()->uuid(), onUuid);
    };

    // Another device: the first note renamed, the second deleted, a new one added.
    const Moment later = Moment::now().addSeconds(30);
    ZorvNote renamed = made[15];
    const QString findUuid = renamed.uuid;
    renamed.title = QStringLiteral("另一台设备改的名 😀");
    renamed.updateTime = later;
    ZorvNote gone = made[14];
    gone.deleted = true;
    gone.deleteTime = later;
    gone.updateTime = later;
    ZorvNote added;
    added.uuid = QStringLiteral("9a0c6c1e-4f4b-4a52-9d1b-0a1b2c3d4e5f");
    added.title = QStringLiteral("那边新建的会议");
    added.textContent = QStringLiteral("那边新建的会议");
    added.noteType = QStringLiteral("richtext");
    added.createTime = Moment::local(2024, 2, 1);
    added.updateTime = later;
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("note"), {renamed.toJson(), gone.toJson(), added.toJson()});
    waitFor([&] {
        window->settle();
        const QStringList shown = uuidsShown();
        return !c->hasPendingSearch() && !shown.contains(gone.uuid) && shown.contains(added.uuid);
    }, 5000ms);
    ASSERT_FALSE(uuidsShown().contains(gone.uuid)) << "the open results did not follow the other device";
    ASSERT_TRUE(uuidsShown().contains(added.uuid));
    window->settle();
    bool titled = false;
    for (const search::SearchResultPtr &r : c->results)
        if (r->uuid() == findUuid)
            titled = r->title() == QStringLiteral("另一台设备改的名 😀");
    EXPECT_TRUE(titled);
    kept(focusedUuid);

    // MCP deletes the note the keyboard is on: the card in its place takes the keyboard.
    const int at = int(uuidsShown().indexOf(focusedUuid));
    ASSERT_GE(at, 0);
    {
        test::outside::McpTools mcp;
        const Json arguments{{"note_id", focusedUuid.toStdString()}};
        mcp.call("delete_note", arguments); // its answer is a text, not JSON
    }
    waitFor([&] {
        window->settle();
        return !c->hasPendingSearch() && !uuidsShown().contains(focusedUuid);
    }, 5000ms);
    ASSERT_FALSE(uuidsShown().contains(focusedUuid));
    window->settle();
    kept(uuidsShown().at(at));
    // The keys still work on the card the keyboard was moved to.
    search::SearchResultPtr chosen;
    v->onOpenResult = [&](search::SearchResultPtr r) { chosen = r; };
    QTest::keyClick(focusedCard(), Qt::Key_Return);
    waitFor([&] { return chosen != nullptr; });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->uuid(), uuidsShown().at(at));
}

// A result whose record was deleted after the list was read (merged as the sync receiver
// merges it, before any announcement reaches the dialog) opens nothing, by a click or by Enter
// or Space: the dialog says so, stays open and searches again, so the result goes.
TEST_F(SearchDialogFollowTest, AResultDeletedMeanwhileOpensNothing) {
    struct Case {
        QString type;
        QString notice;
        std::optional<Qt::Key> key; // none: a click
    };
    const std::vector<Case> cases = {{search::SearchTypeLabel::note, QStringLiteral("该笔记已被删除"), std::nullopt},
                                     {search::SearchTypeLabel::note, QStringLiteral("该笔记已被删除"), Qt::Key_Return},
                                     {search::SearchTypeLabel::task, QStringLiteral("该任务已被删除"), Qt::Key_Space},
                                     {search::SearchTypeLabel::doc, QStringLiteral("该文档已被删除"), std::nullopt}};
    int round = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.notice.toStdString() + (k.key ? " by key" : " by click"));
        const QString word = QStringLiteral("删掉的%1号").arg(++round);
        const Moment later = Moment::now().addSeconds(30);
        QString uuid;
        std::function<void()> removeQuietly;
        if (k.type == search::SearchTypeLabel::note) {
            ZorvNote n = addNote(word);
            uuid = n.uuid;
            removeQuietly = [&, n]() mutable {
                n.deleted = true;
                n.deleteTime = later;
                n.updateTime = later;
                test::run(notes().mergeRows({n.toJson()}));
            };
        } else if (k.type == search::SearchTypeLabel::task) {
            ZorvTask t = addTask(word);
            uuid = t.uuid;
            removeQuietly = [&, t]() mutable {
                t.deleted = true;
                t.deleteTime = later;
                t.updateTime = later;
                test::run(tasks().mergeRows(ZorvkeepDataType::task, {t.toJson()}));
            };
        } else {
            ZorvDocNodeContent d = addDoc(word);
            uuid = d.uuid;
            removeQuietly = [&, d]() mutable {
                std::optional<ZorvDocNode> node = test::run(docs().queryNode(d.docNodeId.value_or(QString())));
                ASSERT_TRUE(node);
                node->deleted = true;
                node->deleteTime = later;
                node->updateTime = later;
                d.deleted = true;
                d.deleteTime = later;
                d.updateTime = later;
                test::run(docs().mergeRows(ZorvkeepDataType::docNode, {node->toJson()}));
                test::run(docs().mergeRows(ZorvkeepDataType::docNodeContent, {d.toJson()}));
            };
        }
        search::SearchResultPtr chosen;
        GlobalSearchView::ShowOptions o;
        o.initialType = k.type;
        o.onResultTap = [&](search::SearchResultPtr r) { chosen = r; };
        GlobalSearchView *v = open(o);
        ASSERT_TRUE(v);
        typeKeyword(v, word);
        QPointer<GlobalSearchResultCard> card = cardOf(v, uuid);
        ASSERT_TRUE(card);
        removeQuietly();
        ASSERT_TRUE(card) << "the list was read again before the click";
        if (k.key) {
            card->setFocus(Qt::TabFocusReason);
            QTest::keyClick(card, *k.key);
        } else {
            window->click(card);
        }
        waitFor([&] { return toastSays(k.notice) && !cardOf(v, uuid) && !v->searchController()->hasPendingSearch(); });
        EXPECT_TRUE(toastSays(k.notice));
        EXPECT_FALSE(cardOf(v, uuid)) << "the deleted result still shows";
        window->settle();
        EXPECT_FALSE(chosen) << "a deleted result was handed on";
        EXPECT_EQ(kit_test::shownInPopups<GlobalSearchView>(window->window), v) << "the dialog closed";
        // Escape still closes it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : v->searchEdit(), Qt::Key_Escape);
        waitFor([&] { return !kit_test::shownInPopups<GlobalSearchView>(window->window); });
        EXPECT_FALSE(kit_test::shownInPopups<GlobalSearchView>(window->window));
        window.reset();
    }
}

// The menu's "发送到AI员工" on a note deleted since the search sends nothing: the notice shows and
// the dialog stays; on a live note it opens the employee list.
TEST_F(SearchDialogFollowTest, TheMenuSendsNoNoteDeletedMeanwhile) {
    const QString word = QStringLiteral("转交的笔记");
    ZorvNote n = addNote(word);
    GlobalSearchView::ShowOptions o;
    o.initialType = search::SearchTypeLabel::note;
    GlobalSearchView *v = open(o);
    ASSERT_TRUE(v);
    typeKeyword(v, word);
    QPointer<GlobalSearchResultCard> card = cardOf(v, n.uuid);
    ASSERT_TRUE(card);
    v->handleMenuAction(QStringLiteral("sendToEmployee"), card->result());
    waitFor([&] { return kit_test::shownInPopups<SendToEmployeeDialog>(window->window) != nullptr; });
    SendToEmployeeDialog *send = kit_test::shownInPopups<SendToEmployeeDialog>(window->window);
    ASSERT_TRUE(send) << "a live note opens the employee list";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget *>(send), Qt::Key_Escape);
    waitFor([&] { return !kit_test::shownInPopups<SendToEmployeeDialog>(window->window); });
    ASSERT_FALSE(kit_test::shownInPopups<SendToEmployeeDialog>(window->window));

    const search::SearchResultPtr found = card->result();
    const Moment later = Moment::now().addSeconds(30);
    n.deleted = true;
    n.deleteTime = later;
    n.updateTime = later;
    test::run(notes().mergeRows({n.toJson()}));
    v->handleMenuAction(QStringLiteral("sendToEmployee"), found);
    waitFor([&] { return toastSays(QStringLiteral("该笔记已被删除")); });
    EXPECT_TRUE(toastSays(QStringLiteral("该笔记已被删除")));
    window->settle();
    EXPECT_FALSE(kit_test::shownInPopups<SendToEmployeeDialog>(window->window)) << "a deleted note was sent";
    EXPECT_EQ(kit_test::shownInPopups<GlobalSearchView>(window->window), v) << "the dialog closed";
}
