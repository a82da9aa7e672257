/*
 * Runs the tab list of a space, the creation of notes and the date texts against the real
 * services, and checks both what an instance holds and the raw text left in the config store. The
 * tab tests either seed the two config keys of a space and call init() to load them, or start with
 * init() and build the list through addTab(). Writing a key behind a live instance serves as a
 * probe: if the text is still there after a call, that call saved nothing. getInstance() hands out
 * one shared object per space id, so state set through one reference shows through the next.
 */
#include "shell/lifecycle/desktop_note_creator.h"
#include "service_fixture.h"
#include "features/note/service/desktop_note_create_service.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_tab_service.h"
#include "core/utils/zorv_date_utils.h"

using namespace zorv;

using NoteTabsTest = ServiceTest;

namespace {
// Folds a tab to "noteId:orderIndex", so one list comparison checks which tabs exist, their
// sequence and their stored indexes: A with index 0 gives "A:0".
QStringList ids(const QList<NoteTab> &tabs) {
    QStringList out;
    for (const auto &t : tabs)
        out << t.noteId + u':' + QString::number(t.orderIndex);
    return out;
}
// Seeds the keys without going through the service, so callers run init() afterwards to load them.
// Every tab gets order index 0, whatever its place in the list; expectations after a close depend
// on that.
void storeTabs(const QString &spaceId, const QStringList &noteIds, const QString &active) {
    Json list = Json::array();
    for (const QString &id : noteIds)
        list.push_back(NoteTab{id, id, 0, false}.toJson());
    configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QString::fromStdString(list.dump()));
    configService().writeConfig(NoteTabServiceImpl::activeTabKey(spaceId), active);
}
} // namespace

TEST_F(NoteTabsTest, CloseAndReorderTabs) {
    auto &tabs = NoteTabServiceImpl::getInstance(spaceId);
    storeTabs(spaceId, {"A", "B", "C"}, "B");
    tabs.init();
    tabs.closeTab("B");
    // Both indexes are still the seeded 0: closing a tab does not renumber the others.
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"A:0", "C:0"}));
    EXPECT_EQ(tabs.activeNoteId(), QStringLiteral("C"));
    storeTabs(spaceId, {"A", "B", "C"}, "B");
    tabs.init();
    // The target is an insertion position counted before the tab is taken out. With three tabs, 3
    // means behind the last one, so A moves from place 0 to place 2, and the indexes are numbered
    // afresh as 0, 1, 2.
    tabs.reorderTabs(0, 3);
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"B:0", "C:1", "A:2"}));
    tabs.reorderTabs(0, 4); // out of range: nothing
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"B:0", "C:1", "A:2"}));
    tabs.init(); // what was saved reads back
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"B:0", "C:1", "A:2"}));
    tabs.closeTab("B");
    tabs.closeTab("C");
    tabs.closeTab("A");
    // Closing the last tab leaves no value at all, as opposed to an empty id.
    EXPECT_FALSE(tabs.activeNoteId());
    // The two keys are loaded independently. A list that does not parse counts as empty without
    // throwing, while the active id is still taken, so activeNoteId() can name a note that has no
    // tab.
    configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QStringLiteral("{broken"));
    configService().writeConfig(NoteTabServiceImpl::activeTabKey(spaceId), QStringLiteral("X"));
    tabs.init();
    EXPECT_TRUE(tabs.tabs().isEmpty());
    EXPECT_EQ(tabs.activeNoteId(), QStringLiteral("X"));
}

namespace {
// Returns the text unparsed, which lets tests compare key order and spacing exactly. A missing key
// and an empty one look alike here.
QString storedTabText(const QString &spaceId) {
    return configService().readConfig<QString>(NoteTabServiceImpl::tabListKey(spaceId), QString()).value_or(QString());
}
// Stays optional so that a key without a value can be told from one holding an empty id; the check
// after the last tab is removed needs this.
std::optional<QString> storedActive(const QString &spaceId) {
    return configService().readConfig<QString>(NoteTabServiceImpl::activeTabKey(spaceId));
}
} // namespace

