// The search bar over a real find controller: what it shows at open, typing, stepping with
// wrap-around, the two options, the close button, the phone layout and keeping the field's
// caret where the user put it.
#include "zorv_richtext/widgets/find_replace_panel.h"

#include "zorv_richtext/controller/zorv_find_replace_controller.h"

#include "controller/satellite_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// "foo": 4 matches; case-sensitive 3; whole words 3; both 2.
std::vector<BlockPtr> searchable() {
    // With case ignored, "foo" is found in p0 at 0, in p1 at 0 and 4, and in p2 at 0. Matching
    // case drops "Foo", whole words drop the hit in "food", and both together leave p0 and the
    // second hit in p1.
    return {para("p0", "foo bar"), para("p1", "Foo foo"), para("p2", "food")};
}

// Members are destroyed in reverse order, so the window takes the panel with it while the
// controllers below are still alive. The close callback captures this, so a harness must stay
// where it was built.
struct FindHarness {
    ControllerProbe probe;
    ZorvFindReplaceController find;
    std::unique_ptr<QWidget> window;
    ZorvFindReplacePanel *panel = nullptr;
    int closes = 0;

    explicit FindHarness(const QString &query = {}, bool withClose = true, QSize size = QSize(900, 700))
        : probe(searchable()), find(probe.controller), window(std::make_unique<QWidget>()) {
        // Set before the panel exists, so the panel has to read the controller's state when it is
        // built and can't rely on a later change notice.
        if (!query.isEmpty())
            find.setQuery(query);
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(8, 8, 8, 8);
        // Left empty when withClose is false, which is how the panel learns that it can't be
        // closed.
        std::function<void()> onClose;
        if (withClose)
            onClose = [this] { ++closes; };
        // The window is the parent and owns the panel; the pointer kept here dangles once the
        // window is reset.
        panel = new ZorvFindReplacePanel(&find, false, onClose, EditorTheme::light(), window.get());
        layout->addWidget(panel);
        layout->addStretch(1);
        window->show();
        window->activateWindow();
        // A widget reports and receives keyboard focus only in the active window, so the window is
        // activated before a test sets focus.
        QApplication::setActiveWindow(window.get());
        pump();
    }
    // Several rounds, so that work queued by the handling of one event, such as a new layout pass,
    // is also done before the checks.
    static void pump() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QString counter() const { return panel->counter()->text(); }
    void click(QAbstractButton *button) {
        QTest::mouseClick(button, Qt::LeftButton);
        pump();
    }
    // The keys go in at the caret and don't replace what the field holds: "s" after "needle" gives
    // "needles".
    void type(const QString &text) {
        panel->queryField()->setFocus();
        QTest::keyClicks(panel->queryField(), text);
        pump();
    }
    std::optional<DocumentSelection> selection() const { return probe.controller.selection(); }
};

} // namespace

TEST(FindReplacePanel, ShowsAnExistingQueryAtOpen) {
    FindHarness h(QStringLiteral("foo"));
    EXPECT_EQ(h.panel->queryField()->text(), QStringLiteral("foo"));
    // The caret stands after the last of the three characters, ready for more typing.
    EXPECT_EQ(h.panel->queryField()->cursorPosition(), 3);
    // A query set on the controller already has a current match, so the counter starts at 1 and
    // not at 0.
    EXPECT_EQ(h.counter(), QStringLiteral("1/4"));
    EXPECT_TRUE(h.panel->nextButton()->isEnabled());
    EXPECT_EQ(h.panel->surface()->objectName(), QStringLiteral("zorv-find-replace-panel-surface"));
}

TEST(FindReplacePanel, NoMatchesShowZeroOfZeroWithSteppingDisabled) {
    // The empty string makes the harness skip setQuery, so this covers a controller that was never
    // asked to search as well as a search that finds nothing.
    for (const QString &query : {QString(), QStringLiteral("absent")}) {
        FindHarness h(query);
        EXPECT_EQ(h.counter(), QStringLiteral("0/0")) << query.toStdString();
        EXPECT_FALSE(h.panel->previousButton()->isEnabled()) << query.toStdString();
        EXPECT_FALSE(h.panel->nextButton()->isEnabled()) << query.toStdString();
        // The options stay usable without matches: they can be chosen before a query is typed.
        EXPECT_TRUE(h.panel->caseSensitiveButton()->isEnabled());
        EXPECT_TRUE(h.panel->wholeWordButton()->isEnabled());
    }
}

