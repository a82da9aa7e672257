// The row chrome with real mouse and key events on the editor's viewport: the drag handle's
// click, slop and menus, drag reorder with its preview and drop line, drops after a heading's
// section, the handle's visibility, the heading collapse button and its keys; and the chrome's
// measures (line extents, tops, column widths, tooltips).
#include "commands/command_fixtures.h"
#include "editor_fixtures.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/row/row_chrome.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/widgets/object_block_action.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// The text is the prefix plus the id, so heading "k" reads "标题 k". Headings share level 2 unless
// told otherwise, so the next such heading ends the section of the one before.
BlockPtr chromeHeading(const QString &id, int level = 2) {
    BlockAttributes attributes;
    attributes.level = level;
    return TextBlockNode::create(id, BlockType::heading, runs({QStringLiteral("标题 ") + id}), attributes);
}

// The defaults give an editable editor without an outline, and so without collapse buttons.
// Designated initializers must follow the order of the members here.
struct ChromeOptions {
    bool outline = false;
    bool readOnly = false;
    bool recordIntents = false;
    // Left empty, the settings keep the text style they came with.
    std::optional<TextStyleSpec> textStyle;
    QSize size = QSize(800, 600);
};

// One editor with its harness, plus helpers that aim events by block id. It must stay at one
// address, since the intent callback holds its this pointer.
struct ChromeEditor {
    std::unique_ptr<ZorvOutlineController> outline;
    std::unique_ptr<EditorHarness> h;
    std::vector<ObjectBlockActionIntent> intents;

