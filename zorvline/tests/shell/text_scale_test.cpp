// The font-size setting reaches the texts the screens size themselves: at 20 the task list's
// chips and tabs, the drawer, a phone note card's preview, the note history's pill, a text field's label
// and the kit's heat map draw their texts 20/16 as large, at once, and a capture changes; a
// widget given a font of its own follows every change without drifting, and a glyph fitted
// into a fixed box keeps its size.
#include "../desktop_kit/kit_test_window.h"
#include "core/config/config_service.h"
#include "testsupport/drawn_text_sizes.h"
#include "testsupport/test_support.h"
#include "kit/theme/text_scale.h"
#include "kit/theme/theme_service.h"
#include "features/note/desktop/history/desktop_note_history_widgets.h"
#include "features/task/desktop/task_list_widgets.h"
#include "features/note/mobile/widgets/mobile_note_card_previews.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/zorv_drawer.h"
#include "zorv_ui/change_notifier.h"
#include "zorv_ui/heat_map.h"
#include "zorv_draw/ui/panel_section.h"
#include "zorv_editor/widgets/popup/auto_suggest_box.h"
#include "zorv_richtext/widgets/find_replace_panel.h"

#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace zorv;
using namespace zorv::kit_test;

namespace {

using zorv::test::drawnTextSizes;

class TextScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(dir.path()));
        themeService().fontSize = 16;
        setTextScale(1.0);
        // The root view's part (the test window has none): the text scale follows the theme
        // service's font size.
        follow = themeService().addListener([] { setTextScale(themeService().fontSize / 16.0); });
    }
    void TearDown() override {
        themeService().removeListener(follow);
        themeService().fontSize = 16;
        setTextScale(1.0);
        configService().resetForTests();
    }
    QTemporaryDir dir;
    KitWindow win{QSize(900, 700)};
    ui::ChangeNotifier::ListenerId follow{};
};

struct ScaledPlace {
    const char *name;
    std::function<QWidget *(QWidget *parent)> make;
};

TEST_F(TextScaleTest, TheScreensTextsGrowByTheFontSizeAtOnce) {
    const ScaledPlace places[] = {
        {"task list chip",
         [](QWidget *parent) {
             TaskChip::Settings s;
             s.text = QStringLiteral("进行中 Doing");
             s.colours = [](const DesktopTheme &t) {
                 return TaskChip::Colours{DesktopLayoutTokens::neutralSurfaceSoftColor(t), QColor(),
                                          DesktopLayoutTokens::neutralTextColor(t)};
             };
             return new TaskChip(s, parent);
         }},
        {"task list tabs",
         [](QWidget *parent) {
             TaskTabBar::Settings s;
             s.labels = {QStringLiteral("全部"), QStringLiteral("进行中")};
             return new TaskTabBar(s, parent);
         }},
        {"note history pill",
         [](QWidget *parent) {
             return new notehistory::HistoryPill(QStringLiteral("自动保存"), [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); },
                                    120, parent);
         }},
        {"text field label",
         [](QWidget *parent) {
             DesktopFieldDecorationOptions o;
             o.labelText = QStringLiteral("名称 Name");
             return new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o), parent);
         }},
        {"drawer", [](QWidget *parent) { return new ZorvDrawerView(new ZorvDrawerController(parent), parent); }},
        {"phone note card preview",
         [](QWidget *parent) {
             return new MobileCompactMarkdownPreview(QStringLiteral("# 周报 Weekly\n\n本周完成了三件事 and `code`"), parent);
         }},
        {"kit heat map",
         [](QWidget *parent) {
             ui::HeatMapSettings s;
             return new ui::HeatMap(s, parent);
         }},
    };
    for (const ScaledPlace &place : places) {
        SCOPED_TRACE(place.name);
        themeService().fontSize = 16;
        setTextScale(1.0);
        std::unique_ptr<QWidget> w(place.make(&win.window));
        w->resize(w->sizeHint().expandedTo(QSize(360, 640)));
        w->show();
        win.settle();
        const QMultiMap<QString, double> at16 = drawnTextSizes(w.get());
        ASSERT_FALSE(at16.isEmpty());
        const QImage shot16 = w->grab().toImage();

        themeService().setFontSize(20);
        win.settle();
        EXPECT_DOUBLE_EQ(textScale(), 1.25);
        const QMultiMap<QString, double> at20 = drawnTextSizes(w.get());
        for (auto it = at16.cbegin(); it != at16.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            ASSERT_TRUE(at20.contains(it.key()));
            const QList<double> before = at16.values(it.key()), after = at20.values(it.key());
            ASSERT_EQ(before.size(), after.size());
            for (qsizetype i = 0; i < before.size(); ++i)
                EXPECT_NEAR(after[i], before[i] * 1.25, 1.0);
        }
        EXPECT_NE(w->grab().toImage(), shot16);
    }
}

