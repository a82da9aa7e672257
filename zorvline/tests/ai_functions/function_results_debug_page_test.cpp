// The function results debug page's fixture: its failed bash call carries a command longer
// than the card shows whole, so the card offers its full-command dialog.
#include "testsupport/test_support.h"
#include "debug/ai/function_results_debug_page.h"

#include <QToolButton>
#include <gtest/gtest.h>

TEST(FunctionResultsDebugPageFixture, TheBashCommandIsLongEnoughForTheFullCommandLink) {
    zorv::FunctionResultsDebugPage page(QStringLiteral("light"), QStringLiteral("files"));
    page.resize(1200, 900);
    page.show();
    QToolButton *more = nullptr;
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        more = page.findChild<QToolButton *>(QStringLiteral("showFullCommand"));
        return more != nullptr;
    }));
    EXPECT_TRUE(more->isVisibleTo(&page));
}