    // The settings callback captures o by reference, so it may run only while this constructor
    // does. It works on the harness passed to it, because h is not assigned until make_unique
    // returns.
    explicit ChromeEditor(std::vector<BlockPtr> blocks, ChromeOptions o = {}) {
        h = std::make_unique<EditorHarness>(std::move(blocks), o.size,
                                            [&](EditorHarness &harness, ZorvRichTextEditorSettings &s) {
                                                if (o.outline) {
                                                    // The outline listens to the harness's controller
                                                    // and is owned here. The settings get a bare
                                                    // pointer, so the outline has to outlive the editor.
                                                    outline = std::make_unique<ZorvOutlineController>(harness.controller);
                                                    s.outlineController = outline.get();
                                                }
                                                s.readOnly = o.readOnly;
                                                if (o.textStyle)
                                                    s.textStyle = *o.textStyle;
                                                // Without this flag the callback stays unset, and a
                                                // test reads results from the document instead of
                                                // from intents.
                                                if (o.recordIntents)
                                                    s.onObjectBlockAction = [this](const ObjectBlockActionIntent &i) {
                                                        intents.push_back(i);
                                                    };
                                            });
        h->focus();
    }
    // Menus and other overlay entries are popped first, until pop() reports that nothing was left
    // to pop.
    ~ChromeEditor() {
        if (EditorOverlayHost *host = EditorOverlayHost::existingFor(h->editor))
            while (host->pop()) {
            }
        // The editor goes first (it shows the outline), then the outline, while the controller it
        // listens to is still there.
        delete h->editor;
        // Cleared so that the harness, torn down below, holds no pointer to the deleted editor.
        h->editor = nullptr;
        if (outline)
            outline->dispose();
        h.reset();
    }
    // Null when the row is not mounted or has no chrome, as in a read-only editor without an
    // outline. A rebuild replaces the row's node, so tests call this again after an event instead
    // of keeping the pointer.
    BlockRowChrome *chrome(const QString &id) const {
        const auto &rows = h->editor->privateState().rows;
        const auto it = rows.find(id);
        return it == rows.end() ? nullptr : dynamic_cast<BlockRowChrome *>(it->second.node.get());
    }
    // Goes from the row's box through global coordinates to the viewport, so scrolling and row
    // offsets are already counted in. The row must be mounted with a chrome, since the result of
    // chrome() is used unchecked.
    QPoint toViewport(const QString &id, QPointF local) const {
        const auto geometry = chrome(id)->box()->renderBox();
        return h->editor->viewport()->mapFromGlobal(geometry->localToGlobal(local)).toPoint();
    }
    QPoint handleCentre(const QString &id) const { return toViewport(id, chrome(id)->handleRect().center()); }
    // A point of the row's content at a fraction of its height.
    QPoint rowPoint(const QString &id, double fraction) const {
        // The box is the whole row with its chrome column. Half the width lies well clear of the
        // handle, and the fraction picks the half of the row that decides between a drop before
        // (0.2) and after (0.8).
        const QSizeF size = chrome(id)->box()->size();
        return toViewport(id, QPointF(size.width() / 2, size.height() * fraction));
    }
    QWidget *viewport() const { return h->editor->viewport(); }
    // Null as long as no host exists for this editor, which is why menuOpen() and closeMenus()
    // test it first.
    EditorOverlayHost *overlay() const { return EditorOverlayHost::existingFor(h->editor); }
    // Looks at the top route alone: another kind of entry above a menu makes this false.
    bool menuOpen() const { return overlay() && overlay()->topRouteName() == kEditorPopupMenuRouteName; }
    // The newest menu's surface.
    QWidget *menuContent() const {
        // A submenu leaves its parent menu in the window, so several surfaces can match. The last
        // visible one in child order is taken.
        QWidget *last = nullptr;
        for (QWidget *w : h->window->findChildren<QWidget *>(QStringLiteral("zorv-richtext-popup-menu")))
            if (w->isVisible())
                last = w;
        return menuOpen() ? last : nullptr;
    }
    // The labels of the newest menu's rows, dividers as "-".
    QStringList menuLabels() const {
        QStringList labels;
        // Without an open menu the list is empty, so a check that a label is absent means
        // something only after the menu is known to be open.
        QWidget *content = menuContent();
        if (!content)
            return labels;
        for (QWidget *w : content->findChildren<QWidget *>()) {
            if (auto *row = dynamic_cast<PopupMenuItemRow *>(w))
                labels << row->content().label;
            else if (dynamic_cast<MinimalPopupMenuDivider *>(w))
                labels << QStringLiteral("-");
        }
        return labels;
    }
    // Null when no menu is open or no row has this exact label. Tests use the result directly, so
    // the label has to be there.
    PopupMenuItemRow *menuItem(const QString &label) const {
        QWidget *content = menuContent();
        if (!content)
            return nullptr;
        // The row class has no meta-object of its own, so findChildren<PopupMenuItemRow *>
        // would hand out every child widget: the rows are picked out by their real type.
        for (QWidget *w : content->findChildren<QWidget *>())
            if (auto *row = dynamic_cast<PopupMenuItemRow *>(w); row && row->content().label == label)
                return row;
        return nullptr;
    }
    // Pops submenus along with their parents, then pumps so that the handle learns of the closing
    // before a test asks it.
    void closeMenus() {
        while (overlay() && overlay()->pop()) {
        }
        h->pump();
    }
    // Press and move do not pump. A test can therefore look at the state between them, and
    // release() does the pumping at the end.
    void press(QPoint at) { QTest::mousePress(viewport(), Qt::LeftButton, {}, at); }
    void moveTo(QPoint at) { QTest::mouseMove(viewport(), at); }
    // A move without a button, straight to the viewport (QTest would warp the X pointer).
    void hoverAt(QPoint at) {
        // Both button arguments are NoButton, which makes this a hover and not a drag step.
        QMouseEvent move(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(viewport(), &move);
        h->pump();
    }
    void release(QPoint at) {
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
        h->pump();
    }
    // A press on the handle, moves in steps to the target, and the release there.
    void dragHandle(const QString &id, QPoint to, const std::function<void()> &midway = {}) {
        // The start is fixed before the first event, so the steps stay on a straight line even if
        // the row is rebuilt on the way.
        const QPoint from = handleCentre(id);
        // The pointer rests on the handle before the press, as a real one would.
        hoverAt(from);
        press(from);
        for (int i = 1; i <= 6; ++i) {
            // Six equal steps, the last one exactly on the target. For a drag of 60 down they are
            // 10, 20, 30 and so on, so the first already exceeds the click slop.
            moveTo(from + (to - from) * i / 6);
            QCoreApplication::processEvents();
        }
        // Runs with the button still down at the target. Preview, drop line and drop target can be
        // read here, as the release ends the drag.
        if (midway)
            midway();
        release(to);
    }
    QStringList order() const { return zorv::richtext::test::ids(*h->controller.document()); }
};

} // namespace

