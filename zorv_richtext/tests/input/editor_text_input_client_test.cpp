/*
 * Feeds an EditorTextInputClient from its platform side and its controller side, then checks the
 * document, selection, composing range and notification count. Input arrives as Qt events that
 * InputWidget passes on, or as direct calls with whole values and deltas. RecordingPlatform stands
 * in for Qt where a test needs to see what the client sends out. The client's buffer is read
 * through editingValue() after attachAndShow() or syncBuffer(), because many tests change the
 * controller directly.
 */
#include "zorv_richtext/input/editor_text_input_client.h"

#include "zorv_richtext/input/qt_text_input_platform.h"

#include "controller/satellite_fixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QTest>
#include <QWidget>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// A view that hands Qt's input method traffic and typed text to the client.
class InputWidget : public QWidget {
public:
    // Null until the InputFixture constructor body sets it. The handlers below dereference it
    // unchecked, so no event may reach the widget before then.
    EditorTextInputClient *client = nullptr;
    InputWidget() {
        setAttribute(Qt::WA_InputMethodEnabled);
        setFocusPolicy(Qt::StrongFocus);
        resize(200, 100);
    }

protected:
    void inputMethodEvent(QInputMethodEvent *event) override {
        client->inputMethodEvent(*event);
        event->accept();
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override { return client->inputMethodQuery(query); }
    void keyPressEvent(QKeyEvent *event) override {
        // Keys such as Backspace carry a control character as their text, and arrows carry none;
        // without this test they would be inserted or read past an empty string.
        if (!event->text().isEmpty() && event->text().at(0).isPrint())
            client->insertKeyText(event->text());
    }
};

// Records what the client pushes to the platform.
struct RecordingConnection : TextInputConnection {
    int pushes = 0;
    int shows = 0;
    bool closed = false;
    std::vector<QRectF> caretRects;
    bool isCurrent() const override { return !closed; }
    void show() override { ++shows; }
    void setEditingState(const TextEditingValue &) override { ++pushes; }
    void setEditableSizeAndTransform(const QSizeF &, const QTransform &) override {}
    void setCaretRect(const QRectF &rect) override { caretRects.push_back(rect); }
    void setComposingRect(const QRectF &) override {}
    void close() override { closed = true; }
};

struct RecordingPlatform : TextInputPlatform {
    // Null until the first attach(). Shared ownership keeps the connection readable after the
    // client lets go of it, as when a test checks closed after detach().
    std::shared_ptr<RecordingConnection> last;
    TextInputConfiguration configuration;
    std::shared_ptr<TextInputConnection> attach(EditorTextInputClient &, const TextInputConfiguration &c) override {
        configuration = c;
        last = std::make_shared<RecordingConnection>();
        return last;
    }
};

struct InputFixture : ControllerProbe {
    // The order of these two members matters: the default platform takes the widget's address, so
    // the widget must be built before the client.
    InputWidget widget;
    EditorTextInputClient client;
    explicit InputFixture(std::vector<BlockPtr> blocks, std::shared_ptr<TextInputPlatform> platform = nullptr,
                          EditorTextInputClient::Callbacks callbacks = {})
        : ControllerProbe(std::move(blocks)),
          client(controller, platform ? platform : std::make_shared<QtTextInputPlatform>(&widget), callbacks) {
        widget.client = &client;
    }
    // sendEvent() delivers before it returns and does not depend on focus, so the outcome can be
    // checked on the next line.
    void send(QInputMethodEvent &event) { QCoreApplication::sendEvent(&widget, &event); }
    // replaceFrom counts from the caret when nothing is being composed: with the caret at 5, -2
    // and 2 cover offsets 3 to 5.
    void commit(const QString &text, int replaceFrom = 0, int replaceLength = 0) {
        QInputMethodEvent event;
        event.setCommitString(text, replaceFrom, replaceLength);
        send(event);
    }
    // Sends composing text without a commit string; the attribute puts the caret behind its last
    // character.
    void preedit(const QString &text) {
        QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, int(text.size()), 1}};
        QInputMethodEvent event(text, attributes);
        send(event);
    }
    QVariant query(Qt::InputMethodQuery q) {
        QInputMethodQueryEvent event(q);
        QCoreApplication::sendEvent(&widget, &event);
        return event.value(q);
    }
    QString text(int index) const { return document()->block(index)->plainText(); }
    // Start and exclusive end within the block: {1, 3} in "azhb" is "zh". Empty when nothing is
    // being composed.
    std::optional<std::pair<int, int>> composing() const {
        const auto &state = controller.compositionState();
        if (!state)
            return std::nullopt;
        return std::make_pair(state->start, state->end);
    }
};

} // namespace