// A widget's own font follows each change from the size it was made at, so that 16 → 20 → 19
// → 21 → 16 ends where it began; one that inherits its size follows its parent, one sized by
// its text is sized again, a point size is left to the application font, and a glyph fitted
// into a box keeps its size.
TEST_F(TextScaleTest, OwnFontsFollowEveryChangeWithoutDrifting) {
    QWidget host(&win.window);
    auto own = [&](int pixels) {
        auto *l = new QLabel(QStringLiteral("文字 Text"), &host);
        QFont f = l->font();
        f.setPixelSize(pixels);
        l->setFont(f);
        return l;
    };
    QLabel *body = own(13), *small = own(11);
    auto *inherits = new QLabel(QStringLiteral("继承"), body);
    QFont bold = inherits->font();
    bold.setBold(true);
    inherits->setFont(bold);
    QLabel *badge = own(11);
    keepTextSize(badge);
    // A chip as wide as its text in its own font.
    QLabel *chip = own(12);
    fitToFont(chip, [chip] { chip->setFixedWidth(chip->fontMetrics().horizontalAdvance(chip->text()) + 14); });
    const int chipWidth16 = chip->width();
    auto *points = new QLabel(QStringLiteral("点"), &host);
    QFont pointFont = points->font();
    pointFont.setPointSize(10);
    points->setFont(pointFont);
    host.show();
    win.settle();

    for (const double size : {20.0, 19.0, 21.0, 16.0, 20.0}) {
        SCOPED_TRACE(size);
        themeService().setFontSize(size);
        const double scale = size / 16;
        EXPECT_EQ(body->font().pixelSize(), std::lround(13 * scale));
        EXPECT_EQ(small->font().pixelSize(), std::lround(11 * scale));
        EXPECT_EQ(inherits->font().pixelSize(), body->font().pixelSize());
        EXPECT_TRUE(inherits->font().bold());
        EXPECT_EQ(badge->font().pixelSize(), 11);
        EXPECT_EQ(points->font().pointSize(), 10);
        EXPECT_EQ(chip->width(), chip->fontMetrics().horizontalAdvance(chip->text()) + 14);
        if (size == 20) {
            EXPECT_NEAR(chip->width() - 14, (chipWidth16 - 14) * 1.25, 3);
        }
    }
    // A size the widget sets itself afterwards is the one it keeps following.
    QFont f = body->font();
    f.setPixelSize(30); // 24 at a scale of 1
    body->setFont(f);
    themeService().setFontSize(16);
    EXPECT_EQ(body->font().pixelSize(), 24);
}

// The editors' own chrome made after a start at 20 (the scale set before they are made) starts
// at 20/16 of its size at 16, and changes at once from there without being scaled twice:
// 20 → 16 → 20 → 16 gives the sizes of chrome made at each.
TEST_F(TextScaleTest, EditorChromeMadeAtALargerSizeStartsThereAndFollowsChanges) {
    const ScaledPlace places[] = {
        {"search bar",
         [](QWidget *parent) {
             auto *panel = new richtext::ZorvFindReplacePanel(nullptr, false, [] {}, richtext::EditorTheme::light(), parent);
             panel->counter()->setText(QStringLiteral("3/4"));
             return panel;
         }},
        {"suggestion box",
         [](QWidget *parent) {
             editor::AutoSuggestBox::Settings s;
             s.items = {QStringLiteral("Python")};
             s.value = QStringLiteral("Python");
             return new editor::AutoSuggestBox(s, parent);
         }},
        {"whiteboard panel section",
         [](QWidget *parent) { return new draw::PanelSection(QStringLiteral("图层"), QStringLiteral("全部显示"), [] {}, parent); }},
    };
    for (const ScaledPlace &place : places) {
        SCOPED_TRACE(place.name);
        auto madeAt = [&](double size) {
            themeService().setFontSize(size);
            win.settle();
            auto w = std::unique_ptr<QWidget>(place.make(&win.window));
            w->resize(w->sizeHint().expandedTo(QSize(360, 120)));
            w->show();
            win.settle();
            return w;
        };
        const QMultiMap<QString, double> at16 = drawnTextSizes(madeAt(16).get());
        ASSERT_FALSE(at16.isEmpty());
        std::unique_ptr<QWidget> large = madeAt(20);
        const QMultiMap<QString, double> at20 = drawnTextSizes(large.get());
        ASSERT_EQ(at20.keys(), at16.keys());
        for (auto it = at16.cbegin(); it != at16.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_NEAR(at20.value(it.key()), it.value() * 1.25, 1.0);
        }
        for (const double size : {16.0, 20.0, 16.0}) {
            SCOPED_TRACE(size);
            themeService().setFontSize(size);
            win.settle();
            EXPECT_EQ(drawnTextSizes(large.get()), size == 16 ? at16 : at20);
        }
    }
}

TEST(TextScaleCss, StyleSheetSizesFollowTheScale) {
    const std::shared_ptr<void> restore(nullptr, [](void *) { setTextScale(1.0); });
    setTextScale(1.25);
    const struct {
        const char *css;
        const char *scaled;
    } cases[] = {
        {"color: red; font-size: 13px;", "color: red; font-size: 16px;"},
        {"QLabel { font-size:10px; padding: 2px 6px; } QLabel:hover { font-size: 12px }",
         "QLabel { font-size: 13px; padding: 2px 6px; } QLabel:hover { font-size: 15px }"},
        {"font-size: 14.5px; border-radius: 8px;", "font-size: 18px; border-radius: 8px;"},
        {"font-weight: 600; padding: 4px;", "font-weight: 600; padding: 4px;"},
        {"font-size: 12pt;", "font-size: 12pt;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scaledTextCss(QString::fromUtf8(c.css)).toStdString(), c.scaled) << c.css;
}

} // namespace