TEST(BlockDragHandle, AClickOrAMoveUnderSixOpensTheMenuSixDoesNot) {
    struct Case {
        int dx;
        bool opens;
    };
    // All three releases land on the handle itself: it is 28 wide, so 6 from its centre is still 8
    // short of the edge. What separates the cases is the distance moved, not leaving the handle.
    for (const Case c : {Case{0, true}, Case{5, true}, Case{6, false}}) {
        ChromeEditor e(paragraphs(3));
        const QPoint at = e.handleCentre("b1");
        e.press(at);
        e.moveTo(at + QPoint(c.dx, 0));
        e.release(at + QPoint(c.dx, 0));
        EXPECT_EQ(e.menuOpen(), c.opens) << c.dx;
        // The caret stayed where it was: the handle is a selection exclusion.
        EXPECT_FALSE(e.h->controller.selection().has_value() &&
                     e.h->controller.selection()->extent.blockId == QStringLiteral("b1"))
            << c.dx;
        if (c.opens) {
            EXPECT_TRUE(e.chrome("b1")->handle()->isMenuOpen());
            EXPECT_EQ(e.menuLabels(), QStringList({"复制块内容", "复制块引用", "-", "创建块副本", "更多块操作", "-",
                                                   "删除块"}));
            EXPECT_EQ(e.menuItem("复制块内容")->content().trailingText, QStringLiteral("Ctrl+C"));
            e.closeMenus();
            // The menu was closed through the overlay, not through the handle, and the handle's
            // own flag has to follow.
            EXPECT_FALSE(e.chrome("b1")->handle()->isMenuOpen());
        }
    }
}

// Each case has its own scope, so one editor with its menus is gone before the next is built.
TEST(BlockDragHandle, MenusOfOneBlockImagesAndDividers) {
    {
        // One block: the handle shows, dragging does nothing; a paragraph keeps its formats.
        ChromeEditor e({para("only", "唯一的一段")});
        ASSERT_TRUE(e.chrome("only") && e.chrome("only")->showsHandle());
        const QPoint at = e.handleCentre("only");
        e.dragHandle("only", at + QPoint(0, 60));
        EXPECT_FALSE(e.chrome("only")->handle()->isDragging());
        EXPECT_EQ(e.order(), QStringList({"only"}));
        // The press travelled past the slop, so it no longer counts as a click even though there
        // was nothing to reorder.
        EXPECT_FALSE(e.menuOpen());
        ASSERT_TRUE(e.chrome("only")->handle()->showMenu());
        EXPECT_TRUE(e.menuLabels().contains("更多块操作"));
        // Calling the row's handler stands in for a click. It opens the submenu, which
        // menuLabels() and menuItem() then read as the newest menu.
        e.menuItem("更多块操作")->onActivated();
        e.h->pump();
        EXPECT_EQ(e.menuLabels(), QStringList({"普通文本", "标题", "代码块"}));
        // The block already is plain text, so that entry is marked as current and cannot be
        // chosen.
        EXPECT_TRUE(e.menuItem("普通文本")->content().selected);
        EXPECT_FALSE(e.menuItem("普通文本")->content().enabled);
        e.menuItem("标题")->onActivated();
        e.h->pump();
        EXPECT_EQ(e.h->controller.document()->block(0)->type(), BlockType::heading);
    }
    {
        // A lone divider has no text type to change and no neighbour to move past, and its menu
        // has no entry for further actions.
        ChromeEditor e({DividerBlockNode::create("d")});
        ASSERT_TRUE(e.chrome("d")->handle()->showMenu());
        EXPECT_FALSE(e.menuLabels().contains("更多块操作"));
    }
    {
        // An image offers no copy; a divider still precedes the more item.
        ChromeEditor e({ImageBlockNode::create("img", {.assetId = "a"}), para("p", "后面")});
        ASSERT_TRUE(e.chrome("img")->handle()->showMenu());
        EXPECT_EQ(e.menuLabels(), QStringList({"复制块内容", "复制块引用", "-", "更多块操作", "-", "删除块"}));
        EXPECT_FALSE(e.menuItem("复制块内容")->content().enabled); // no caption
        e.menuItem("更多块操作")->onActivated();
        e.h->pump();
        EXPECT_EQ(e.menuLabels(), QStringList({"上移块", "下移块"}));
        // The image is the first of two blocks, so it can go down but not up.
        EXPECT_FALSE(e.menuItem("上移块")->content().enabled);
        EXPECT_TRUE(e.menuItem("下移块")->content().enabled);
        e.menuItem("下移块")->onActivated();
        e.h->pump();
        EXPECT_EQ(e.order(), QStringList({"p", "img"}));
    }
    {
        // Keys: Enter opens the menu of a handle that holds them.
        ChromeEditor e(paragraphs(2));
        // Gives the handle the keys without a pointer, which also brings it to full opacity rather
        // than the weaker hover value.
        e.chrome("b0")->focusHandle();
        EXPECT_EQ(e.chrome("b0")->handle()->targetOpacity(), 1);
        // The key goes to the editor widget, which passes it on to the row part holding the key
        // focus.
        QTest::keyClick(e.h->editor, Qt::Key_Return);
        e.h->pump();
        EXPECT_TRUE(e.menuOpen());
        // Enter was used up by the handle: the paragraph was not split.
        EXPECT_EQ(e.order(), QStringList({"b0", "b1"}));
    }
}

