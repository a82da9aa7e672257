// The phone note detail of a note that another writer deletes while the screen shows it, over a
// real space: another device through the real sync receiver, and the program's MCP tool
// "delete_note" on a loopback port. The user is told at once, the editor stays with what was
// typed, and a save afterwards says it failed instead of "保存成功".
#include "../task_items/outside_writers.h"
#include "mobile_note_detail_fixture.h"

#include "parts/editor/base/note_title_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace zorv;
using namespace zorv::mobilenotedetailtest;

namespace {

// The words over the editor of a note deleted while shown (none when not shown).
QWidget *mobileDeletedBanner(MobileNoteDetailView *view) {
    QWidget *banner = view ? view->findChild<QWidget *>(QStringLiteral("MobileNoteDeletedBanner")) : nullptr;
    return banner && banner->isVisible() ? banner : nullptr;
}

} // namespace

TEST_F(MobileNoteDetailTest, ANoteDeletedElsewhereWhileShownIsMarkedAtOnceAndASaveSaysItFailed) {
    struct Case {
        const char *writer;
        std::function<void(const QString &uuid)> remove;
    };
    const std::vector<Case> cases{
        {"another device through the sync receiver",
         [this](const QString &uuid) {
             std::optional<ZorvNote> row = stored(uuid);
             ASSERT_TRUE(row.has_value());
             const Moment later = Moment::now().addSeconds(30);
             row->deleted = true;
             row->deleteTime = later;
             row->updateTime = later;
             test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("note"), {row->toJson()});
         }},
        {"the MCP tool delete_note",
         [](const QString &uuid) {
             test::outside::McpTools mcp;
             const Json arguments{{"note_id", uuid.toStdString()}};
             mcp.call("delete_note", arguments); // its answer is a text, not JSON
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writer);
        toasts.clear();
        const ZorvNote n = addNote(QStringLiteral("将被删除"));
        MobileNoteDetailView *view = openDetail(n.uuid);
        MobileNoteDetailController *detail = controller();
        ASSERT_NE(detail, nullptr);
        // Typing not saved yet: the title, into the editor's cache.
        const QString typed = QStringLiteral("写到一半的标题 😀");
        detail->titleController()->setText(typed);
        test::run(detail->saveNoteTitle());
        ASSERT_TRUE(detail->isCache());
        EXPECT_EQ(mobileDeletedBanner(view), nullptr);

        ASSERT_NO_FATAL_FAILURE(c.remove(n.uuid));
        ASSERT_FALSE(stored(n.uuid).has_value());
        ASSERT_TRUE(test::waitUntil([&] {
            window->settle();
            return mobileDeletedBanner(view) != nullptr;
        })) << "the screen did not mark the deleted note";
        EXPECT_EQ(toasts, QStringList{QStringLiteral("笔记已被删除，未保存的修改没有写入")});
        // The editor stays with the typed text.
        EXPECT_EQ(view->shownState(), QStringLiteral("richText"));
        EXPECT_NE(view->editorView(), nullptr);
        EXPECT_EQ(detail->titleController()->text(), typed);

        // A save now writes nothing and says so.
        toasts.clear();
        test::run(detail->saveNote());
        EXPECT_FALSE(toasts.contains(QStringLiteral("保存成功"))) << toasts.join(u'|').toStdString();
        EXPECT_TRUE(toasts.contains(QStringLiteral("保存失败: 笔记已被删除"))) << toasts.join(u'|').toStdString();
        EXPECT_FALSE(stored(n.uuid).has_value()) << "the deleted note came back";
        closePage();
        waitForExit();
        EXPECT_FALSE(stored(n.uuid).has_value()) << "the exit brought the deleted note back";
    }
}
