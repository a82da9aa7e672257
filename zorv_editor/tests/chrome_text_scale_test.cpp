// The editors' own chrome (the search bar, the phone selection toolbar, the block editor's
// suggestion box and dialog card) made after the kit's text scale was set, as after a start
// with a larger font size: each draws its text at the scale times its size at 1. The empty
// editor's hint follows the base size the host hands the editor, as its text does.
#include "edit_widget_fixtures.h"
#include "testsupport/drawn_text_sizes.h"
#include "zorv_editor/widgets/mobile_dialog.h"
#include "zorv_editor/widgets/popup/auto_suggest_box.h"
#include "zorv_richtext/widgets/editor_context_menu.h"
#include "zorv_richtext/widgets/editor_theme.h"
#include "zorv_richtext/widgets/find_replace_panel.h"
#include "zorv_ui/text_scale.h"

#include <QApplication>
#include <QLabel>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace zorv;
using namespace zorv::editor;
using namespace zorv::richtext;

namespace {

struct ChromeTextPlace {
    const char *name;
    QString text;
    std::function<std::unique_ptr<QWidget>()> make;
};

std::vector<ChromeTextPlace> chromeTextPlaces() {
    return {
        {"search bar counter", QStringLiteral("3/4"),
         [] {
             auto panel = std::make_unique<ZorvFindReplacePanel>(nullptr, false, [] {}, EditorTheme::light());
             panel->counter()->setText(QStringLiteral("3/4"));
             return std::unique_ptr<QWidget>(std::move(panel));
         }},
        {"phone selection toolbar button", QStringLiteral("全选"),
         [] {
             ZorvMobileSelectionToolbar::Options options;
             options.canEdit = true;
             return std::unique_ptr<QWidget>(std::make_unique<ZorvMobileSelectionToolbar>(options));
         }},
        {"suggestion box field", QStringLiteral("Python"),
         [] {
             AutoSuggestBox::Settings settings;
             settings.items = {QStringLiteral("Python"), QStringLiteral("C++")};
             settings.value = QStringLiteral("Python");
             return std::unique_ptr<QWidget>(std::make_unique<AutoSuggestBox>(settings));
         }},
        {"dialog card title", QStringLiteral("编辑链接"),
         [] {
             return std::unique_ptr<QWidget>(std::make_unique<EditDialogCard>(
                 QStringLiteral("编辑链接"), new QWidget, std::vector<EditDialogCard::Action>{{QStringLiteral("确定"), {}}},
                 [](QVariant) {}));
         }},
    };
}

double chromeDrawnSize(const ChromeTextPlace &place, double scale) {
    ui::setTextScale(scale);
    std::unique_ptr<QWidget> w = place.make();
    w->resize(w->sizeHint().expandedTo(QSize(360, 60)));
    w->show();
    QCoreApplication::processEvents();
    return zorv::test::drawnTextSize(w.get(), place.text);
}

class ChromeTextScaleTest : public ::testing::Test {
protected:
    void TearDown() override { ui::setTextScale(1.0); }
};

TEST_F(ChromeTextScaleTest, ChromeMadeAfterTheScaleWasSetDrawsAtTheScale) {
    for (const ChromeTextPlace &place : chromeTextPlaces()) {
        SCOPED_TRACE(place.name);
        const double plain = chromeDrawnSize(place, 1.0);
        ASSERT_GT(plain, 0) << "no text drawn";
        const double larger = chromeDrawnSize(place, 1.25);
        EXPECT_NEAR(larger, plain * 1.25, 1.0);
        // Back at 1, a new one is as the first.
        EXPECT_EQ(chromeDrawnSize(place, 1.0), plain);
    }
}

TEST(EditorHintTextScale, TheEmptyEditorsHintGrowsWithTheHostsBaseSize) {
    auto hintSize = [](double baseSize) {
        EditTheme theme = EditTheme::light();
        theme.fontSize = baseSize;
        editortest::WidgetFixture f("[]", {}, QSize(600, 400), QMarginsF(20, 20, 20, 20), theme);
        return zorv::test::drawnTextSize(f.window.get(), QStringLiteral("请输入内容"));
    };
    const double stock = hintSize(16);
    EXPECT_EQ(stock, 14);
    EXPECT_NEAR(hintSize(20), stock * 1.25, 1.0);
}

} // namespace
