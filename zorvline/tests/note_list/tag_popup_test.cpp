// The tag picker over a real space: order after a refresh, search, selection
// texts, adding (registering in the tag store), single selection and the popup.
#include "../task_items/outside_writers.h"
#include "note_list_fixture.h"

#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "kit/desktop/desktop_sidebar_controls.h"

#include <QLineEdit>
#include <QSet>

using namespace zorv;
using namespace zorv::notelisttest;

namespace {

// The tests drive the controller alone, or the widget on top of it, against tags that exist
// because stored notes carry them. A test stores its notes first, sets the selection, then
// refreshes or opens the popup, since the lists are built from the store and the selection as they
// stand at that moment. Many tests run a table of cases, and where one controller serves the whole
// table, each case starts from the state the last one left.
class TagPopupTest : public NoteListTest {
protected:
    // Notes carrying the names, so that they count as note tags.
    void storeNoteTags(const QStringList &names) {
        for (const QString &n : names)
            createNote(QStringLiteral("note ") + n, std::nullopt, n);
        settle();
    }
};

// Reads the names off the row widgets in the order tagRows() returns them, so comparing the result
// as a QStringList checks the order as well as the content.
QStringList tagPopupRowNames(const TagPopupWidget &w) {
    QStringList out;
    for (QWidget *r : w.tagRows())
        out << r->property("tagName").toString();
    return out;
}

} // namespace

// Selected names come first in the order they were typed, then the remaining stored ones. For " c
// , ,a" the blank piece is dropped, c and a lead, and b follows. With no search text the filtered
// list equals the full one.
TEST_F(TagPopupTest, RefreshListsTheSelectionFirstAndKeepsUnknownSelectedNames) {
    storeNoteTags({"a", "b", "c"});
    struct Case {
        QString selection;
        QStringList all;
    };
    const std::vector<Case> cases = {
        {"", {"a", "b", "c"}},
        {"b", {"b", "a", "c"}},
        {" c , ,a", {"c", "a", "b"}},
        {"typed,b", {"typed", "b", "a", "c"}}, // a name no stored tag has stays listed
    };
    for (const Case &k : cases) {
        // A new controller per case, so no selection or list carries over from the case before.
        TagPopupController c(nullptr, QStringLiteral("note"));
        c.setSelectTags(k.selection);
        test::run(c.refresh());
        EXPECT_EQ(c.allTags, k.all) << k.selection.toStdString();
        EXPECT_EQ(c.filteredTags, k.all) << k.selection.toStdString();
    }
}

// The refreshed list is Apricot, grape, apple, banana. "ap" adds only apple to the two selected
// names, as Apricot has a capital A and is listed for being selected. "AP" matches nothing, which
// leaves just the selection.
TEST_F(TagPopupTest, SearchIsCaseSensitiveAndAlwaysKeepsSelectedNames) {
    storeNoteTags({"apple", "Apricot", "banana", "grape"});
    TagPopupController c;
    c.setSelectTags(QStringLiteral("Apricot,grape"));
    test::run(c.refresh());
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"ap", {"Apricot", "grape", "apple"}},
        {"  an ", {"Apricot", "grape", "banana"}},
        {"AP", {"Apricot", "grape"}},
        {"", {"Apricot", "grape", "apple", "banana"}},
        {"zzz", {"Apricot", "grape"}},
    };
    // All searches run on one controller, so each must filter the full list and not the previous
    // result: the empty text after "AP" has to bring apple and banana back.
    for (const auto &[text, expected] : cases) {
        c.searchTag(text);
        EXPECT_EQ(c.filteredTags, expected) << text.toStdString();
    }
}

// Needs no stored tags and no refresh, as only the text is parsed. The controller is reused, so
// ",," after " a , ,b " also shows that a new text replaces the old selection instead of adding to
// it.
TEST_F(TagPopupTest, SelectionTextsAreSplitTrimmedAndCleaned) {
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"", {}}, {"   ", {}}, {" a , ,b ", {"a", "b"}}, {",,", {}}, {"x", {"x"}}};
    TagPopupController c;
    for (const auto &[text, expected] : cases) {
        c.setSelectTags(text);
        EXPECT_EQ(c.selectTags, expected) << text.toStdString();
    }
}