TEST(BlockDragHandle, DraggingTheThirdOfFiveShowsThePreviewAndLineAndDropsAfterTheFirst) {
    ChromeEditor e(paragraphs(5));
    BlockRowChrome *third = e.chrome("b2");
    ASSERT_TRUE(third);
    // These start at values that fail the checks below, so a midway callback that did not run
    // cannot pass unnoticed.
    bool sawPreview = false;
    bool sawLine = false;
    double dimmed = 1;
    std::optional<ResolvedBlockReorderDropTarget> target;
    e.dragHandle("b2", e.rowPoint("b0", 0.8), [&] {
        BlockDragHandle *handle = e.chrome("b2")->handle();
        EXPECT_TRUE(handle->isDragging());
        target = handle->dropTarget();
        QWidget *preview = handle->dragPreview();
        QWidget *line = handle->dropIndicator();
        // Kept as plain flags, because the preview and the line are gone once the drag ends.
        sawPreview = preview && !preview->geometry().isEmpty();
        sawLine = line && line->geometry().height() > 3;
        EXPECT_EQ(e.viewport()->cursor().shape(), Qt::ClosedHandCursor);
        // The content fades to its dimmed strength. The wait lets the fade finish, since the value
        // is compared with 0.3 exactly.
        QTest::qWait(200);
        dimmed = e.chrome("b2")->contentOpacity();
    });
    EXPECT_TRUE(sawPreview);
    EXPECT_TRUE(sawLine);
    EXPECT_DOUBLE_EQ(dimmed, 0.3);
    ASSERT_TRUE(target);
    // An insertion index names a gap in the list as it is before the move: 0 is before b0, 1 is
    // between b0 and b1.
    EXPECT_EQ(target->insertionIndex, 1);
    EXPECT_EQ(target->target.blockId, "b0");
    EXPECT_EQ(target->target.placement, BlockReorderDropPlacement::after);
    EXPECT_EQ(e.order(), QStringList({"b0", "b2", "b1", "b3", "b4"}));
    // The drag is over: no preview, no line, the row at full strength.
    BlockRowChrome *moved = e.chrome("b2");
    EXPECT_FALSE(moved->handle()->isDragging());
    // The preview and the line have left the overlay, and the drag opened no menu.
    EXPECT_EQ(e.overlay()->entryCount(), 0);

    // Over the upper half of the fourth row the third would not move: no line, no change.
    ChromeEditor f(paragraphs(5), {.recordIntents = true});
    // Starts with a value, so the check for an empty target passes only if the callback really
    // stored an empty one.
    std::optional<ResolvedBlockReorderDropTarget> inside = ResolvedBlockReorderDropTarget{};
    f.dragHandle("b2", f.rowPoint("b3", 0.2), [&] {
        inside = f.chrome("b2")->handle()->dropTarget();
        EXPECT_EQ(f.chrome("b2")->handle()->dropIndicator(), nullptr);
    });
    EXPECT_FALSE(inside);
    EXPECT_TRUE(f.intents.empty());
    EXPECT_EQ(f.order(), QStringList({"b0", "b1", "b2", "b3", "b4"}));
    // Over the lower half of the last row: after it, as a move down.
    f.dragHandle("b2", f.rowPoint("b4", 0.9));
    // Exactly one intent over both drags, as the earlier one without a target reported nothing.
    ASSERT_EQ(f.intents.size(), 1u);
    EXPECT_EQ(f.intents[0].action, ObjectBlockAction::moveDown);
    EXPECT_EQ(f.intents[0].blockIndex, 2);
    // The gap after the last of five blocks is 5, counted with the dragged block still at index 2.
    EXPECT_EQ(std::get<BlockReorderDropRequest>(f.intents[0].value).insertionIndex, 5);
}

