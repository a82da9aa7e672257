/*
 * Checks what the controller announces, and when, as commands, undo, replacement, permission
 * changes and input updates pass through it. Outside the listener test, a ControllerProbe holds
 * the controller and counts its calls; select() places the caret and zeroes those counts.
 * Listeners are counted apart from the document and selection callbacks, because an input update
 * holds the listeners back but not the document callback. Counts run on within a test until
 * resetCounts() or select() is called, so a step added in the middle changes the numbers expected
 * after it.
 */
#include "zorv_richtext/controller/editor_focus_node.h"
#include "zorv_richtext/commands/caret_commands.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include "controller/controller_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Tests address these blocks by id and index together: a is 0, b is 1, c is 2. The texts are 5, 4
// and 5 characters long, so offset 5 in a or c is the end.
std::vector<BlockPtr> threeParagraphs() { return {para("a", "alpha"), para("b", "beta"), para("c", "gamma")}; }

} // namespace

// The lambda looks only at the refusal reason, so a command that finds nothing to do still counts
// as allowed. Close relatives fall on different sides: MoveTableCellVerticalCommand is accepted,
// MoveTableCellCommand is refused.
TEST(ControllerCore, ReadPermissionAllowsFourCommands) {
    ControllerProbe p({para("a", "alpha"), table("t", 2, 2)}, ZorvEditorPermission::read);
    p.select(DocumentPosition::text("a", 0, 2));
    auto allowed = [&](EditorCommandPtr command) {
        const ChangeSet change = p.controller.execute(command);
        return !(change.metadata && change.metadata->value("reason", "") == "permissionDenied");
    };
    using D = CaretMovementDirection;
    EXPECT_TRUE(allowed(std::make_shared<SelectAllCommand>()));
    EXPECT_TRUE(allowed(std::make_shared<MoveCaretToBlockBoundaryCommand>(D::forward)));
    EXPECT_TRUE(allowed(std::make_shared<MoveCaretToDocumentBoundaryCommand>(D::backward)));
    EXPECT_TRUE(allowed(std::make_shared<MoveTableCellVerticalCommand>(D::forward)));
    EXPECT_FALSE(allowed(std::make_shared<MoveCaretCommand>(D::forward)));
    EXPECT_FALSE(allowed(std::make_shared<MoveCaretVerticalCommand>(D::forward)));
    EXPECT_FALSE(allowed(std::make_shared<MoveCaretByWordCommand>(D::forward)));
    EXPECT_FALSE(allowed(std::make_shared<MoveTableCellCommand>(D::forward)));
    EXPECT_FALSE(p.controller.canEdit());
}

TEST(ControllerCore, ARefusalChangesNothingAndSaysWhy) {
    ControllerProbe p(threeParagraphs());
    p.select(DocumentPosition::text("a", 0, 5));
    // Leaves one step in the history, so that canUndo() turning false further down can come only
    // from the permission.
    p.controller.insertText(QStringLiteral("!"));
    ASSERT_TRUE(p.controller.canUndo());
    p.controller.setPermission(ZorvEditorPermission::read);
    // Switching to read is itself announced; without this reset the zero expected after the
    // refusal would fail.
    p.resetCounts();
    const DocumentPtr before = p.document();

    const ChangeSet refused = p.controller.deleteBackward();
    EXPECT_EQ(refused.description, QStringLiteral("permission:blocked:deleteBackward"));
    // The metadata is compared as dumped text, so the order of the keys counts as well as their
    // values.
    EXPECT_EQ(describeMetadata(refused), R"({"blocked":true,"reason":"permissionDenied","permission":"read",)"
                                         R"("requiredPermission":"edit","command":"deleteBackward"})");
    EXPECT_EQ(refused.before, before);
    EXPECT_EQ(refused.after, before);
    EXPECT_EQ(refused.selectionBefore, refused.selectionAfter);
    EXPECT_FALSE(refused.summary.hasChanges);
    EXPECT_EQ(refused.summary.estimatedBytes, 0);
    EXPECT_EQ(p.document(), before);
    EXPECT_EQ(p.notifications, 0);
    EXPECT_EQ(p.documentCallbacks, 0);

    // The history holds a step, yet nothing is undone under read.
    EXPECT_FALSE(p.controller.canUndo());
    EXPECT_FALSE(p.controller.undo());
    EXPECT_EQ(p.document(), before);

    // Selection and document replacement work and notify.
    p.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text("b", 1, 0)));
    EXPECT_EQ(p.notifications, 1);
    p.controller.replaceDocument(RichTextDocument::create(1, BlockVector({para("z", "new")})));
    EXPECT_EQ(p.notifications, 2);
    EXPECT_EQ(p.documentCallbacks, 1);
}

