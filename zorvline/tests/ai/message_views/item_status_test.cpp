// The work statuses of to-dos and specs: configuration, next status, the picker
// as a real bottom sheet, the status icon and the badge.
#include "message_views_fixture.h"
#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/shared/status_animations.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "testsupport/test_support.h"

#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::mvText;

namespace {

// The done flag is separate from the value because a dismissed picker yields an empty optional,
// which is also what value holds before the picker has finished.
struct PickerOutcome {
    bool done = false;
    std::optional<QString> value;
};

// The status is taken by value so that the coroutine frame owns its copy across the suspension;
// callers pass temporaries. The outcome is only pointed to, so it has to outlive the coroutine.
// The value is written before the flag, so a test that waits for done reads the final result.
QCoro::Task<> pickStatusInto(QWidget *context, QString current, PickerOutcome *outcome) {
    outcome->value = co_await showStatusPicker(context, current, mvText("修改状态"));
    outcome->done = true;
}

// Finds a row by its status property, not by its label or position. The comparison is
// case-sensitive, and nullptr means that no row carries the status.
QWidget *pickerRow(QWidget *window, const char *status) {
    for (QWidget *row : window->findChildren<QWidget *>(QStringLiteral("statusPickerRow")))
        if (row->property("status").toString() == QLatin1String(status))
            return row;
    return nullptr;
}

} // namespace

// Strings outside the four known statuses get the whole not_started configuration, and their next
// status follows from it: "draft" shows as "未开始" and moves on to "in_progress". Matching is on the
// exact key, so neither "Completed" nor the visible label "已完成" counts as completed.
TEST(ItemStatusConfig, LabelsIconsUnknownValuesAndTheNextStatus) {
    EXPECT_EQ(ItemStatusConfig::statusList(),
              (QStringList{"not_started", "in_progress", "paused", "completed"}));
    struct Case {
        const char *status;
        const char *config;
        const char *label;
        const char *icon;
        const char *next;
    } cases[] = {
        {"not_started", "not_started", "未开始", "circle", "in_progress"},
        {"in_progress", "in_progress", "进行中", "refresh-cw", "paused"},
        {"paused", "paused", "暂停", "pause", "completed"},
        {"completed", "completed", "已完成", "circle-check", "not_started"},
        {"draft", "not_started", "未开始", "circle", "in_progress"},
        {"pending", "not_started", "未开始", "circle", "in_progress"},
        {"Completed", "not_started", "未开始", "circle", "in_progress"},
        {"", "not_started", "未开始", "circle", "in_progress"},
        {"已完成", "not_started", "未开始", "circle", "in_progress"},
    };
    for (const Case &c : cases) {
        const ItemStatusConfig &config = ItemStatusConfig::fromStatus(mvText(c.status));
        EXPECT_EQ(config.status, mvText(c.config)) << c.status;
        EXPECT_EQ(config.label, mvText(c.label)) << c.status;
        EXPECT_EQ(config.icon, mvText(c.icon)) << c.status;
        // Matching the table is not enough: a name the renderer does not know would pass the
        // comparison above.
        EXPECT_TRUE(LucideIconRenderer::exists(config.icon)) << c.icon;
        EXPECT_EQ(ItemStatusConfig::nextStatus(mvText(c.status)), mvText(c.next)) << c.status;
        // The expectation compares the raw input, so it is true for the "completed" row of the
        // table alone.
        EXPECT_EQ(ItemStatusConfig::isCompleted(mvText(c.status)), QByteArray(c.status) == "completed") << c.status;
    }
    QString status = QStringLiteral("not_started");
    QStringList clicks;
    // Each result is fed back in as the next input, so the four steps have to visit every status
    // and end at the starting one.
    for (int i = 0; i < 4; ++i)
        clicks.append(status = ItemStatusConfig::nextStatus(status));
    EXPECT_EQ(clicks, (QStringList{"in_progress", "paused", "completed", "not_started"}));
}