TEST(BlockDragHandle, ADropAfterAHeadingLandsAfterItsSection) {
    // The heading at 4 owns 4..7; block 8 starts the next section.
    std::vector<BlockPtr> blocks{para("p0"), para("p1"), para("p2"), para("p3"), chromeHeading("h4"),
                                 para("p5"), para("p6"), para("p7"), chromeHeading("h8"), para("p9")};
    // The outline is what gives the drop its knowledge of sections.
    ChromeEditor e(std::move(blocks), {.outline = true});
    std::optional<ResolvedBlockReorderDropTarget> target;
    e.dragHandle("p1", e.rowPoint("h4", 0.8), [&] { target = e.chrome("p1")->handle()->dropTarget(); });
    ASSERT_TRUE(target);
    // The section covers 4 to 7, so the gap behind it is 8. Once p1 is taken out of index 1, it
    // ends up at index 7, right before h8.
    EXPECT_EQ(target->insertionIndex, 8);
    // The line goes under the section's last mounted row.
    EXPECT_EQ(target->target.blockId, "p7");
    EXPECT_EQ(target->target.placement, BlockReorderDropPlacement::after);
    EXPECT_EQ(e.order(), QStringList({"p0", "p2", "p3", "h4", "p5", "p6", "p7", "p1", "h8", "p9"}));

    // Dragging a heading moves its section; every row of it is dimmed with the heading's.
    e.dragHandle("h8", e.rowPoint("p0", 0.2));
    EXPECT_EQ(e.order(), QStringList({"h8", "p9", "p0", "p2", "p3", "h4", "p5", "p6", "p7", "p1"}));
}

TEST(BlockDragHandle, ShowsOnHoverStaysWhileInUseAndNeverInReadOnlyEditors) {
    ChromeEditor e(paragraphs(3));
    BlockDragHandle *handle = e.chrome("b1")->handle();
    // This is the opacity the handle is heading for, not the one painted at the moment, so no wait
    // for the fade is needed.
    EXPECT_EQ(handle->targetOpacity(), 0);
    e.hoverAt(e.rowPoint("b1", 0.5));
    EXPECT_TRUE(e.chrome("b1")->isBlockHovered());
    EXPECT_DOUBLE_EQ(e.chrome("b1")->handle()->targetOpacity(), BlockDragHandle::hoverOpacity);
    EXPECT_EQ(e.chrome("b0")->handle()->targetOpacity(), 0);
    e.hoverAt(e.handleCentre("b1"));
    EXPECT_TRUE(e.chrome("b1")->handle()->isHovered());
    // Tooltip and cursor are read from the viewport: the handle is painted in the row and is not a
    // widget of its own.
    EXPECT_EQ(e.viewport()->toolTip(), QStringLiteral("块操作"));
    EXPECT_EQ(e.viewport()->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(e.chrome("b1")->handle()->backgroundColor(), minimalMenuHoverColor(EditorTheme::light()));
    // An open menu outranks the hover: the opacity goes up to 1 and the background changes from
    // the hover to the selected colour.
    ASSERT_TRUE(e.chrome("b1")->handle()->showMenu());
    EXPECT_EQ(e.chrome("b1")->handle()->targetOpacity(), 1);
    EXPECT_EQ(e.chrome("b1")->handle()->backgroundColor(), minimalMenuSelectedColor(EditorTheme::light()));
    // The menu does not open twice.
    EXPECT_FALSE(e.chrome("b1")->handle()->showMenu());

    ChromeEditor readOnly(paragraphs(3), {.readOnly = true});
    EXPECT_EQ(readOnly.chrome("b1"), nullptr); // no chrome at all
    // With an outline a read-only editor does get chromes, for the collapse buttons, but still no
    // handles.
    ChromeEditor outlined({chromeHeading("h"), para("a"), para("b"), para("c")}, {.outline = true, .readOnly = true});
    ASSERT_TRUE(outlined.chrome("a"));
    EXPECT_FALSE(outlined.chrome("a")->showsHandle());
    // A paragraph keeps the 24 wide button column and its gap of 8 although it has no button, so
    // its text lines up with the heading's.
    EXPECT_DOUBLE_EQ(outlined.chrome("a")->chromeWidth(), 24 + 8);
    EXPECT_TRUE(outlined.chrome("h")->showsCollapse());
    EXPECT_FALSE(outlined.chrome("a")->showsCollapse());
}

TEST(HeadingCollapseButton, ClicksAndSpaceToggleTheSectionAndTheKeysStayOnTheButton) {
    ChromeEditor e({chromeHeading("h"), para("a", "一"), para("b", "二"), para("c", "三"), chromeHeading("k")},
                   {.outline = true});
    // The caret stands in k, so a Space that slipped past the button would change that heading's
    // text, which is checked below.
    e.h->placeCaret("k", 1);
    e.h->pump();
    BlockRowChrome *row = e.chrome("h");
    ASSERT_TRUE(row && row->showsCollapse());
    // The handle ends at 4 + 28 = 32, the button runs from 36 to 60, and a gap of 8 follows.
    EXPECT_DOUBLE_EQ(row->chromeWidth(), 60 + 8);
    const QPoint button = e.toViewport("h", row->collapseRect().center());
    e.hoverAt(button);
    EXPECT_EQ(e.viewport()->toolTip(), QStringLiteral("折叠标题内容（3 个块）"));
    QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, button);
    e.h->pump();
    EXPECT_TRUE(e.outline->collapsedIds().contains("h"));
    EXPECT_EQ(e.chrome("h")->collapseButton()->state().collapsed, true);
    // The click also handed the keys to the button, and they stayed with it through the rebuild
    // that the collapse causes.
    EXPECT_TRUE(e.chrome("h")->collapseButton()->isFocused());
    EXPECT_EQ(headingCollapseTooltip(e.chrome("h")->collapseButton()->state()),
              QStringLiteral("展开标题内容（3 个块已隐藏）"));
    // Space toggles again and leaves the keys with the same heading's button.
    QTest::keyClick(e.h->editor, Qt::Key_Space);
    e.h->pump();
    EXPECT_FALSE(e.outline->collapsedIds().contains("h"));
    EXPECT_TRUE(e.chrome("h")->collapseButton()->isFocused());
    QTest::keyClick(e.h->editor, Qt::Key_Space);
    e.h->pump();
    EXPECT_TRUE(e.outline->collapsedIds().contains("h"));
    // Collapsing hides rows but removes no blocks, so k is still at index 4.
    EXPECT_EQ(e.h->controller.document()->block(4)->plainText(), QStringLiteral("标题 k")); // nothing typed
    // A press elsewhere takes the keys back: Space types again.
    QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, e.rowPoint("k", 0.5));
    e.h->pump();
    EXPECT_FALSE(e.chrome("h")->collapseButton()->isFocused());
}