TEST(ControllerCore, PermissionChangesNotifyOnceAndKeepTheHistory) {
    ControllerProbe p(threeParagraphs(), ZorvEditorPermission::edit);
    p.select(DocumentPosition::text("a", 0, 0));
    p.controller.insertText(QStringLiteral("x"));
    p.controller.setPermission(ZorvEditorPermission::read);
    p.resetCounts();
    p.controller.setPermission(ZorvEditorPermission::read);
    EXPECT_EQ(p.notifications, 0);
    p.controller.setPermission(ZorvEditorPermission::edit);
    EXPECT_EQ(p.notifications, 1);
    // The step recorded before the switch to read can be undone again: read hid the history and
    // did not clear it.
    EXPECT_TRUE(p.controller.canUndo());
    // The set is present but empty, which means an announcement that touched no block. That
    // differs from the empty optional a controller gives before its first announcement.
    EXPECT_TRUE(p.controller.lastChangedBlockIds()->isEmpty());
    // Inside an input update the change of permission is announced at once as well.
    p.controller.runWithInputUpdate([&] {
        // The count goes from 1 to 2 inside the callback and is still 2 afterwards, so the end of
        // the update must not announce the permission a second time.
        p.controller.setPermission(ZorvEditorPermission::read);
        EXPECT_EQ(p.notifications, 2);
    });
    EXPECT_EQ(p.notifications, 2);
}

TEST(ControllerCore, ANoOpNotifiesNobody) {
    ControllerProbe p(threeParagraphs());
    p.select(DocumentPosition::text("a", 0, 0));
    const ChangeSet change = p.controller.deleteBackward(); // at the start of the first block
    EXPECT_FALSE(change.summary.hasChanges);
    // The counters only grow from 0, so a sum of 0 proves that each of the three is 0.
    EXPECT_EQ(p.notifications + p.documentCallbacks + p.selectionCallbacks, 0);
    p.controller.setSelection(p.controller.selection()); // the same selection
    EXPECT_EQ(p.notifications, 0);
}

TEST(ControllerCore, AnInputUpdateNotifiesOnceWithTheUnionOfBlocks) {
    ControllerProbe p(threeParagraphs());
    p.select(DocumentPosition::text("a", 0, 5));
    // Starts at -1 so that the later check for 0 fails if the callback never runs.
    int seenInside = -1;
    p.controller.runWithInputUpdate([&] {
        p.controller.insertText(QStringLiteral("1"));
        // Moves from a to c between the two edits. Block b is not touched and must be missing from
        // the union.
        p.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text("c", 2, 0)));
        p.controller.insertText(QStringLiteral("2"));
        seenInside = p.notifications;
    });
    EXPECT_EQ(seenInside, 0);
    EXPECT_EQ(p.notifications, 1);
    EXPECT_EQ(p.documentCallbacks, 2); // never deferred
    EXPECT_EQ(p.lastChanged(), (QStringList{"a", "c"}));
    EXPECT_FALSE(p.controller.lastUpdateWasCompositionOnly());
    ASSERT_TRUE(p.controller.lastChangeSummary());
    EXPECT_TRUE(p.controller.lastChangeSummary()->hasChanges);
}

