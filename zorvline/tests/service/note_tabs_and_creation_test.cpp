#include "lifecycle/desktop_note_creator.h"
#include "service_fixture.h"
#include "service/note/desktop_note_create_service.h"
#include "service/note/note_service.h"
#include "service/note/note_tab_service.h"
#include "service/util/zorv_date_utils.h"

using namespace zorv;

using NoteTabsTest = ServiceTest;

namespace {
QStringList ids(const QList<NoteTab> &tabs) {
    QStringList out;
    for (const auto &t : tabs)
        out << t.noteId + u':' + QString::number(t.orderIndex);
    return out;
}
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
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"A:0", "C:0"}));
    EXPECT_EQ(tabs.activeNoteId(), QStringLiteral("C"));
    storeTabs(spaceId, {"A", "B", "C"}, "B");
    tabs.init();
    tabs.reorderTabs(0, 3);
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"B:0", "C:1", "A:2"}));
    tabs.reorderTabs(0, 4); // out of range: nothing
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"B:0", "C:1", "A:2"}));
    tabs.init(); // what was saved reads back
    EXPECT_EQ(ids(tabs.tabs()), (QStringList{"B:0", "C:1", "A:2"}));
    tabs.closeTab("B");
    tabs.closeTab("C");
    tabs.closeTab("A");
    EXPECT_FALSE(tabs.activeNoteId());
    configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QStringLiteral("{broken"));
    configService().writeConfig(NoteTabServiceImpl::activeTabKey(spaceId), QStringLiteral("X"));
    tabs.init();
    EXPECT_TRUE(tabs.tabs().isEmpty());
    EXPECT_EQ(tabs.activeNoteId(), QStringLiteral("X"));
}

TEST_F(NoteTabsTest, ToolbarModeDefaultsToFixed) {
    EXPECT_EQ(NoteRichTextToolbarModeService::read(), ZorvDesktopToolbarMode::fixed);
    NoteRichTextToolbarModeService::write(ZorvDesktopToolbarMode::selectionFloating);
    EXPECT_EQ(NoteRichTextToolbarModeService::read(), ZorvDesktopToolbarMode::selectionFloating);
    configService().writeConfig(NoteRichTextToolbarModeService::kKey, QStringLiteral("SelectionFloating"));
    EXPECT_EQ(NoteRichTextToolbarModeService::read(), ZorvDesktopToolbarMode::fixed);
}

TEST_F(NoteTabsTest, DesktopNotesOfEachKind) {
    DesktopNoteCreateService service(&NoteServiceImpl::getInstance(spaceId));
    const auto rich = test::run(service.createNote(DesktopNoteCreateType::richText));
    const auto mind = test::run(service.createNote(DesktopNoteCreateType::mindMap));
    const auto draw = test::run(service.createNote(DesktopNoteCreateType::drawBoard));
    auto &notes = NoteServiceImpl::getInstance(spaceId);
    EXPECT_EQ(test::run(notes.queryNoteByUuid(rich->uuid))->noteContent, QStringLiteral("[]"));
    EXPECT_FALSE(test::run(notes.queryNoteByUuid(mind->uuid))->noteContent);
    EXPECT_EQ(test::run(notes.queryNoteByUuid(draw->uuid))->noteContent, QString());
    EXPECT_EQ(test::run(notes.queryNoteByUuid(draw->uuid))->noteType, QStringLiteral("drawboard"));
    EXPECT_EQ(DesktopNoteCreateTypes::label(DesktopNoteCreateType::mindMap), QStringLiteral("创建思维导图"));
}

TEST_F(NoteTabsTest, TrayCreatesARichTextNoteInTheCurrentSpace) {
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
    const Moment today0805 = Moment::local(now.year(), now.month(), now.day(), 8, 5);
    EXPECT_EQ(ZorvDateUtils::formateSimpleDateTime(today0805), QStringLiteral("今天 08:05"));
    EXPECT_TRUE(ZorvDateUtils::formatDateTime(today0805).endsWith(QStringLiteral(" 08:05")));
    const Moment twoDaysAgo = Moment::local(now.year(), now.month(), now.day(), 23, 59).addDays(-2);
    EXPECT_EQ(ZorvDateUtils::formateSimpleDateTime(twoDaysAgo), QStringLiteral("前天 23:59"));
    EXPECT_EQ(ZorvDateUtils::formateSimpleDateTime(twoDaysAgo.addDays(-1)),
              ZorvDateUtils::formatDateTime(twoDaysAgo.addDays(-1)));
    EXPECT_EQ(ZorvDateUtils::formateSimpleDateTime(today0805.addDays(1)),
              ZorvDateUtils::formatDateTime(today0805.addDays(1)));
    EXPECT_EQ(ZorvDateUtils::formatDateTime(std::nullopt), QStringLiteral("-"));
    EXPECT_EQ(ZorvDateUtils::getDateTimeFileString(QStringLiteral("2024-03-05T07:08:09")),
              QStringLiteral("20240305_070809"));
    EXPECT_EQ(ZorvDateUtils::getDateTimeFileString(QStringLiteral("no date")), QString());
}
