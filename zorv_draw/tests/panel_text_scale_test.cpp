// The whiteboard's panels made after the kit's text scale was set, as after a start with a
// larger font size: a section's title and its action draw at the scale times their size at 1.
#include "testsupport/drawn_text_sizes.h"
#include "zorv_draw/ui/panel_section.h"
#include "zorv_ui/text_scale.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <map>

using namespace zorv;
using namespace zorv::draw;

namespace {

std::map<QString, double> panelSectionSizes(double scale) {
    ui::setTextScale(scale);
    PanelSection section(QStringLiteral("图层"), QStringLiteral("全部显示"), [] {});
    section.resize(section.sizeHint().expandedTo(QSize(280, 60)));
    section.show();
    QCoreApplication::processEvents();
    const auto sizes = zorv::test::drawnTextSizes(&section);
    return {{QStringLiteral("图层"), sizes.value(QStringLiteral("图层"), 0)},
            {QStringLiteral("全部显示"), sizes.value(QStringLiteral("全部显示"), 0)}};
}

TEST(PanelTextScaleTest, SectionMadeAfterTheScaleWasSetDrawsAtTheScale) {
    const auto plain = panelSectionSizes(1.0);
    const auto larger = panelSectionSizes(1.25);
    const auto again = panelSectionSizes(1.0);
    ui::setTextScale(1.0);
    for (const auto &[text, size] : plain) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_GT(size, 0) << "not drawn";
        EXPECT_NEAR(larger.at(text), size * 1.25, 1.0);
        EXPECT_EQ(again.at(text), size);
    }
}

} // namespace