// The flag turns true when the composing range is the only thing that changed in an update, and an
// edit in the same update makes it false.
TEST(ControllerCore, CompositionOnlyUpdates) {
    ControllerProbe p(threeParagraphs());
    // The last two numbers are the start and end of the range, here 1 to 3 inside alpha.
    const CompositionState composing{"a", 0, PositionPath::blockText("a"), 1, 3};
    p.controller.runWithInputUpdate([&] { p.controller.setCompositionState(composing); });
    EXPECT_EQ(p.notifications, 1);
    EXPECT_TRUE(p.controller.lastUpdateWasCompositionOnly());
    EXPECT_EQ(p.controller.compositionState(), composing);
    EXPECT_EQ(p.documentCallbacks + p.selectionCallbacks, 0);

    // An update with an edit beside the composing range is no composition-only update.
    p.select(DocumentPosition::text("a", 0, 5));
    p.controller.runWithInputUpdate([&] {
        p.controller.insertText(QStringLiteral("x"));
        p.controller.setCompositionState(CompositionState{"a", 0, PositionPath::blockText("a"), 5, 6});
    });
    EXPECT_EQ(p.notifications, 1);
    EXPECT_FALSE(p.controller.lastUpdateWasCompositionOnly());

    // start = end is no composing range: none is stored, and none again is no change.
    p.resetCounts();
    // The range 5 to 6 is still stored from the update above, so this empty range clears it and
    // counts as a change.
    p.controller.setCompositionState(CompositionState{"a", 0, PositionPath::blockText("a"), 2, 2});
    EXPECT_EQ(p.controller.compositionState(), std::nullopt);
    EXPECT_EQ(p.notifications, 1);
    p.controller.setCompositionState(std::nullopt);
    // Nothing is stored by now, so clearing again, by nullopt or by an empty range in another
    // block, leaves the count at 1.
    p.controller.setCompositionState(CompositionState{"b", 1, PositionPath::blockText("b"), 4, 4});
    EXPECT_EQ(p.notifications, 1);
}