namespace {

// The accessible node of the row whose name starts so.
QAccessibleInterface *chromeRowInterface(const ChromeEditor &e, const QString &labelStart) {
    // Rows are direct children of the editor's interface. The first match wins, and the result is
    // null if no name starts with the label.
    QAccessibleInterface *editor = QAccessible::queryAccessibleInterface(e.h->editor);
    for (int i = 0; editor && i < editor->childCount(); ++i)
        if (QAccessibleInterface *row = editor->child(i); row && row->text(QAccessible::Name).startsWith(labelStart))
            return row;
    return nullptr;
}

} // namespace

TEST(RowChromeAccessibility, TheHandleAndTheCollapseButtonAreButtonsThatPressLikeAClick) {
    ChromeEditor e({chromeHeading("h"), para("a", "一"), para("b", "二")}, {.outline = true});
    QAccessibleInterface *heading = chromeRowInterface(e, QStringLiteral("Heading block"));
    ASSERT_NE(heading, nullptr);
    // The handle comes first and the collapse button second, and the indexes below rely on that
    // order.
    ASSERT_EQ(heading->childCount(), 2);
    QAccessibleInterface *handle = heading->child(0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->role(), QAccessible::Button);
    EXPECT_EQ(handle->text(QAccessible::Name), QStringLiteral("块操作"));
    EXPECT_EQ(handle->parent(), heading);
    EXPECT_EQ(heading->indexOfChild(handle), 0);
    EXPECT_FALSE(handle->state().disabled);
    EXPECT_TRUE(handle->state().focusable);
    // Where the handle is painted, in global coordinates.
    const QRect painted(e.h->editor->viewport()->mapToGlobal(e.handleCentre("h")), QSize(1, 1));
    EXPECT_TRUE(handle->rect().contains(painted.topLeft())) << handle->rect().x() << "," << handle->rect().y();
    EXPECT_EQ(handle->rect().size(), QSize(28, 28));
    QAccessibleActionInterface *press = handle->actionInterface();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // The action takes the same path as a click on the handle and opens its menu.
    press->doAction(QAccessibleActionInterface::pressAction());
    e.h->pump();
    EXPECT_TRUE(e.menuOpen());
    EXPECT_TRUE(e.menuLabels().contains(QStringLiteral("删除块")));
    e.closeMenus();

    QAccessibleInterface *collapse = heading->child(1);
    ASSERT_NE(collapse, nullptr);
    EXPECT_EQ(collapse->role(), QAccessible::Button);
    EXPECT_EQ(collapse->text(QAccessible::Name), QStringLiteral("折叠标题内容（2 个块）"));
    EXPECT_TRUE(collapse->state().expanded);
    // The interface fetched before the press is used again afterwards, although the row is built
    // anew in between.
    collapse->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    e.h->pump();
    EXPECT_TRUE(e.outline->collapsedIds().contains("h"));
    // The node follows the rebuilt row.
    EXPECT_EQ(collapse->text(QAccessible::Name), QStringLiteral("展开标题内容（2 个块已隐藏）"));
    EXPECT_TRUE(collapse->state().collapsed);

    // A read-only editor has no handle, so its rows have no buttons.
    ChromeEditor readOnly(paragraphs(2), {.readOnly = true});
    QAccessibleInterface *row = chromeRowInterface(readOnly, QStringLiteral("Paragraph block"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->childCount(), 0);
}

TEST(RowChromeRules, LineExtentsTopsWidthsAndTooltips) {
    // Handle (28) and collapse button (24) against line extents.
    struct Top {
        double line;
        double handle;
        double collapse;
    };
    // The part is centred in the line and held at 0 or more: (30 - 28) / 2 = 1 and (40 - 24) / 2 =
    // 8, while (24 - 28) / 2 = -2 becomes 0.
    for (const Top t : {Top{24, 0, 0}, Top{30, 1, 3}, Top{40, 6, 8}}) {
        EXPECT_DOUBLE_EQ(rowChromeTopFor(28, t.line), t.handle) << t.line;
        EXPECT_DOUBLE_EQ(rowChromeTopFor(24, t.line), t.collapse) << t.line;
    }
    // A size or line extent that is not a positive finite number gives the fixed top 1, so no NaN
    // or infinity gets into the layout.
    EXPECT_EQ(rowChromeTopFor(28, std::nan("")), 1);
    EXPECT_EQ(rowChromeTopFor(28, 0), 1);
    EXPECT_EQ(rowChromeTopFor(std::numeric_limits<double>::infinity(), 20), 1);

    const EditorTokens &desktop = EditorTokens::desktop();
    const EditorTokens &mobile = EditorTokens::mobile();
    // The first flag stands for the collapse column, the second for the handle. Both give 36 + 24
    // + 8 = 68, the handle alone 4 + 28 + 8 = 40, the button alone 24 + 8 = 32. The mobile tokens
    // add no gap to the 24.
    EXPECT_EQ(blockRowChromeWidth(true, true, desktop), 68);
    EXPECT_EQ(blockRowChromeWidth(false, true, desktop), 40);
    EXPECT_EQ(blockRowChromeWidth(false, false, desktop), 0);
    EXPECT_EQ(blockRowChromeWidth(true, false, mobile), 24);
    EXPECT_EQ(blockRowChromeWidth(true, false, desktop), 32);
    // With a handle the button starts 4 past the handle's end at 32; without one it moves to the
    // very start.
    EXPECT_EQ(headingCollapseStartFor(true), 36);
    EXPECT_EQ(headingCollapseStartFor(false), 0);
    // The values are whether there is anything to fold, whether it is folded, and the number of
    // blocks. The first one being false decides the text alone.
    EXPECT_EQ(headingCollapseTooltip({false, false, 0}), QStringLiteral("无可折叠内容"));
    EXPECT_EQ(headingCollapseTooltip({true, false, 3}), QStringLiteral("折叠标题内容（3 个块）"));
    EXPECT_EQ(headingCollapseTooltip({true, true, 3}), QStringLiteral("展开标题内容（3 个块已隐藏）"));
}

TEST(RowChromeRules, HandlesSitAgainstTheFirstLineAndMediaRowsLower) {
    struct Case {
        double size;
        double height;
        double handleTop;
    };
    // The line extents are 16 * 1.5 = 24, 20 * 1.5 = 30 and 20 * 2 = 40, the same three as in the
    // rule test above, now through a real editor.
    for (const Case c : {Case{16, 1.5, 0}, Case{20, 1.5, 1}, Case{20, 2, 6}}) {
        TextStyleSpec style;
        style.fontSize = c.size;
        style.height = c.height;
        ChromeEditor e({para("p", "正文"), para("q")}, {.textStyle = style});
        EXPECT_DOUBLE_EQ(e.chrome("p")->settings().lineExtent, c.size * c.height);
        EXPECT_DOUBLE_EQ(e.chrome("p")->handleRect().top(), c.handleTop) << c.size << " " << c.height;
        EXPECT_DOUBLE_EQ(e.chrome("p")->handleRect().left(), 4);
    }
    // The default body line is 28: a text row's handle at 0, an image row's 9.6 lower; a code
    // row's extent is 36, a task row's at least the task row extent.
    BlockAttributes task;
    task.listType = QStringLiteral("task");
    // A line of only 10 lies below the other rows' extents, which shows that image and code rows
    // do not take theirs from the body style and that the task row falls back to its minimum.
    TextStyleSpec small;
    small.fontSize = 10;
    small.height = 1;
    ChromeEditor e({para("p", "正文"), ImageBlockNode::create("img", {.assetId = "a"}),
                    CodeBlockNode::create("c", {"x", ""}), TextBlockNode::create("t", BlockType::listItem, runs({"做"}), task)},
                   {.textStyle = small});
    EXPECT_DOUBLE_EQ(e.chrome("img")->handleRect().top(), 9.6);
    EXPECT_DOUBLE_EQ(e.chrome("c")->settings().lineExtent, 36);
    EXPECT_DOUBLE_EQ(e.chrome("img")->settings().lineExtent, 28);
    EXPECT_DOUBLE_EQ(e.chrome("t")->settings().lineExtent, EditorTokens::desktop().taskRowHeight);
    EXPECT_DOUBLE_EQ(e.chrome("p")->settings().lineExtent, 10);
    // The content starts after the column.
    EXPECT_DOUBLE_EQ(e.chrome("p")->child()->box()->offset().x(), 40);
}

namespace {

// A row that takes every press and logs what reaches it.
class PressLogNode final : public BlockRenderNode {
public:
    // The log is shared, so entries written by a node survive when a rebuild destroys it.
    PressLogNode(QString id, std::shared_ptr<QStringList> log) : _id(std::move(id)), _log(std::move(log)) {}
    double layout(double width) override {
        // The fixed height of 120 lets the test aim at the middle of the row and go past its lower
        // edge by known amounts.
        box()->setSize(QSizeF(width, 120));
        return 120;
    }
    void paint(QPainter &, const QRectF &) const override {}
    bool pointerEvent(const RowPointerEvent &event) override {
        // Indexed by the event kind's number, so the names must stay in the order of the enum.
        static const char *kinds[] = {"down", "move", "up", "cancel"};
        *_log << _id + QLatin1Char(' ') + QLatin1String(kinds[int(event.kind)]);
        // Claiming the press makes this node its owner, so the moves and the release come here
        // too.
        return true;
    }

private:
    QString _id;
    std::shared_ptr<QStringList> _log;
};

class PressLogRenderer final : public BlockRenderer {
public:
    // Owned by the renderer and handed to each node it builds, so one list covers the row before
    // and after the rebuild.
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &, const BlockRenderContext &context) const override {
        return std::make_unique<PressLogNode>(context.block->id(), log);
    }
};

} // namespace