TEST(ItemStatusConfig, ColoursFollowTheSchemeInBothBrightnesses) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const ColorScheme s =
            AppColorSchemes::buildDesktopPresetColorScheme(brightness, DesktopThemePresets::defaultPreset());
        const ItemStatusConfig &progress = ItemStatusConfig::fromStatus(QStringLiteral("in_progress"));
        const ItemStatusConfig &done = ItemStatusConfig::fromStatus(QStringLiteral("completed"));
        const ItemStatusConfig &paused = ItemStatusConfig::fromStatus(QStringLiteral("paused"));
        const ItemStatusConfig &idle = ItemStatusConfig::fromStatus(QStringLiteral("not_started"));
        // Running and finished items share the primary colour in the foreground; their backgrounds
        // differ by opacity, 0.5 against 0.3.
        EXPECT_EQ(progress.foreground(s), done.foreground(s));
        EXPECT_EQ(progress.foreground(s), schemeColor(s.primary));
        // The tolerance allows for alpha stored in coarse steps: in eight bits 0.5 becomes
        // 128/255, about 0.502.
        EXPECT_NEAR(progress.background(s).alphaF(), 0.5, 0.01);
        EXPECT_NEAR(done.background(s).alphaF(), 0.3, 0.01);
        // rgb() reports the colour as opaque, so this compares the channels alone and leaves the
        // translucency to the alpha checks.
        EXPECT_EQ(progress.background(s).rgb(), schemeColor(s.primaryContainer).rgb());
        // The orange is a fixed value, not a scheme role, and has to be the same in light and
        // dark.
        EXPECT_EQ(paused.foreground(s), QColor::fromRgba(0xFFFF9800));
        EXPECT_NEAR(paused.background(s).alphaF(), 0.12, 0.01);
        EXPECT_EQ(idle.foreground(s).rgb(), schemeColor(s.onSurfaceVariant).rgb());
        EXPECT_NEAR(idle.foreground(s).alphaF(), 0.6, 0.01);
        EXPECT_EQ(idle.background(s).rgb(), schemeColor(s.surfaceContainerHighest).rgb());
    }
}