TEST_F(TagPopupTest, ToggleKeepsTheOrderAndTellsTheOwner) {
    storeNoteTags({"a", "b", "c"});
    ui::MvcController owner;
    int ownerUpdates = 0;
    owner.addListener([&] { ++ownerUpdates; });
    TagPopupController c(&owner);
    test::run(c.refresh());
    c.toggleTag(QStringLiteral(" c "));
    c.toggleTag(QStringLiteral("a"));
    EXPECT_EQ(c.selectTags, (QStringList{"c", "a"}));
    // The selection is c, a by now, yet the list keeps its order, so rows do not jump while the
    // user is picking.
    EXPECT_EQ(c.allTags, (QStringList{"a", "b", "c"})); // moved only by the next refresh
    c.toggleTag(QStringLiteral("c"));
    c.toggleTag(QStringLiteral("  "));
    EXPECT_EQ(c.selectTags, (QStringList{"a"}));
    // Four toggles but three updates: the blank name changes nothing and stays silent. The refresh
    // before them did not notify the owner either.
    EXPECT_EQ(ownerUpdates, 3);
    test::run(c.refresh());
    EXPECT_EQ(c.allTags, (QStringList{"a", "b", "c"}));
}

// Each new name goes to the front of the list but to the end of the selection. "x, y," puts x in
// front and then y, giving y, x, fresh, a, while the selection grows to a, fresh, x, y. The cases
// build on one another, so their order matters.
TEST_F(TagPopupTest, AddTagSelectsListsAndRegistersEachName) {
    storeNoteTags({"a"});
    TagPopupController c;
    test::run(c.refresh());
    c.setSelectTags(QStringLiteral("a"));
    struct Case {
        QString typed;
        QStringList selected;
        QStringList all;
    };
    // A name with "," is as many tags as the record will read from it.
    const std::vector<Case> cases = {
        {" fresh ", {"a", "fresh"}, {"fresh", "a"}},
        {"a", {"a", "fresh"}, {"fresh", "a"}},
        {"x, y,", {"a", "fresh", "x", "y"}, {"y", "x", "fresh", "a"}},
    };
    for (const Case &k : cases) {
        c.inputController()->setText(k.typed);
        c.addTag();
        settle();
        EXPECT_EQ(c.selectTags, k.selected) << k.typed.toStdString();
        EXPECT_EQ(c.allTags, k.all) << k.typed.toStdString();
        EXPECT_TRUE(c.inputController()->text().isEmpty());
        EXPECT_EQ(c.filteredTags, c.allTags);
    }
    // Waits for the tag store itself, because the controller's lists can be right before the names
    // show up there. Four is the count of distinct names: a, fresh, x and y.
    waitFor([&] { return storedTagNames().size() >= 4; });
    const QStringList stored = storedTagNames();
    for (const char *name : {"a", "fresh", "x", "y"})
        EXPECT_TRUE(stored.contains(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(stored.contains(QStringLiteral("x, y,")));
    EXPECT_FALSE(stored.contains(QStringLiteral("x, y")));
}

TEST_F(TagPopupTest, TheOtherKindsReadTheirOwnTags) {
    storeNoteTags({"noteTag"});
    for (const char *kind : {"task", "doc"}) {
        TagPopupController c(nullptr, QString::fromUtf8(kind));
        test::run(c.refresh());
        EXPECT_FALSE(c.allTags.contains(QStringLiteral("noteTag"))) << kind;
    }
    // A kind that is neither task nor doc falls back to the note tags.
    TagPopupController notesKind(nullptr, QStringLiteral("anything"));
    test::run(notesKind.refresh());
    EXPECT_EQ(notesKind.allTags, QStringList{QStringLiteral("noteTag")});
}

// Also counts the change callback, which runs once per effective tap or submit and not once per
// name: "p,q" selects two tags with one call. In single mode, tapping the selected row still
// reports a change though the selection stays the same.
TEST_F(TagPopupTest, PopupTapsSubmitsAndSingleSelection) {
    storeNoteTags({"a", "b", "c"});
    kit_test::KitWindow win(QSize(400, 400));
    struct Case {
        bool single;
        QString start;
        QStringList taps; // row names; "<submit:text>" types and presses Enter
        QStringList selected;
        int changes;
    };
    const std::vector<Case> cases = {
        {false, "b", {"a", "b"}, {"a"}, 2},
        {true, "b", {"b"}, {"b"}, 1},             // tapping the selected one keeps it
        {true, "b", {"c"}, {"c"}, 1},             // another one replaces it
        {true, "b", {"<submit:>"}, {"b"}, 0},     // an empty submit changes nothing
        {false, "b", {"<submit:   >"}, {"b"}, 0}, // nor does one of blanks
        {true, "b", {"<submit:new>"}, {"new"}, 1},
        {false, "b", {"<submit:p,q>"}, {"b", "p", "q"}, 1},
    };
    for (const Case &k : cases) {
        TagPopupController c;
        c.setSelectTags(k.start);
        int changes = 0;
        // The test never calls refresh() here, so the rows tapped below come from the widget
        // loading the list itself.
        auto *w = new TagPopupWidget(&c, [&] { ++changes; }, k.single, &win.window);
        w->setGeometry(0, 0, 300, 300);
        w->show();
        settle(100ms);
        for (const QString &tap : k.taps) {
            if (tap.startsWith(QStringLiteral("<submit:"))) {
                // Strips the 8 characters of "<submit:" and the closing ">". "<submit:p,q>" has 12
                // characters, so mid(8, 3) gives "p,q"; "<submit:>" gives an empty text.
                const QString typed = tap.mid(8, tap.size() - 9);
                QLineEdit *edit = w->searchField()->edit();
                edit->setFocus();
                kit_test::typeText(edit, typed);
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                QWidget *row = nullptr;
                // Looked up by name for every tap, so no row pointer is kept across a change of
                // the selection.
                for (QWidget *r : w->tagRows())
                    if (r->property("tagName").toString() == tap)
                        row = r;
                ASSERT_NE(row, nullptr) << tap.toStdString();
                win.click(row);
            }
            settle();
        }
        EXPECT_EQ(c.selectTags, k.selected) << k.taps.join('|').toStdString();
        EXPECT_EQ(changes, k.changes) << k.taps.join('|').toStdString();
        // The parent window outlives this loop pass but the controller and the counter do not, so
        // the widget that points to them must go first.
        delete w;
    }
}

TEST_F(TagPopupTest, PopupShowsTheAddRowAndMarksSelectedRows) {
    storeNoteTags({"alpha", "beta"});
    kit_test::KitWindow win(QSize(400, 400));
    TagPopupController c;
    c.setSelectTags(QStringLiteral("beta"));
    // The change callback is empty, and the click on the add row below must work without one.
    auto *w = new TagPopupWidget(&c, {}, false, &win.window);
    w->setGeometry(0, 0, 300, 300);
    w->show();
    settle(150ms);
    EXPECT_EQ(tagPopupRowNames(*w), (QStringList{"beta", "alpha"}));
    EXPECT_TRUE(w->tagRows().first()->property("tagSelected").toBool());
    EXPECT_FALSE(w->tagRows().last()->property("tagSelected").toBool());
    // The add row exists only while there is text to add.
    EXPECT_EQ(w->addRow(), nullptr);
    EXPECT_TRUE(w->searchField()->edit()->hasFocus());
    kit_test::typeText(w->searchField()->edit(), QStringLiteral("al"));
    settle();
    ASSERT_NE(w->addRow(), nullptr);
    // beta does not contain "al"; it stays listed because it is selected.
    EXPECT_EQ(tagPopupRowNames(*w), (QStringList{"beta", "alpha"}));
    // Typed after the "al" already there, so the search is now "alx" and alpha drops out.
    kit_test::typeText(w->searchField()->edit(), QStringLiteral("x"));
    settle();
    EXPECT_EQ(tagPopupRowNames(*w), (QStringList{"beta"}));
    win.click(w->addRow());
    settle();
    EXPECT_EQ(c.selectTags, (QStringList{"beta", "alx"}));
    EXPECT_EQ(w->addRow(), nullptr);
    // alpha is back because adding cleared the search, and the new name leads the list.
    EXPECT_EQ(tagPopupRowNames(*w), (QStringList{"alx", "beta", "alpha"}));
    waitFor([&] { return storedTagNames().contains(QStringLiteral("alx")); });
    EXPECT_TRUE(storedTagNames().contains(QStringLiteral("alx")));
    delete w;
}

// An open picker follows what another device does to the tags (rows merged and announced as the
// sync receiver does): a renamed tag shows and stays chosen by its new name, a deleted one is gone
// from the rows and the choice, a new one shows. Closed, it reads nothing more.
TEST_F(TagPopupTest, AnOpenPopupFollowsOtherDevicesTags) {
    const ZorvNote withA = createNote(QStringLiteral("note a"), std::nullopt, QStringLiteral("a"));
    const ZorvNote withB = createNote(QStringLiteral("note b"), std::nullopt, QStringLiteral("b"));
    const ZorvNote withC = createNote(QStringLiteral("note c"), std::nullopt, QStringLiteral("c"));
    settle();
    auto tagNamed = [&](const QString &name) -> std::optional<ZorvTag> {
        for (const ZorvTag &t : test::run(TagService::get(spaceId).queryAllTags()))
            if (t.name == name)
                return t;
        return std::nullopt;
    };
    // Both optionals are dereferenced further down, so the test stops here if either tag is not
    // stored.
    ASSERT_TRUE(tagNamed(QStringLiteral("b")) && tagNamed(QStringLiteral("c")));
    kit_test::KitWindow win(QSize(400, 400));
    TagPopupController c(nullptr, QStringLiteral("note"));
    c.setSelectTags(QStringLiteral("b,c"));
    int changes = 0;
    auto *w = new TagPopupWidget(&c, [&] { ++changes; }, false, &win.window);
    w->setGeometry(0, 0, 300, 300);
    w->show();
    // Compared as a set, since the order of the unselected rows is not the point here.
    auto rows = [&] {
        const QStringList names = tagPopupRowNames(*w);
        return QSet<QString>(names.begin(), names.end());
    };
    waitFor([&] {
        settle();
        return rows() == QSet<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    });
    // The first load must be complete before the merge; otherwise the final rows could come from a
    // late first read instead of from following the change.
    ASSERT_EQ(rows(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // Ahead of now, so the incoming rows are newer than the ones just created.
    const Moment later = Moment::now().addSeconds(30);
    // Changed copies of the stored rows, so the merge meets the same tags again. A newly built
    // tag, like the added one below, would be one more tag and not a rename.
    ZorvTag renamed = *tagNamed(QStringLiteral("c"));
    renamed.name = QStringLiteral("c2 😀");
    renamed.updateTime = later;
    ZorvTag gone = *tagNamed(QStringLiteral("b"));
    gone.deleted = true;
    gone.deleteTime = later;
    gone.updateTime = later;
    ZorvTag added(QStringLiteral("新标签"));
    added.createTime = later;
    added.updateTime = later;
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("tag"), {renamed.toJson(), gone.toJson(), added.toJson()});
    // The notes have to agree with the tags, as names count through the notes that carry them: one
    // note loses b, one takes the new name of c, and a new note carries the added tag.
    ZorvNote b = withB, cNote = withC;
    b.tags = QString();
    b.updateTime = later;
    cNote.tags = QStringLiteral("c2 😀");
    cNote.updateTime = later;
    ZorvNote fresh;
    fresh.title = QStringLiteral("那边的笔记");
    fresh.tags = QStringLiteral("新标签");
    fresh.noteContent = QStringLiteral("[]");
    fresh.createTime = later;
    fresh.updateTime = later;
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("note"), {b.toJson(), cNote.toJson(), fresh.toJson()});
    const QSet<QString> followed{QStringLiteral("a"), QStringLiteral("c2 😀"), QStringLiteral("新标签")};
    waitFor([&] {
        settle();
        return rows() == followed;
    });
    EXPECT_EQ(rows(), followed) << tagPopupRowNames(*w).join(u'|').toStdString();
    // Of the starting choice b,c only the renamed tag is left, and as the selected one it heads
    // the rows.
    EXPECT_EQ(c.selectTags, QStringList{QStringLiteral("c2 😀")});
    EXPECT_EQ(tagPopupRowNames(*w).value(0), QStringLiteral("c2 😀"));
    (void)withA;
    delete w;
}