TEST(BlockRowChrome, APressOnARowsContentLastsAcrossTheRowsRebuild) {
    auto recorder = std::make_shared<PressLogRenderer>();
    EditorHarness h({para("p0", "前面的文字"), DividerBlockNode::create("r1"), para("p1", "后面")}, QSize(800, 600),
                    [&](EditorHarness &harness, ZorvRichTextEditorSettings &) {
                        // Registered while the editor is being set up, so the divider's first row
                        // already uses the logging node.
                        harness.renderers.registerRenderer(BlockType::divider, recorder);
                    });
    h.focus();
    // Looked up afresh at each call, as the test depends on seeing the node change.
    const auto chromeOf = [&] {
        const auto &rows = h.editor->privateState().rows;
        const auto it = rows.find(QStringLiteral("r1"));
        return it == rows.end() ? nullptr : dynamic_cast<BlockRowChrome *>(it->second.node.get());
    };
    BlockRowChrome *before = chromeOf();
    ASSERT_NE(before, nullptr);
    const QPoint at = h.editor->viewport()
                          ->mapFromGlobal(before->box()->renderBox()->localToGlobal(QPointF(before->box()->size().width() / 2, 60)))
                          .toPoint();
    sendViewportMouse(h, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(*recorder->log, QStringList{QStringLiteral("r1 down")});

    // The row is made again mid-press (here its block is replaced by an equal one).
    const DocumentPtr document = h.controller.document();
    // The new block has the same id and content but is another object, which is enough to have the
    // row built again.
    h.controller.replaceDocument(document->replaceBlockAt(*document->indexOfBlockId("r1"), DividerBlockNode::create("r1")));
    h.pump();
    ASSERT_NE(chromeOf(), before);

    // The press was at 60 of 120, so 150 further down is outside the row. Move and release arrive
    // because the press belongs to it, not because of where the pointer is.
    sendViewportMouse(h, QEvent::MouseMove, at + QPoint(0, 150), Qt::NoButton, Qt::LeftButton);
    sendViewportMouse(h, QEvent::MouseButtonRelease, at + QPoint(0, 150), Qt::LeftButton, Qt::NoButton);
    // The whole list is compared: the rebuild must add neither a cancel nor a second down.
    EXPECT_EQ(*recorder->log, (QStringList{QStringLiteral("r1 down"), QStringLiteral("r1 move"), QStringLiteral("r1 up")}));
}