TEST(EditorTextInputClient, TheFieldIsTheScopeUnderTheCaret) {
    auto platform = std::make_shared<RecordingPlatform>();
    InputFixture f({para("p", "hello")}, platform);
    f.select(DocumentPosition::text("p", 0, 3));
    f.client.attachAndShow();
    EXPECT_TRUE(f.client.isAttached());
    EXPECT_TRUE(platform->configuration.multiline);
    EXPECT_FALSE(platform->configuration.autocorrect);
    EXPECT_TRUE(platform->configuration.enableDeltaModel);
    EXPECT_EQ(f.client.editingValue(), (TextEditingValue{"hello", 3, 3, {}}));
    // Attaching may itself push, so the later checks count from here.
    const int pushes = platform->last->pushes;

    f.controller.setCompositionState(CompositionState{"p", 0, PositionPath::blockText("p"), 1, 3});
    f.client.syncBuffer();
    EXPECT_EQ(f.client.editingValue(), (TextEditingValue{"hello", 3, 3, {1, 3}}));
    EXPECT_EQ(platform->last->pushes, pushes) << "not pushed while composing";
    // The sync after the composition ends pushes once, although text and caret are the same as at
    // the attach.
    f.controller.setCompositionState(std::nullopt);
    f.client.syncBuffer();
    EXPECT_EQ(platform->last->pushes, pushes + 1);

    f.client.detach();
    EXPECT_FALSE(f.client.isAttached());
    EXPECT_TRUE(platform->last->closed);
}

TEST(EditorTextInputClient, QtAsksForTheFieldWithoutTheComposingText) {
    InputFixture f({para("p", "hello")});
    f.select(DocumentPosition::text("p", 0, 3));
    EXPECT_EQ(f.query(Qt::ImSurroundingText).toString(), QStringLiteral("hello"));
    EXPECT_EQ(f.query(Qt::ImCursorPosition).toInt(), 3);
    // Offsets 1 to 3 cover "el", so Qt gets "h" and "lo". The caret at 3 is reported as 1, because
    // the two hidden characters lie before it.
    f.controller.setCompositionState(CompositionState{"p", 0, PositionPath::blockText("p"), 1, 3});
    EXPECT_EQ(f.query(Qt::ImSurroundingText).toString(), QStringLiteral("hlo"));
    EXPECT_EQ(f.query(Qt::ImCursorPosition).toInt(), 1);
    EXPECT_TRUE(f.query(Qt::ImEnabled).toBool());
}

TEST(EditorTextInputClient, TextOverASelectionAcrossBlocksReplacesIt) {
    InputFixture f({para("p", "hello"), para("q", "world")});
    f.select(DocumentPosition::text("p", 0, 2), DocumentPosition::text("q", 1, 3));
    // A selection over two blocks has no single field to show, so the value is the empty one.
    EXPECT_EQ(f.client.currentEditingValue(), TextEditingValue{});
    // "he", "x" and "ld" join in block p, and q goes away. Deleting, merging and inserting must
    // reach listeners as one update.
    f.commit("x");
    EXPECT_EQ(f.document()->blockCount(), 1);
    EXPECT_EQ(f.text(0), QStringLiteral("hexld"));
    EXPECT_EQ(f.caret(), DocumentPosition::text("p", 0, 3));
    EXPECT_EQ(f.notifications, 1);

    InputFixture typed({para("p", "hello"), para("q", "world")});
    typed.select(DocumentPosition::text("p", 0, 2), DocumentPosition::text("q", 1, 3));
    typed.widget.show();
    // Takes the route through keyPressEvent() and insertKeyText() instead of an input method
    // event. Without Shift the key's text is a lower-case "x", so the result equals that of the
    // commit.
    QTest::keyClick(&typed.widget, Qt::Key_X);
    EXPECT_EQ(typed.text(0), QStringLiteral("hexld"));
    EXPECT_EQ(typed.caret(), DocumentPosition::text("p", 0, 3));

    // A whole value over such a selection: the platform saw the empty field.
    InputFixture whole({para("p", "hello"), para("q", "world")});
    whole.select(DocumentPosition::text("p", 0, 2), DocumentPosition::text("q", 1, 3));
    whole.client.updateEditingValue({"x", 1, 1, {}});
    EXPECT_EQ(whole.text(0), QStringLiteral("hexld"));
    EXPECT_EQ(whole.caret(), DocumentPosition::text("p", 0, 3));
}