TEST_F(NoteTabsTest, OpeningSwitchingAndRenamingTabs) {
    auto &tabs = NoteTabServiceImpl::getInstance(spaceId);
    tabs.init();
    tabs.addTab(NoteTab{"A", "", 0, true});
    tabs.addTab(NoteTab{"B", "笔记 B 🙂", 1, false});
    tabs.addTab(NoteTab{"C", "C", 2, false});
    // An empty title is stored as the untitled text; the new tab is never deleted.
    EXPECT_EQ(storedTabText(spaceId),
              QStringLiteral(R"([{"noteId":"A","title":"未命名笔记","orderIndex":0,"isDeleted":false},)"
                             R"({"noteId":"B","title":"笔记 B 🙂","orderIndex":1,"isDeleted":false},)"
                             R"({"noteId":"C","title":"C","orderIndex":2,"isDeleted":false}])"));
    // Each added tab becomes the active one, so the third call decides.
    EXPECT_EQ(storedActive(spaceId), QStringLiteral("C"));

    // Opening a note that has a tab keeps its place and order index, takes the title, activates it.
    tabs.addTab(NoteTab{"A", "新标题", 9, false});
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"A:0", "B:1", "C:2"}));
    EXPECT_EQ(tabs.tabs().first().title, QStringLiteral("新标题"));
    EXPECT_EQ(storedActive(spaceId), QStringLiteral("A"));

    EXPECT_TRUE(tabs.contains("B"));
    EXPECT_EQ(tabs.indexOf("C"), 2);
    EXPECT_EQ(tabs.indexOf("missing"), std::nullopt); // no value, not -1
    EXPECT_FALSE(tabs.contains("missing"));

    tabs.switchTab("B");
    EXPECT_EQ(storedActive(spaceId), QStringLiteral("B"));
    // Without a tab nothing changes, stored keys included.
    configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QStringLiteral("sentinel"));
    tabs.switchTab("missing");
    tabs.updateTabTitle("missing", "x");
    EXPECT_EQ(tabs.activeNoteId(), QStringLiteral("B"));
    EXPECT_EQ(storedTabText(spaceId), QStringLiteral("sentinel"));

    // An empty title is replaced on renaming as well as on opening. The save comes from the list
    // in memory, so the sentinel text gives way to proper JSON again.
    tabs.updateTabTitle("B", "");
    EXPECT_EQ(tabs.tabs()[1].title, NoteTabServiceImpl::kUntitled);
    EXPECT_TRUE(storedTabText(spaceId).contains(QStringLiteral(R"("noteId":"B","title":"未命名笔记")")));

    // The offset is read through a second getInstance() call, which works only if that returns the
    // same object. 120.5 has an exact binary form, so plain equality is enough.
    tabs.tabScrollOffset = 120.5;
    EXPECT_EQ(NoteTabServiceImpl::getInstance(spaceId).tabScrollOffset, 120.5);
}

TEST_F(NoteTabsTest, TabsOfDeletedNotesAreDropped) {
    auto &tabs = NoteTabServiceImpl::getInstance(spaceId);
    storeTabs(spaceId, {"A", "B", "C", "D"}, "B");
    tabs.init();

    // Ids without a tab: nothing removed and nothing written.
    configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QStringLiteral("sentinel"));
    EXPECT_TRUE(tabs.removeDeletedNotes({"X", "Y"}).isEmpty());
    EXPECT_EQ(storedTabText(spaceId), QStringLiteral("sentinel"));

    // The active tab goes: the last remaining one becomes active. Ids come back in tab order.
    EXPECT_EQ(tabs.removeDeletedNotes({"D", "X", "B"}), (QStringList{"B", "D"}));
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"A:0", "C:0"}));
    EXPECT_EQ(tabs.activeNoteId(), QStringLiteral("C"));
    EXPECT_EQ(storedActive(spaceId), QStringLiteral("C"));

    // An inactive tab goes: the active one stays.
    tabs.switchTab("A");
    EXPECT_EQ(tabs.removeDeletedNotes({"C"}), QStringList{"C"});
    EXPECT_EQ(tabs.activeNoteId(), QStringLiteral("A"));

    EXPECT_EQ(tabs.removeDeletedNotes({"A"}), QStringList{"A"});
    EXPECT_FALSE(tabs.activeNoteId());
    // With no tabs left the list is stored as an empty array, whereas the active key reads as
    // having no value.
    EXPECT_EQ(storedTabText(spaceId), QStringLiteral("[]"));
    EXPECT_FALSE(storedActive(spaceId));
}

TEST_F(NoteTabsTest, EachSpaceKeepsItsOwnKeys) {
    const QString other = spaceId + QStringLiteral("-other");
    auto &mine = NoteTabServiceImpl::getInstance(spaceId);
    auto &theirs = NoteTabServiceImpl::getInstance(other);
    ASSERT_NE(&mine, &theirs);
    mine.init();
    theirs.init();
    mine.addTab(NoteTab{"A", "a", 0, false});
    theirs.addTab(NoteTab{"Z", "z", 0, false});
    // Both spaces write to the same config store, so removing a tab here would show up in the
    // other space if the keys did not carry the space id.
    mine.removeDeletedNotes({"A"});
    EXPECT_EQ(storedTabText(spaceId), QStringLiteral("[]"));
    EXPECT_TRUE(storedTabText(other).contains(QStringLiteral(R"("noteId":"Z")")));
    EXPECT_EQ(storedActive(other), QStringLiteral("Z"));
    // Saved tabs are found again by this exact text. Changing a prefix would cut users off from
    // the tabs they already have stored.
    EXPECT_EQ(NoteTabServiceImpl::tabListKey(spaceId), QStringLiteral("zorvline.note.tabList.") + spaceId);
    EXPECT_EQ(NoteTabServiceImpl::activeTabKey(spaceId), QStringLiteral("zorvline.note.activeTab.") + spaceId);
    // An empty id gets an instance of its own.
    EXPECT_NE(&NoteTabServiceImpl::getInstance(QString()), &mine);
}