TEST(FindReplacePanel, TypingSelectsTheFirstMatchAndSteppingWraps) {
    FindHarness h;
    // The query reaches the controller through the field here, unlike in the harness constructor,
    // so this covers the direction from panel to controller.
    h.type(QStringLiteral("foo"));
    EXPECT_EQ(h.find.query(), QStringLiteral("foo"));
    EXPECT_EQ(h.counter(), QStringLiteral("1/4"));
    ASSERT_TRUE(h.selection());
    EXPECT_EQ(h.selection()->base, DocumentPosition::text("p0", 0, 0));
    EXPECT_EQ(h.selection()->extent, DocumentPosition::text("p0", 0, 3));

    struct Step {
        bool next;
        const char *counter;
    };
    // From 1/4, three steps forward reach the last match and the fourth wraps to the first. One
    // step back then wraps to the last again, and another ends on 3/4.
    const Step steps[] = {{true, "2/4"}, {true, "3/4"}, {true, "4/4"}, {true, "1/4"}, {false, "4/4"}, {false, "3/4"}};
    for (const Step &s : steps) {
        h.click(s.next ? h.panel->nextButton() : h.panel->previousButton());
        EXPECT_EQ(h.counter(), QString::fromLatin1(s.counter)) << (s.next ? "next " : "previous ") << s.counter;
    }
    ASSERT_TRUE(h.selection());
    // Counting in document order, p0 holds match 1, "Foo" in p1 is match 2, and the "foo" at 4 to
    // 7 in p1 is match 3, so the selection ends at offset 7 of block 1.
    EXPECT_EQ(h.selection()->extent, DocumentPosition::text("p1", 1, 7)) << "the third match is selected";

    // Clearing the field clears the search.
    h.panel->queryField()->selectAll();
    // A real key press on the selected text, so the field reports it as the user's edit, in the
    // same way as typing.
    QTest::keyClick(h.panel->queryField(), Qt::Key_Backspace);
    h.pump();
    EXPECT_EQ(h.counter(), QStringLiteral("0/0"));
    EXPECT_FALSE(h.panel->nextButton()->isEnabled());
}

TEST(FindReplacePanel, OptionTogglesAreIndependent) {
    FindHarness h(QStringLiteral("foo"));
    struct Step {
        // A pointer to the panel's getter, so each row of the table can name its button before a
        // panel is at hand.
        QAbstractButton *(ZorvFindReplacePanel::*button)() const;
        bool caseSensitive, wholeWord;
        const char *counter;
    };
    // The steps build on one another: case on, words on as well, case off with words still on,
    // then words off. A toggle that reset the other option would fail at the second or third step.
    const Step steps[] = {
        {&ZorvFindReplacePanel::caseSensitiveButton, true, false, "1/3"},
        {&ZorvFindReplacePanel::wholeWordButton, true, true, "1/2"},
        {&ZorvFindReplacePanel::caseSensitiveButton, false, true, "1/3"},
        {&ZorvFindReplacePanel::wholeWordButton, false, false, "1/4"},
    };
    for (const Step &s : steps) {
        // The inner brackets are needed, because a call binds tighter than the ->* operator.
        h.click((h.panel->*s.button)());
        EXPECT_EQ(h.find.options().caseSensitive, s.caseSensitive) << s.counter;
        EXPECT_EQ(h.find.options().wholeWord, s.wholeWord) << s.counter;
        EXPECT_EQ(h.panel->caseSensitiveButton()->isChecked(), s.caseSensitive) << s.counter;
        EXPECT_EQ(h.panel->wholeWordButton()->isChecked(), s.wholeWord) << s.counter;
        // Compares the part after the slash, so "1/3" stands for a total of 3; which match is
        // current after a toggle is left open.
        EXPECT_EQ(h.counter().section('/', 1), QString::fromLatin1(s.counter).section('/', 1)) << s.counter;
    }
    // Options set elsewhere show up too.
    h.find.setOptions(true, std::nullopt);
    // No events are pumped after setOptions, so the panel has to follow within that call.
    EXPECT_TRUE(h.panel->caseSensitiveButton()->isChecked());
}

TEST(FindReplacePanel, CloseRunsTheCallbackOrIsDisabledWithout) {
    FindHarness with(QString(), true);
    EXPECT_TRUE(with.panel->closeButton()->isEnabled());
    EXPECT_EQ(with.panel->closeButton()->toolTip(), QStringLiteral("关闭"));
    with.click(with.panel->closeButton());
    EXPECT_EQ(with.closes, 1);

    FindHarness without(QString(), false);
    EXPECT_FALSE(without.panel->closeButton()->isEnabled());
    // No callback was passed, so closes can't rise; the click shows that the panel doesn't call
    // the empty std::function, which would throw.
    without.click(without.panel->closeButton());
    EXPECT_EQ(without.closes, 0);
}