TEST(StatusPicker, MarksOnlyTheExactCurrentStatusAndReturnsThePickedOne) {
    QWidget window;
    window.resize(480, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char *current;
        const char *marked; // none: no row has the check
        const char *pick;   // none: dismissed with Escape
    } cases[] = {{"draft", nullptr, "completed"}, {"paused", "paused", nullptr}, {"in_progress", "in_progress", "paused"},
                 {"Paused", nullptr, "not_started"}};
    // All cases share one window, so each has to end with its sheet gone; otherwise the lookup in
    // the next case could find the old host.
    for (const Case &c : cases) {
        PickerOutcome outcome;
        auto task = pickStatusInto(&window, mvText(c.current), &outcome);
        BottomSheetHost *host = nullptr;
        ASSERT_TRUE(zorv::test::waitUntil([&] { return (host = window.findChild<BottomSheetHost *>()) != nullptr; }));
        const QList<QWidget *> rows = window.findChildren<QWidget *>(QStringLiteral("statusPickerRow"));
        // A wrong count stops the test here, before the rows are read one by one.
        ASSERT_EQ(rows.size(), 4);
        QStringList order, labels;
        for (QWidget *row : rows) {
            order.append(row->property("status").toString());
            labels.append(row->findChild<QLabel *>(QStringLiteral("statusPickerLabel"))->text());
        }
        EXPECT_EQ(order, ItemStatusConfig::statusList());
        EXPECT_EQ(labels, (QStringList{mvText("未开始"), mvText("进行中"), mvText("暂停"), mvText("已完成")}));
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("statusPickerTitle"))->text(), mvText("修改状态"));
        // The search spans the whole window, so a second check in another row would be noticed
        // too.
        const QList<QWidget *> checks = window.findChildren<QWidget *>(QStringLiteral("statusPickerCheck"));
        // The picker does not use the fallback of the configuration: "draft" and "Paused" leave
        // all rows unmarked instead of marking not_started.
        if (c.marked) {
            ASSERT_EQ(checks.size(), 1) << c.current;
            EXPECT_EQ(checks.front()->parentWidget(), pickerRow(&window, c.marked));
            const QLabel *label = pickerRow(&window, c.marked)->findChild<QLabel *>(QStringLiteral("statusPickerLabel"));
            EXPECT_EQ(label->font().weight(), QFont::DemiBold);
        } else {
            EXPECT_TRUE(checks.isEmpty()) << c.current;
        }
        // The sheet is as tall as its rows, at the bottom of the window, and covers the page
        // with its surface below its rounded top as well.
        EXPECT_EQ(host->panel()->geometry().bottom(), window.height() - 1);
        EXPECT_LT(host->panel()->height(), window.height() / 2);
        const QImage sheet = host->grab().toImage();
        const QColor surface = schemeColor(schemeOf(&window).surface);
        // One point is near the bottom left corner and one near the middle of the bottom edge,
        // where a gap under the sheet or wrongly rounded lower corners would show.
        for (const QPoint at : {QPoint(4, host->height() - 4), QPoint(host->width() / 2, host->height() - 6)}) {
            const QColor seen = sheet.pixelColor(at);
            // The three channel differences are added up, so a shift of 4 in each channel still
            // passes.
            EXPECT_LE(std::abs(seen.red() - surface.red()) + std::abs(seen.green() - surface.green()) +
                          std::abs(seen.blue() - surface.blue()),
                      12)
                << seen.name().toStdString() << " " << surface.name().toStdString();
        }
        if (c.pick) {
            QWidget *row = pickerRow(&window, c.pick);
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        } else {
            QTest::keyClick(host, Qt::Key_Escape);
        }
        ASSERT_TRUE(zorv::test::waitUntil([&] { return outcome.done; }));
        // Escape has to give an empty result and not the current status: the "paused" case expects
        // nullopt, not "paused".
        EXPECT_EQ(outcome.value, c.pick ? std::optional(mvText(c.pick)) : std::nullopt) << c.current;
        // The finished coroutine does not prove that the host has been removed, so its removal is
        // awaited separately.
        ASSERT_TRUE(zorv::test::waitUntil([&] { return window.findChild<BottomSheetHost *>() == nullptr; }));
    }
}

TEST(StatusPicker, ATapOnTheScrimDismisses) {
    QWidget window;
    window.resize(400, 600);
    window.show();
    PickerOutcome outcome;
    auto task = pickStatusInto(&window, QStringLiteral("paused"), &outcome);
    BottomSheetHost *host = nullptr;
    ASSERT_TRUE(zorv::test::waitUntil([&] { return (host = window.findChild<BottomSheetHost *>()) != nullptr; }));
    // The point is 20 pixels below the top of a window 600 high, far above the sheet at the
    // bottom, and the click goes to the host itself, not to its panel.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(200, 20));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return outcome.done; }));
    // An empty value is also the initial state, so this says something only because done was
    // awaited first.
    EXPECT_EQ(outcome.value, std::nullopt);
}