TEST_F(NoteTabsTest, ToolbarModeDefaultsToFixed) {
    EXPECT_EQ(NoteRichTextToolbarModeService::read(), ZorvDesktopToolbarMode::fixed);
    NoteRichTextToolbarModeService::write(ZorvDesktopToolbarMode::selectionFloating);
    EXPECT_EQ(NoteRichTextToolbarModeService::read(), ZorvDesktopToolbarMode::selectionFloating);
    // Differs from the enum name only in its capital S. Text that the reader does not recognise
    // falls back to fixed instead of failing.
    configService().writeConfig(NoteRichTextToolbarModeService::kKey, QStringLiteral("SelectionFloating"));
    EXPECT_EQ(NoteRichTextToolbarModeService::read(), ZorvDesktopToolbarMode::fixed);
}

TEST_F(NoteTabsTest, DesktopNotesOfEachKind) {
    DesktopNoteCreateService service(&NoteServiceImpl::getInstance(spaceId));
    const auto rich = test::run(service.createNote(DesktopNoteCreateType::richText));
    const auto mind = test::run(service.createNote(DesktopNoteCreateType::mindMap));
    const auto draw = test::run(service.createNote(DesktopNoteCreateType::drawBoard));
    auto &notes = NoteServiceImpl::getInstance(spaceId);
    // The three kinds start with different content: rich text holds an empty JSON array, a mind
    // map holds no value, and a drawing board holds an empty string. Comparing an optional with
    // QString() fails when it has no value, so the drawing board's content must be present.
    EXPECT_EQ(test::run(notes.queryNoteByUuid(rich->uuid))->noteContent, QStringLiteral("[]"));
    EXPECT_FALSE(test::run(notes.queryNoteByUuid(mind->uuid))->noteContent);
    EXPECT_EQ(test::run(notes.queryNoteByUuid(draw->uuid))->noteContent, QString());
    EXPECT_EQ(test::run(notes.queryNoteByUuid(draw->uuid))->noteType, QStringLiteral("drawboard"));
    EXPECT_EQ(DesktopNoteCreateTypes::label(DesktopNoteCreateType::mindMap), QStringLiteral("创建思维导图"));
}

TEST_F(NoteTabsTest, TrayCreatesARichTextNoteInTheCurrentSpace) {
    // createRichTextNote() takes no space, so this key decides where the note lands. It has to be
    // set before the call, and the creator has to be installed before it is used.
    configService().writeConfig(SpaceConfigService::kCurrentSpaceKey, spaceId);
    installDesktopNoteCreator();
    const auto id = test::run(DesktopNoteCreator::instance().createRichTextNote());
    ASSERT_TRUE(id && !id->isEmpty());
    const auto stored = test::run(NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(*id));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->noteContent, QStringLiteral("[]"));
    DesktopNoteCreator::instance().install({}); // the creator is process-wide: leave none behind
}

TEST(ZorvDateUtils, DisplayAndFileNameDateForms) {
    const Moment now = Moment::now();
    // Built from today's date with a fixed time, so the expected text does not depend on the hour
    // at which the test runs.
    const Moment today0805 = Moment::local(now.year(), now.month(), now.day(), 8, 5);
    EXPECT_EQ(ZorvDateUtils::formateSimpleDateTime(today0805), QStringLiteral("今天 08:05"));
    EXPECT_TRUE(ZorvDateUtils::formatDateTime(today0805).endsWith(QStringLiteral(" 08:05")));
    // Days are counted by the calendar, not in spans of 24 hours: at 10:00 today this moment is
    // only about 34 hours back, yet it reads as the day before yesterday.
    const Moment twoDaysAgo = Moment::local(now.year(), now.month(), now.day(), 23, 59).addDays(-2);
    EXPECT_EQ(ZorvDateUtils::formateSimpleDateTime(twoDaysAgo), QStringLiteral("前天 23:59"));
    // Three days back there is no special word any more, and the text equals the full form.
    // Tomorrow, checked next, gets the full form too.
    EXPECT_EQ(ZorvDateUtils::formateSimpleDateTime(twoDaysAgo.addDays(-1)),
              ZorvDateUtils::formatDateTime(twoDaysAgo.addDays(-1)));
    EXPECT_EQ(ZorvDateUtils::formateSimpleDateTime(today0805.addDays(1)),
              ZorvDateUtils::formatDateTime(today0805.addDays(1)));
    EXPECT_EQ(ZorvDateUtils::formatDateTime(std::nullopt), QStringLiteral("-"));
    EXPECT_EQ(ZorvDateUtils::getDateTimeFileString(QStringLiteral("2024-03-05T07:08:09")),
              QStringLiteral("20240305_070809"));
    // Text that is not a date gives an empty string, unlike formatDateTime(), which shows "-" for
    // a missing moment.
    EXPECT_EQ(ZorvDateUtils::getDateTimeFileString(QStringLiteral("no date")), QString());
}