TEST(EditorTextInputClient, AWholeValueIsAppliedAsItsDifference) {
    // A difference is a start, an end in the old text and the replacement. The common prefix "hel"
    // gives 3; "o" and "!" share no suffix, so the old range runs to 5.
    EXPECT_EQ(TextDiff::between("hello", "help!"), (TextDiff{3, 5, "p!"}));
    // The prefix is measured first and takes the three old letters, so the new one goes in at 3.
    // Measuring the suffix first would put it at 0.
    EXPECT_EQ(TextDiff::between("aaa", "aaaa"), (TextDiff{3, 3, "a"}));
    EXPECT_EQ(TextDiff::between("abc", ""), (TextDiff{0, 3, ""}));

    InputFixture f({para("p", "hello")});
    f.select(DocumentPosition::text("p", 0, 5));
    f.client.syncBuffer();
    f.client.updateEditingValue({"help!", 5, 5, {}});
    EXPECT_EQ(f.text(0), QStringLiteral("help!"));
    EXPECT_EQ(f.caret(), DocumentPosition::text("p", 0, 5));
    EXPECT_EQ(f.notifications, 1);
    EXPECT_EQ(f.controller.lastChangedBlockIds(), QSet<QString>{"p"});

    // The same text with another selection only moves it.
    const DocumentPtr before = f.document();
    f.resetCounts();
    f.client.updateEditingValue({"help!", 1, 3, {}});
    // Moving the selection must leave the same document object in place. The counts were reset
    // above, so the notification below belongs to this call alone.
    EXPECT_EQ(f.document(), before);
    EXPECT_EQ(f.controller.selection(),
              (DocumentSelection{DocumentPosition::text("p", 0, 1), DocumentPosition::text("p", 0, 3)}));
    EXPECT_EQ(f.notifications, 1);
}

// An emoji is one character to the user: a whole value that swaps one emoji for another
// (both start with the same high surrogate) replaces the pair, never half of it.
TEST(EditorTextInputClient, AWholeValueNeverSplitsASurrogatePair) {
    // In UTF-16 these are d83d de00 and d83d de01. In the first comparison a unit-by-unit prefix
    // would be 2, between the halves; it has to step back to 1, and the replaced range then runs
    // to 3.
    const QString grinning = QStringLiteral("😀"), beaming = QStringLiteral("😁");
    EXPECT_EQ(TextDiff::between(u'x' + grinning + u'y', u'x' + beaming + u'y'), (TextDiff{1, 3, beaming}));
    EXPECT_EQ(TextDiff::between(grinning, beaming), (TextDiff{0, 2, beaming}));
    EXPECT_EQ(TextDiff::between(u'x' + grinning, u'x' + grinning + grinning), (TextDiff{3, 3, grinning}));
    // The shared d83d must be given back before the suffix is measured. With a prefix of 0 the
    // suffix covers the whole old text, which leaves a plain insertion at 0; a prefix of 1 would
    // insert between the halves of the old emoji.
    EXPECT_EQ(TextDiff::between(grinning + u'y', beaming + grinning + u'y'), (TextDiff{0, 0, beaming}));
    // U+1F600 and U+1F900 share their low surrogate.
    const QString other = QString::fromUcs4(U"\U0001F900");
    EXPECT_EQ(TextDiff::between(u'x' + grinning, u'x' + other), (TextDiff{1, 3, other}));

    InputFixture f({para("p", u'x' + grinning + u'y')});
    f.select(DocumentPosition::text("p", 0, 3));
    f.client.syncBuffer();
    f.client.updateEditingValue({u'x' + beaming + u'y', 3, 3, {}});
    const QString stored = f.text(0);
    QStringList units;
    // Hex units show a split pair directly, which printed text may hide.
    for (const QChar c : stored)
        units << QString::number(c.unicode(), 16).rightJustified(4, u'0');
    EXPECT_EQ(units.join(u' '), QStringLiteral("0078 d83d de01 0079"));
    EXPECT_EQ(f.caret(), DocumentPosition::text("p", 0, 3));
}

