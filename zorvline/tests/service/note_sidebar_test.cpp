#include "service_fixture.h"
#include "service/note/note_service.h"
#include "service/note/note_sidebar_service.h"

using namespace zorv;

namespace {
class NoteSidebarTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        notes = &NoteServiceImpl::getInstance(spaceId);
        sidebar = &NoteSidebarServiceImpl::getInstance(spaceId);
        QObject::connect(sidebar, &NoteSidebarServiceImpl::changed, [this] { ++changes; });
    }
    ZorvNote create(const QString &title, std::optional<Moment> created = std::nullopt, const char *tags = nullptr) {
        ZorvNote n;
        n.title = title;
        n.createTime = created;
        if (tags)
            n.tags = QString::fromUtf8(tags);
        return *test::run(notes->createNote(n));
    }
    QStringList titles() const {
        QStringList out;
        for (const auto &n : sidebar->noteList)
            out << n.title.value_or(QStringLiteral("<none>"));
        return out;
    }
    void settle() { test::pump(std::chrono::milliseconds(100)); }
    NoteServiceImpl *notes = nullptr;
    NoteSidebarServiceImpl *sidebar = nullptr;
    int changes = 0;
};
} // namespace

TEST_F(NoteSidebarTest, PagesAndEventsKeepTheListCurrent) {
    const Moment base = Moment::local(2024, 1, 1);
    for (int i = 0; i < 20; ++i)
        create(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), base.addSeconds(i));
    settle();
    test::run(sidebar->loadRecentNotes());
    EXPECT_EQ(sidebar->noteList.size(), 20);
    EXPECT_FALSE(sidebar->isNoteListEnd);
    test::run(sidebar->loadMoreNotes());
    EXPECT_TRUE(sidebar->isNoteListEnd);
    EXPECT_EQ(sidebar->noteList.size(), 20);

    // A new note arrives as create (refresh) and update (insert): listed once, at the top.
    create(QStringLiteral("fresh"));
    settle();
    EXPECT_EQ(titles().first(), QStringLiteral("fresh"));
    EXPECT_EQ(titles().count(QStringLiteral("fresh")), 1);

    // Deleted elsewhere: gone on the edit event.
    const QString victim = sidebar->noteList.first().uuid;
    test::run(notes->deleteNote({victim}));
    settle();
    EXPECT_FALSE(titles().contains(QStringLiteral("fresh")));
}

TEST_F(NoteSidebarTest, FiltersSearchAndSort) {
    create(QStringLiteral("  "), Moment::local(2024, 3, 15, 10), "b");
    create(QStringLiteral("zeta"), Moment::local(2024, 3, 14, 10), "a");
    create(QStringLiteral("alpha"), Moment::local(2024, 3, 15, 11));
    settle();
    test::run(sidebar->loadRecentNotes());
    changes = 0;
    test::run(sidebar->setSelectedTags({" b", "a", "", "b"}));
    EXPECT_EQ(sidebar->selectedTags(), (QStringList{"a", "b"}));
    EXPECT_EQ(changes, 1);
    test::run(sidebar->setSelectedTags({"b", "a"}));
    EXPECT_EQ(changes, 1); // same selection: no reload
    EXPECT_EQ(sidebar->noteList.size(), 2);
    test::run(sidebar->clearFilters());
    test::run(sidebar->setSelectedDate(Moment::local(2024, 3, 15, 15, 30)));
    const int afterFirstDay = changes;
    test::run(sidebar->setSelectedDate(Moment::local(2024, 3, 15, 9)));
    EXPECT_EQ(changes, afterFirstDay);
    EXPECT_EQ(sidebar->noteList.size(), 2);
    test::run(sidebar->setSelectedDate(std::nullopt));
    EXPECT_EQ(sidebar->noteList.size(), 3);

    sidebar->setSortMode(NoteSidebarSortMode::titleAsc);
    EXPECT_EQ(titles(), (QStringList{"alpha", "zeta", "  "})); // blank sorts as "未命名笔记"

    // With a keyword, an update of an unlisted note does not insert it.
    test::run(sidebar->searchNotes(QStringLiteral("alp")));
    EXPECT_EQ(titles(), QStringList{"alpha"});
    create(QStringLiteral("other"));
    settle();
    EXPECT_EQ(titles(), QStringList{"alpha"});
    test::run(sidebar->clearSearch());
    EXPECT_EQ(sidebar->noteList.size(), 4);
}

TEST_F(NoteSidebarTest, ScrollingReachesEveryNoteAfterAnOldOneWasEdited) {
    const Moment base = Moment::local(2024, 5, 1);
    QList<ZorvNote> all;
    for (int i = 0; i < 45; ++i) // five notes share each creation time
        all.append(create(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), base.addSeconds(i / 5)));
    settle();
    test::run(sidebar->loadRecentNotes());
    ASSERT_EQ(sidebar->noteList.size(), 20);

    // The oldest note is edited: the update event puts it into the list.
    ZorvNote oldest = all.first();
    oldest.title = QStringLiteral("n00 edited");
    test::run(notes->updateNote(oldest));
    settle();
    EXPECT_TRUE(titles().contains(QStringLiteral("n00 edited")));

    for (int guard = 0; guard < 10 && !sidebar->isNoteListEnd; ++guard)
        test::run(sidebar->loadMoreNotes());
    EXPECT_TRUE(sidebar->isNoteListEnd);
    EXPECT_FALSE(sidebar->isLoadMoreError);
    QStringList uuids;
    for (const auto &n : sidebar->noteList)
        uuids << n.uuid;
    EXPECT_EQ(uuids.size(), 45);
    for (const ZorvNote &n : all)
        EXPECT_TRUE(uuids.contains(n.uuid)) << n.title->toStdString();
}