// Unknown statuses, "In_progress" with a capital included, get the still circle.
TEST(StatusIcon, SpinsOnlyInProgressAndTapsRunTheAction) {
    const ColorScheme s = AppColorSchemes::buildDesktopPresetColorScheme(Brightness::light,
                                                                          DesktopThemePresets::defaultPreset());
    struct Case {
        const char *status;
        bool spins;
        const char *icon;
    } cases[] = {{"in_progress", true, "refresh-cw"}, {"paused", false, "pause"}, {"completed", false, "circle-check"},
                 {"draft", false, "circle"},        {"In_progress", false, "circle"}};
    for (const Case &c : cases) {
        int taps = 0;
        std::unique_ptr<QWidget> icon(buildStatusIcon(s, mvText(c.status), 18, [&] { ++taps; }));
        icon->show();
        auto *spinning = icon->findChild<SpinningIcon *>();
        auto *still = icon->findChild<LucideIcon *>();
        EXPECT_EQ(spinning != nullptr, c.spins) << c.status;
        // Together with the line above, this requires exactly one of the two icon kinds, and the
        // following lines read from whichever exists.
        EXPECT_EQ(still != nullptr, !c.spins) << c.status;
        EXPECT_EQ(spinning ? spinning->name() : still->name(), mvText(c.icon));
        const QColor colour = spinning ? spinning->color() : *still->color();
        EXPECT_EQ(colour, ItemStatusConfig::fromStatus(mvText(c.status)).foreground(s));
        if (spinning) {
            EXPECT_TRUE(spinning->animation()->isRunning());
        }
        EXPECT_EQ(icon->size(), QSize(18, 18));
        // The click is sent to the outer widget at the middle of its 18 by 18 area; press and
        // release together must run the action once.
        QTest::mouseClick(icon.get(), Qt::LeftButton, {}, QPoint(9, 9));
        EXPECT_EQ(taps, 1) << c.status;
    }
    // Without an action a tap does nothing and the pointer stays the arrow.
    std::unique_ptr<QWidget> plain(buildStatusIcon(s, QStringLiteral("paused"), 18));
    EXPECT_NE(plain->cursor().shape(), Qt::PointingHandCursor);
    // There is no counter to compare here; the click just has to go through without a callback.
    QTest::mouseClick(plain.get(), Qt::LeftButton, {}, QPoint(9, 9));
}

TEST(StatusBadge, ShowsTheLabelOnItsColours) {
    const ColorScheme s =
        AppColorSchemes::buildDesktopPresetColorScheme(Brightness::dark, DesktopThemePresets::defaultPreset());
    // "unknown" covers the fallback, so its badge carries the label and colours of not_started.
    for (const char *status : {"paused", "completed", "unknown"}) {
        std::unique_ptr<QWidget> badge(buildStatusBadge(s, mvText(status)));
        // The badge is itself the label, not a container around one, so its text and font are read
        // directly.
        auto *label = qobject_cast<QLabel *>(badge.get());
        ASSERT_NE(label, nullptr);
        const ItemStatusConfig &config = ItemStatusConfig::fromStatus(mvText(status));
        EXPECT_EQ(label->text(), config.label);
        EXPECT_EQ(label->font().pixelSize(), 10);
        EXPECT_EQ(label->font().weight(), QFont::Medium);
        badge->show();
        const QImage image = badge->grab().toImage();
        // The middle of the left padding shows the background colour over the window colour.
        const QColor fill = image.pixelColor(3, image.height() / 2);
        const QColor bg = config.background(s);
        const QColor under = badge->palette().color(QPalette::Window);
        // Ordinary source-over blending on channels from 0 to 1, scaled to 255. With the paused
        // orange, red is 1.0 at alpha 0.12; over a window red of 0.1 that gives 255 * (0.12 +
        // 0.088), about 53. The tolerance of 3 below absorbs rounding.
        const auto over = [&](double top, double bottom) { return 255 * (top * bg.alphaF() + bottom * (1 - bg.alphaF())); };
        EXPECT_NEAR(fill.red(), over(bg.redF(), under.redF()), 3) << status;
        EXPECT_NEAR(fill.green(), over(bg.greenF(), under.greenF()), 3) << status;
        EXPECT_NEAR(fill.blue(), over(bg.blueF(), under.blueF()), 3) << status;
        // The badge must be at least 12 pixels wider than its text, which keeps the label uncut
        // and leaves room for the padding sampled above.
        EXPECT_GE(image.width(), QFontMetrics(label->font()).horizontalAdvance(label->text()) + 12);
    }
}