TEST(EditorTextInputClient, AQtReplacementIsOneUpdate) {
    InputFixture f({para("p", "hello")});
    f.select(DocumentPosition::text("p", 0, 5));
    // The range starts at 5 - 2 = 3, so "lo" gives way to "p!" and the caret lands at 3 + 2 = 5.
    // Removing and inserting as separate updates would notify twice.
    f.commit("p!", -2, 2);
    EXPECT_EQ(f.text(0), QStringLiteral("help!"));
    EXPECT_EQ(f.caret(), DocumentPosition::text("p", 0, 5));
    EXPECT_EQ(f.notifications, 1);
}

TEST(EditorTextInputClient, PreeditGoesInAsTheComposingRange) {
    InputFixture f({para("p", "ab")});
    f.select(DocumentPosition::text("p", 0, 1));
    // Composing text is written into the document itself, and the composition state marks where it
    // lies.
    f.preedit("zh");
    EXPECT_EQ(f.text(0), QStringLiteral("azhb"));
    EXPECT_EQ(f.composing(), std::make_pair(1, 3));
    EXPECT_EQ(f.notifications, 1);
    // The text changed along with the range, so listeners must not take this for a change of the
    // composition alone.
    EXPECT_FALSE(f.controller.lastUpdateWasCompositionOnly());
    // Replaces the earlier composing text instead of adding to it: 1..3 goes, five letters come,
    // and the range ends at 1 + 5 = 6.
    f.preedit("zhong");
    EXPECT_EQ(f.text(0), QStringLiteral("azhongb"));
    EXPECT_EQ(f.composing(), std::make_pair(1, 6));
    EXPECT_EQ(f.caret().offset, 6);
    EXPECT_EQ(f.query(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
    f.commit(QStringLiteral("中"));
    EXPECT_EQ(f.text(0), QStringLiteral("a中b"));
    EXPECT_EQ(f.composing(), std::nullopt);
    EXPECT_EQ(f.caret().offset, 2);
    // Two preedits and one commit, with one notification apiece.
    EXPECT_EQ(f.notifications, 3);

    // An empty event while composing drops the composing text.
    f.preedit("x");
    QInputMethodEvent cancel;
    f.send(cancel);
    EXPECT_EQ(f.text(0), QStringLiteral("a中b"));
    EXPECT_EQ(f.composing(), std::nullopt);
}

TEST(EditorTextInputClient, TypingIntoACalloutBody) {
    InputFixture f({CalloutBlockNode::create("c", InlineList({run("ab"), formula(), run("cd")}))});
    // The formula counts as one character: "ab" ends at 2, the formula at 3 and c at 4, so the
    // caret stands between c and d.
    f.select(DocumentPosition::text("c", 0, 4));
    EXPECT_EQ(f.client.currentEditingValue().text, QStringLiteral("ab cd"));
    f.commit("X");
    const auto callout = blockCast<CalloutBlockNode>(f.document()->block(0));
    EXPECT_EQ(describe(callout->content()), "ab|{formula}|cXd");
    EXPECT_EQ(f.caret(), DocumentPosition::text("c", 0, 5));
    EXPECT_EQ(f.notifications, 1);
}

TEST(EditorTextInputClient, ADetachedCompositionReplacesTheComposingRange) {
    InputFixture f({para("p", "hello wo")});
    f.select(DocumentPosition::text("p", 0, 8));
    f.controller.setCompositionState(CompositionState{"p", 0, PositionPath::blockText("p"), 6, 8});
    f.client.syncBuffer();
    // This value holds the composing text alone, not the field. Compared with "hello wo" as a
    // whole field it would remove "hello "; instead it replaces 6 to 8, and its offsets move by 6,
    // which turns 0..3 into 6..9.
    f.client.updateEditingValue({"wor", 3, 3, {0, 3}});
    EXPECT_EQ(f.text(0), QStringLiteral("hello wor"));
    EXPECT_EQ(f.composing(), std::make_pair(6, 9));
    EXPECT_EQ(f.caret().offset, 9);

    // The same through Qt: the preedit replaces the composing range.
    InputFixture q({para("p", "hello wo")});
    q.select(DocumentPosition::text("p", 0, 8));
    q.controller.setCompositionState(CompositionState{"p", 0, PositionPath::blockText("p"), 6, 8});
    q.preedit("wor");
    EXPECT_EQ(q.text(0), QStringLiteral("hello wor"));
    EXPECT_EQ(q.composing(), std::make_pair(6, 9));
}

TEST(EditorTextInputClient, DeltasFollowTheCaret) {
    InputFixture f({para("p", "abcd")});
    f.select(DocumentPosition::text("p", 0, 2));
    // The delta names offset 0 while the caret is at 2. The text goes in at the caret, and the
    // same difference of 2 moves the delta's caret from 1 to 3.
    f.client.updateEditingValueWithDeltas({TextEditingDelta::insertion("X", 0, 1, 1)});
    EXPECT_EQ(f.text(0), QStringLiteral("abXcd"));
    EXPECT_EQ(f.caret().offset, 3) << "the delta's selection shifted by the difference";

    // A deletion keeps its own offsets: 0 to 1 removes the a although the caret is at 3.
    f.client.updateEditingValueWithDeltas({TextEditingDelta::deletion({0, 1}, 0, 0)});
    EXPECT_EQ(f.text(0), QStringLiteral("bXcd"));
    // Deltas in one call are applied in order and make one update: X becomes YZ, then the
    // selection is set to 0..1. With the two earlier calls that gives the 3 notifications below.
    f.client.updateEditingValueWithDeltas({TextEditingDelta::replacement({1, 2}, "YZ", 3, 3),
                                           TextEditingDelta::nonTextUpdate(0, 1)});
    EXPECT_EQ(f.text(0), QStringLiteral("bYZcd"));
    EXPECT_EQ(f.controller.selection(),
              (DocumentSelection{DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 1)}));
    EXPECT_EQ(f.notifications, 3);
}

TEST(EditorTextInputClient, ClosingTheConnectionTakesTheComposingTextOut) {
    auto platform = std::make_shared<RecordingPlatform>();
    InputFixture f({para("p", "ab")}, platform);
    f.select(DocumentPosition::text("p", 0, 1));
    f.client.attachAndShow();
    f.preedit("zh");
    ASSERT_EQ(f.text(0), QStringLiteral("azhb"));
    f.resetCounts();
    f.client.connectionClosed();
    EXPECT_FALSE(f.controller.compositionState());
    EXPECT_EQ(f.text(0), QStringLiteral("ab"));
    EXPECT_EQ(f.caret(), DocumentPosition::text("p", 0, 1));
    EXPECT_FALSE(f.client.isAttached());
    EXPECT_EQ(f.notifications, 1);
    // The composing text came and went without leaving an undo step, so undo cannot bring back a
    // half-typed "zh".
    EXPECT_FALSE(f.controller.canUndo());
}

TEST(EditorTextInputClient, ReadOnlyEditorsKeepTheirText) {
    InputFixture f({para("p", "hello")});
    f.controller.setPermission(ZorvEditorPermission::read);
    f.select(DocumentPosition::text("p", 0, 5));
    f.commit("!");
    EXPECT_EQ(f.text(0), QStringLiteral("hello"));
    // The buffer still follows the document under read permission; it is the edit that is refused.
    f.client.syncBuffer();
    EXPECT_EQ(f.client.editingValue().text, QStringLiteral("hello"));
}

TEST(EditorTextInputClient, TheCaretRectangleComesFromTheView) {
    auto platform = std::make_shared<RecordingPlatform>();
    EditorTextInputClient::Callbacks callbacks;
    callbacks.caretRect = [] { return std::optional<QRectF>(QRectF(40, 10, 2, 18)); };
    InputFixture f({para("p", "hello")}, platform, callbacks);
    f.select(DocumentPosition::text("p", 0, 1));
    f.client.attachAndShow();
    ASSERT_FALSE(platform->last->caretRects.empty());
    // The platform gets the caret's size with its origin moved to 0,0, whereas the Qt query below
    // returns the rectangle as the view gave it.
    EXPECT_EQ(platform->last->caretRects.back(), QRectF(0, 0, 2, 18));
    EXPECT_EQ(f.query(Qt::ImCursorRectangle).toRectF(), QRectF(40, 10, 2, 18));
}

TEST(EditorTextInputClient, AQtConnectionIsCurrentWhileTheViewHasFocus) {
    // The window outlives the fixture, whose view leaves it as it ends: on any return (a failed
    // assertion too) the window never deletes the fixture's own view.
    QWidget window;
    InputFixture f({para("p", "hello")});
    f.select(DocumentPosition::text("p", 0, 1));
    // As children of one window, the view and its sibling can trade focus while that window stays
    // active.
    f.widget.setParent(&window);
    QWidget other(&window);
    other.setFocusPolicy(Qt::StrongFocus);
    window.show();
    // On X the window server gives the focus, which Qt's own active window alone does not ask for.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    f.widget.setFocus();
    f.client.attachAndShow();
    EXPECT_TRUE(f.client.isAttached());
    other.setFocus();
    EXPECT_FALSE(f.client.isAttached()) << "another view took the input";
    // Regaining focus makes the existing connection current again, without another
    // attachAndShow().
    f.widget.setFocus();
    EXPECT_TRUE(f.client.isAttached());
    // The view still has focus here, so the false below comes from detach() itself.
    f.client.detach();
    EXPECT_FALSE(f.client.isAttached());
}

TEST(EditorTextInputClient, FinishingACompositionAsksThePlatformToCommitFirst) {
    // A platform that commits its composing text when asked, as an input method does.
    struct CommittingConnection : RecordingConnection {
        // Must be set before a composition is finished, since calling an empty std::function
        // throws.
        std::function<void()> onCommit;
        int resets = 0;
        void commitComposition() override { onCommit(); }
        void resetComposition() override { ++resets; }
    };
    struct CommittingPlatform : TextInputPlatform {
        std::shared_ptr<CommittingConnection> last = std::make_shared<CommittingConnection>();
        std::shared_ptr<TextInputConnection> attach(EditorTextInputClient &, const TextInputConfiguration &) override {
            return last;
        }
    };
    auto platform = std::make_shared<CommittingPlatform>();
    InputFixture f({para("p", "abcdef")}, platform);
    // Sends an event back to the client while finishComposition() is still running, so the
    // composition ends inside that call.
    platform->last->onCommit = [&] { f.commit(QStringLiteral("中")); };
    f.select(DocumentPosition::text("p", 0, 2));
    f.client.attachAndShow();
    f.preedit("zh");
    ASSERT_EQ(f.text(0), QStringLiteral("abzhcdef"));
    // A click at "abzhcd|ef" and one inside the composing text.
    const std::optional<DocumentSelection> moved = f.client.finishComposition(
        DocumentSelection{DocumentPosition::text("p", 0, 3), DocumentPosition::text("p", 0, 6)});
    EXPECT_EQ(f.text(0), QStringLiteral("ab中cdef"));
    // One character replaced two at offset 2. The click at 6, behind the composing text, moves
    // back to 5; the one at 3 stays at 3, now just after the new character.
    EXPECT_EQ(moved, (DocumentSelection{DocumentPosition::text("p", 0, 3), DocumentPosition::text("p", 0, 5)}));
    EXPECT_FALSE(f.controller.compositionState());
    EXPECT_EQ(platform->last->resets, 0) << "nothing left to forget";
    // A single undo goes back to the text before the preedit, without a stop at "zh".
    ASSERT_TRUE(f.controller.undo());
    EXPECT_EQ(f.text(0), QStringLiteral("abcdef"));

    // Without a commit, the text goes and the platform forgets it, also for a reader.
    platform->last->onCommit = [] {};
    f.select(DocumentPosition::text("p", 0, 6));
    f.preedit("zh");
    // Permission changes in the middle of a composition. The composing text must still come out,
    // although the editor no longer accepts edits.
    f.controller.setPermission(ZorvEditorPermission::read);
    EXPECT_EQ(f.client.finishComposition(), std::nullopt);
    EXPECT_EQ(f.text(0), QStringLiteral("abcdef"));
    EXPECT_EQ(platform->last->resets, 1);
}