TEST(FindReplacePanel, LayoutFollowsTheTokenSet) {
    // The two harnesses differ in window size alone, 900 by 700 against 420 by 560, and that is
    // what selects the layout.
    FindHarness desktop;
    EXPECT_FALSE(desktop.panel->isMobileLayout());
    EXPECT_EQ(desktop.panel->queryField()->width(), 220);
    EXPECT_TRUE(desktop.panel->queryField()->placeholderText().isEmpty());
    EXPECT_EQ(desktop.panel->counter()->width(), 56);

    FindHarness phone(QString(), true, QSize(420, 560));
    EXPECT_TRUE(phone.panel->isMobileLayout());
    EXPECT_EQ(phone.panel->queryField()->placeholderText(), QStringLiteral("查找"));
    EXPECT_EQ(phone.panel->counter()->width(), 48);
    // One row: the field fills what the counter and buttons leave, all on one line.
    const QRect field = phone.panel->queryField()->geometry();
    const QRect close = phone.panel->closeButton()->geometry();
    EXPECT_GT(field.width(), 100);
    // QRect::right() is the last pixel inside, so right() + 1 is the first one past the field; the
    // counter follows after a gap of 8.
    EXPECT_EQ(phone.panel->counter()->x(), field.right() + 1 + 8);
    EXPECT_EQ(close.right() + 1 + 8, phone.panel->width()) << "the row ends at the inset";
    EXPECT_EQ(close.center().y(), field.center().y());
}

TEST(FindReplacePanel, NarrowDesktopBarWraps) {
    FindHarness h(QString(), true, QSize(900, 700));
    // Narrows the panel but leaves the window at 900, so the desktop layout must stay and wrap its
    // row.
    h.panel->setFixedWidth(320);
    h.pump();
    EXPECT_FALSE(h.panel->isMobileLayout());
    EXPECT_GT(h.panel->closeButton()->y(), h.panel->queryField()->y()) << "the buttons wrap below the field";
    // At least 104: two rows of 40, the gap of 8 between them and 16 more.
    EXPECT_GE(h.panel->minimumHeight(), 2 * 40 + 8 + 16);
}

TEST(FindReplacePanel, QueriesSetElsewhereMoveTheCaretToTheEndButTypingNeverDoes) {
    FindHarness h;
    h.find.setQuery(QStringLiteral("bar"));
    EXPECT_EQ(h.panel->queryField()->text(), QStringLiteral("bar"));
    EXPECT_EQ(h.panel->queryField()->cursorPosition(), 3);
    EXPECT_EQ(h.counter(), QStringLiteral("1/1"));

    // Typing in the middle keeps the caret where the typing put it.
    h.panel->queryField()->setFocus();
    // setText isn't a user edit, so the controller is given the same query by hand. Both come
    // before the caret is placed, as either could move it.
    h.panel->queryField()->setText(QStringLiteral("fo"));
    h.find.setQuery(QStringLiteral("fo"));
    h.panel->queryField()->setCursorPosition(1);
    QTest::keyClicks(h.panel->queryField(), QStringLiteral("o"));
    h.pump();
    EXPECT_EQ(h.panel->queryField()->text(), QStringLiteral("foo"));
    EXPECT_EQ(h.find.query(), QStringLiteral("foo"));
    // Typing "o" at caret 1 of "fo" gives "foo" with the caret at 2. A panel that wrote the query
    // back into the field would leave it at 3.
    EXPECT_EQ(h.panel->queryField()->cursorPosition(), 2);
}

TEST(FindReplacePanel, FollowsAReplacedControllerAndLetsGoOfTheOldOne) {
    FindHarness h(QStringLiteral("foo"));
    // These locals are destroyed before h, so the panel must be gone, or off this controller,
    // before the test ends; the window reset below sees to that.
    ControllerProbe other({para("q", "needle needle")});
    ZorvFindReplaceController otherFind(other.controller);
    otherFind.setQuery(QStringLiteral("needle"));
    h.panel->setController(&otherFind);
    EXPECT_EQ(h.panel->queryField()->text(), QStringLiteral("needle"));
    EXPECT_EQ(h.counter(), QStringLiteral("1/2"));
    EXPECT_FALSE(h.find.hasListeners());
    h.type(QStringLiteral("s"));
    EXPECT_EQ(otherFind.query(), QStringLiteral("needles"));
    // The old controller keeps its query, so typing now reaches the new one alone.
    EXPECT_EQ(h.find.query(), QStringLiteral("foo"));
    h.window.reset();
    EXPECT_FALSE(otherFind.hasListeners()) << "removal unsubscribes";
}