// Updates nest by depth: an inner one that ends leaves the announcement to the outer one. An
// exception must lower the depth too, or later edits would stay unannounced.
TEST(ControllerCore, NestedAndThrowingInputUpdates) {
    ControllerProbe p(threeParagraphs());
    p.select(DocumentPosition::text("b", 1, 0));
    p.controller.runWithInputUpdate([&] {
        p.controller.insertText(QStringLiteral("x"));
        p.controller.runWithInputUpdate([&] { p.controller.insertText(QStringLiteral("y")); });
        EXPECT_EQ(p.notifications, 0);
    });
    EXPECT_EQ(p.notifications, 1);

    p.resetCounts();
    int notificationsWhenCaught = -1;
    try {
        p.controller.runWithInputUpdate([&] {
            p.controller.insertText(QStringLiteral("z"));
            throw std::runtime_error("input method failed");
        });
    } catch (const std::runtime_error &) {
        // Read inside the handler: the value 1 shows that the pending announcement was made while
        // the exception was leaving runWithInputUpdate, before the caller could handle it.
        notificationsWhenCaught = p.notifications;
    }
    EXPECT_EQ(notificationsWhenCaught, 1);
    // The depth is back at 0: the next edit is announced at once.
    p.controller.insertText(QStringLiteral("w"));
    EXPECT_EQ(p.notifications, 2);
    // The z typed before the throw is still there, since an exception ends the update without
    // rolling its edits back. Each insertion advances the caret, which gives x, y, z, w in front
    // of beta.
    EXPECT_EQ(describe(p.document()->block(1)), "xyzwbeta");

    // A nested throw caught inside the outer update flushes only at the outer end.
    p.resetCounts();
    p.controller.runWithInputUpdate([&] {
        try {
            p.controller.runWithInputUpdate([&] {
                p.controller.insertText(QStringLiteral("v"));
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(p.notifications, 0);
    });
    EXPECT_EQ(p.notifications, 1);
}

// The flag follows nesting: an inner call that returns must not clear it while the outer one runs,
// and a throw clears it just as a normal return does.
TEST(ControllerCore, ComposingTextInputFlag) {
    ControllerProbe p(threeParagraphs());
    bool inside = false;
    p.controller.runWithComposingTextInput([&] {
        inside = p.controller.inComposingTextInput();
        p.controller.runWithComposingTextInput([] {});
        EXPECT_TRUE(p.controller.inComposingTextInput());
    });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(p.controller.inComposingTextInput());
    EXPECT_THROW(p.controller.runWithComposingTextInput([] { throw std::logic_error("x"); }), std::logic_error);
    EXPECT_FALSE(p.controller.inComposingTextInput());
}

TEST(ControllerCore, UndoRedoAndReplacement) {
    ControllerProbe p(threeParagraphs());
    p.select(DocumentPosition::text("c", 2, 5));
    p.controller.insertText(QStringLiteral("!"));
    p.resetCounts();
    EXPECT_TRUE(p.controller.undo());
    EXPECT_EQ(describe(p.document()->block(2)), "gamma");
    EXPECT_EQ(p.notifications, 1);
    EXPECT_EQ(p.documentCallbacks, 1);
    // Undo puts the selection back along with the text, hence this callback.
    EXPECT_EQ(p.selectionCallbacks, 1);
    EXPECT_EQ(p.lastChanged(), QStringList{"c"});
    EXPECT_TRUE(p.controller.redo());
    EXPECT_EQ(describe(p.document()->block(2)), "gamma!");
    // A redo with nothing left returns false and announces nothing, so the two calls counted below
    // are the undo and the first redo.
    EXPECT_FALSE(p.controller.redo());
    EXPECT_EQ(p.notifications, 2);

    // Replacing the document clears the history; the selection callback stays silent.
    p.resetCounts();
    p.controller.replaceDocument(RichTextDocument::create(1, BlockVector({para("n", "new")})));
    EXPECT_FALSE(p.controller.canUndo());
    EXPECT_FALSE(p.controller.undo());
    EXPECT_EQ(p.controller.selection(), std::nullopt);
    EXPECT_EQ(p.documentCallbacks, 1);
    EXPECT_EQ(p.selectionCallbacks, 0);
    EXPECT_EQ(p.notifications, 1);
    EXPECT_EQ(p.lastChanged(), QStringList{"n"});
    EXPECT_EQ(p.controller.toJson().toStdString(),
              R"({"version":1,"blocks":[{"id":"n","type":"paragraph","attrs":{"indent":0},)"
              R"("content":[{"type":"text","text":"new"}]}]})");
}

TEST(ControllerCore, ListenersAndFocus) {
    ZorvRichTextController controller;
    EXPECT_EQ(controller.lastChangedBlockIds(), std::nullopt); // nothing announced yet: lay out all
    QStringList calls;
    const auto first = controller.addListener([&] { calls << "first"; });
    // Declared ahead of the call because the callback needs the id that addListener() returns. It
    // is captured by reference and filled in before the first announcement runs the callback.
    ZorvRichTextController::ListenerId second = 0;
    second = controller.addListener([&] {
        calls << "second";
        // Removing a listener from within its own call must not skip the one after it: third still
        // runs in the first round.
        controller.removeListener(second); // once only
    });
    controller.addListener([&] { calls << "third"; });
    controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(controller.document()->block(0)->id(), 0, 0)));
    controller.setSelection(std::nullopt);
    EXPECT_EQ(calls, (QStringList{"first", "second", "third", "first", "third"}));
    controller.removeListener(first);
    // The third listener was never removed by id, so dispose() has to silence it for the count to
    // stay at 5.
    controller.dispose();
    controller.setPermission(ZorvEditorPermission::read);
    EXPECT_EQ(calls.size(), 5);

    struct Focus : EditorFocusNode {
        bool focused = false;
        int requests = 0;
        bool hasFocus() const override { return focused; }
        void requestFocus() override {
            ++requests;
            focused = true;
        }
    };
    EXPECT_FALSE(controller.requestFocus());
    EXPECT_FALSE(controller.hasFocus());
    auto focus = std::make_shared<Focus>();
    controller.setFocusNode(focus);
    // Attaching a node does not ask for focus; that takes a requestFocus() call.
    EXPECT_FALSE(controller.hasFocus());
    EXPECT_TRUE(controller.requestFocus());
    EXPECT_EQ(focus->requests, 1);
    EXPECT_TRUE(controller.hasFocus());
    // The controller must not keep the node alive: once the test gives up its pointer, a request
    // finds no node and returns false.
    focus.reset(); // the view went away
    EXPECT_FALSE(controller.requestFocus());
}

TEST(ControllerCore, ACommandThatThrowsIsNotAnnounced) {
    struct Throwing : EditorCommand {
        // Throws before touching the session, so there is no partial edit for this test to judge.
        CommandResult execute(DocumentSession &) override { throw std::runtime_error("broken command"); }
        QString description() const override { return QStringLiteral("throwing"); }
    };
    ControllerProbe p(threeParagraphs());
    const DocumentPtr before = p.document();
    EXPECT_THROW(p.controller.execute(std::make_shared<Throwing>()), std::runtime_error);
    EXPECT_EQ(p.document(), before);
    EXPECT_EQ(p.notifications, 0);
}
