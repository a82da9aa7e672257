// Both task item rows: preview, expand control, strike-through, the delete control on
// hover (desktop) or always (phone), taps, and the description viewer keeping its editor.
#include "message_views_fixture.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/shared/task_item_widget.h"
#include "kit/icons/lucide_icon.h"
#include "testsupport/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::mvText;

namespace {

// Tallies how often a row fired each of its three actions, so a test can show that the right one
// ran and that the others stayed quiet.
struct TaskRowCounts {
    int status = 0, remove = 0, expand = 0;
};

// The callbacks keep a reference to counts, so counts must be declared before the row that uses
// them and outlive it. Inputs built twice over the same counts add to the same tallies.
TaskItemRowInputs taskRowInputs(const char *status, const char *content, bool expanded, TaskRowCounts &counts) {
    TaskItemRowInputs in;
    // Filled by position, with the description before the status. That is the reverse of this
    // function's own parameters, so take care when adding a field.
    in.item = {QStringLiteral("item-1"), mvText("写周报"), mvText(content), mvText(status)};
    in.expanded = expanded;
    in.onStatus = [&counts] { ++counts.status; };
    in.onDelete = [&counts] { ++counts.remove; };
    in.onExpand = [&counts] { ++counts.expand; };
    return in;
}

// Row is resolved by name only: a type passed here must offer the same accessors as the two task
// widgets. The variant text just labels failures.
template <typename Row>
void checkCommonRules(const char *variant) {
    // The last four columns follow from the first three. A description gives the expand indicator;
    // collapsed it shows as a preview, expanded as the full view. The strike-through needs the
    // exact lower-case status, so "Completed" is not struck, and an unknown status such as "weird"
    // gives the same results as "not_started".
    struct Case {
        const char *status;
        const char *content;
        bool expanded;
        bool preview, indicator, description, struck;
    } cases[] = {
        {"not_started", "", false, false, false, false, false},
        {"in_progress", "描述 **重点**", false, true, true, false, false},
        {"completed", "描述", true, false, true, true, true},
        {"Completed", "描述", false, true, true, false, false},
        {"weird", "", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        TaskRowCounts counts;
        Row row(taskRowInputs(c.status, c.content, c.expanded, counts));
        // No layout sizes a top-level row, so it takes its own height hint before the taps are
        // aimed at it.
        row.resize(360, row.sizeHint().height());
        row.show();
        const std::string name = std::string(variant) + " " + c.status + " " + c.content;
        EXPECT_EQ(row.preview() != nullptr, c.preview) << name;
        EXPECT_EQ(row.expandIcon() != nullptr, c.indicator) << name;
        EXPECT_EQ(row.descriptionView() != nullptr, c.description) << name;
        EXPECT_EQ(row.titleLabel()->font().strikeOut(), c.struck) << name;
        // A tap on the row expands only an item with a description.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() / 2, 6));
        // *c.content reads the first character, which is the terminating zero for an empty
        // description, so that case expects no call.
        EXPECT_EQ(counts.expand, *c.content ? 1 : 0) << name;
        // The status icon runs the status action, not the expand one.
        QTest::mouseClick(row.statusIcon(), Qt::LeftButton, {}, row.statusIcon()->rect().center());
        EXPECT_EQ(counts.status, 1) << name;
        // Still the count from the first tap: a click on the icon must not reach the row beneath
        // it as well.
        EXPECT_EQ(counts.expand, *c.content ? 1 : 0) << name;
        // The word template is required because the type of statusIcon() depends on Row.
        EXPECT_EQ(row.statusIcon()->template findChild<SpinningIcon *>() != nullptr, QByteArray(c.status) == "in_progress")
            << name;
    }
}

} // namespace

TEST(TaskItemWidget, BothVariantsShareTheRules) {
    checkCommonRules<desktop_todo::TaskItemWidget>("desktop");
    checkCommonRules<mobile_todo::TaskItemWidget>("phone");
}

TEST(TaskItemWidget, TheDesktopDeleteShowsOnHoverAndThePhoneOneAlways) {
    TaskRowCounts counts;
    desktop_todo::TaskItemWidget desktop(taskRowInputs("paused", "说明", false, counts));
    desktop.resize(360, 60);
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
    // The pointer may rest where the window opened: start from outside the row.
    QEvent away(QEvent::Leave);
    // sendEvent delivers before it returns, so the hover state can be checked on the next line
    // without waiting.
    QApplication::sendEvent(&desktop, &away);
    EXPECT_FALSE(desktop.isHovered());
    EXPECT_FALSE(desktop.deleteControl()->isVisible());
    // The row is its own window here, which is why the local and the window position are the same
    // point.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), desktop.mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(&desktop, &enter);
    EXPECT_TRUE(desktop.isHovered());
    EXPECT_TRUE(desktop.deleteControl()->isVisible());
    QTest::mouseClick(desktop.deleteControl(), Qt::LeftButton, {}, desktop.deleteControl()->rect().center());
    EXPECT_EQ(counts.remove, 1);
    // The item has a description, so a click that fell through to the row would have counted as an
    // expand.
    EXPECT_EQ(counts.expand, 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&desktop, &leave);
    EXPECT_FALSE(desktop.deleteControl()->isVisible());
    // The cast is unchecked and holds only while the desktop indicator is a LucideIcon. Desktop
    // swaps the icon's name, while the phone row below turns its chevron.
    EXPECT_EQ(static_cast<LucideIcon *>(desktop.expandIcon())->name(), QStringLiteral("chevron-down"));
    desktop.setInputs(taskRowInputs("paused", "说明", true, counts));
    EXPECT_EQ(static_cast<LucideIcon *>(desktop.expandIcon())->name(), QStringLiteral("chevron-up"));

    TaskRowCounts phoneCounts;
    mobile_todo::TaskItemWidget phone(taskRowInputs("paused", "说明", false, phoneCounts));
    phone.resize(360, 80);
    phone.show();
    EXPECT_TRUE(phone.deleteControl()->isVisible());
    EXPECT_DOUBLE_EQ(phone.chevronTurn(), 0);
    phone.setInputs(taskRowInputs("paused", "说明", true, phoneCounts));
    EXPECT_TRUE(phone.expanded());
    // expanded() changes at once, but the chevron gets to its half turn over time, so only the
    // turn is waited for.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return phone.chevronTurn() >= 0.5; }));
    EXPECT_NE(phone.findChild<QWidget *>(QStringLiteral("taskRowDivider")), nullptr);
}

TEST(TaskItemWidget, ARebuiltRowGivesItsNewControllerTheBuiltEditor) {
    TaskRowCounts counts;
    desktop_todo::TaskItemWidget row(taskRowInputs("in_progress", "# 说明\n\n第二段", true, counts));
    row.resize(380, 300);
    row.show();
    MarkdownViewerController *first = row.descriptionController();
    ASSERT_NE(first, nullptr);
    // The editor is not there right after construction; its address is taken only once the
    // controller reports ready.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return first->ready(); }));
    const auto *editor = first->editor();
    row.setInputs(taskRowInputs("paused", "# 说明\n\n第二段", true, counts));
    MarkdownViewerController *second = row.descriptionController();
    // From here first serves only as an address to compare with. It must not be dereferenced after
    // the row has replaced its controller.
    ASSERT_NE(second, first);
    // Checked without a wait on purpose: a controller that built its own editor would not be ready
    // yet, whereas one that took over the existing editor is.
    EXPECT_TRUE(second->ready());
    EXPECT_EQ(second->editor(), editor);
    auto *view = row.descriptionView()->findChild<MarkdownContentViewerView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->progressBox(), nullptr);
}
