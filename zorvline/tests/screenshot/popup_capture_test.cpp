// Captures of the UI kit's popups through the screenshot service: a three-level drop menu near the
// right edge of its window and a hover menu that opens above its trigger.
#include "testsupport/test_support.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_ui/hover_drop_down_menu.h"
#include "zorv_ui/toggle_item.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

const QColor kCaptureBackground(0xD0, 0xD0, 0xD0);

// Where the captured popups were, in the component's coordinates, just before the capture.
struct CapturedPopups {
    QList<QRect> levelCards;
    QRectF hoverMenu;
    bool hoverOpensBelow = true;
};
CapturedPopups g_captured;

// A stand-in for a window: grey, with its own popup layer, so that the capture holds the popups.
// The popups are opened step by step on the first turns after it is shown, each step on a zero
// timer (due before the capture's own wait ends, however late the turns come), and their places
// are read when the capture paints the stage.
class PopupStage : public QWidget {
public:
    explicit PopupStage(std::function<void(PopupStage *)> onShown, std::function<void(PopupStage *)> onPaint)
        : _onShown(std::move(onShown)), _onPaint(std::move(onPaint)) {
        new ui::PopupOverlay(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), kCaptureBackground);
        if (_onPaint)
            _onPaint(this);
    }
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        if (_shown)
            return;
        _shown = true;
        QTimer::singleShot(0, this, [this] { _onShown(this); });
    }

private:
    std::function<void(PopupStage *)> _onShown;
    std::function<void(PopupStage *)> _onPaint;
    bool _shown = false;
};

ui::DropMenu captureItem(const QString &text, std::optional<QList<ui::DropMenu>> children = std::nullopt) {
    ui::DropMenu m = ui::DropMenu::text(text);
    m.children = std::move(children);
    return m;
}

ui::DropMenuWidget *stageMenu(PopupStage *stage) {
    auto *overlay = ui::PopupOverlay::find(stage);
    return !overlay || overlay->popups().isEmpty()
               ? nullptr
               : qobject_cast<ui::DropMenuWidget *>(overlay->popups().first()->child());
}

// Opens the cascade as a pointer would: "分享", then "导出为". A level comes a turn after it is
// asked for, and a zero timer may run before that turn, so each step waits for the level before.
void openCascade(PopupStage *stage, int asked, int triesLeft) {
    ui::DropMenuWidget *m = stageMenu(stage);
    if (m && m->levelCount() == 1 && asked < 1) {
        m->showChildrenMenu(0, 1, m->rows(0).at(1));
        asked = 1;
    } else if (m && m->levelCount() == 2 && asked < 2) {
        m->showChildrenMenu(1, 1, m->rows(1).at(1));
        asked = 2;
    }
    if ((!m || m->levelCount() < 3) && triesLeft > 0)
        QTimer::singleShot(1, stage, [stage, asked, triesLeft] { openCascade(stage, asked, triesLeft - 1); });
}

QWidget *dropMenuStage(QWidget *) {
    return new PopupStage([](PopupStage *stage) {
        auto *button = new QPushButton(QStringLiteral("更多"), stage);
        button->setGeometry(stage->width() - 140, 40, 140, 32); // flush with the right edge
        button->show();
        const QList<ui::DropMenu> third = {captureItem(QStringLiteral("Markdown")), captureItem(QStringLiteral("HTML")),
                                           captureItem(QStringLiteral("纯文本"))};
        const QList<ui::DropMenu> second = {captureItem(QStringLiteral("复制链接")),
                                            captureItem(QStringLiteral("导出为"), third),
                                            captureItem(QStringLiteral("发送到手机"))};
        const QList<ui::DropMenu> first = {captureItem(QStringLiteral("重命名")),
                                           captureItem(QStringLiteral("分享"), second),
                                           captureItem(QStringLiteral("移到回收站"))};
        fireAndForget(ui::showDropMenu(button, first, std::nullopt, 40, 180));
        openCascade(stage, 0, 200);
    },
    [](PopupStage *stage) {
        g_captured.levelCards.clear();
        if (ui::DropMenuWidget *m = stageMenu(stage))
            for (int level = 0; level < m->levelCount(); ++level)
                g_captured.levelCards.append(
                    QRect(m->levelCard(level)->mapTo(stage, QPoint(0, 0)), m->levelCard(level)->size()));
    });
}

QWidget *hoverMenuStage(QWidget *) {
    return new PopupStage([](PopupStage *stage) {
        ui::HoverDropDownMenu::Settings s;
        s.openOnHover = true;
        s.menuOffset = QPointF(-12, 0);
        s.alignment = ui::MenuAlignment::right;
        s.arrowFromRight = 24;
        s.triggerBuilder = [](QWidget *context, ui::CustomMenuController *) {
            auto *label = new QLabel(QStringLiteral("⋯"), context);
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(QStringLiteral("background: #2196F3; color: white; border-radius: 4px;"));
            return label;
        };
        s.items = {ui::MenuItemButton::Settings{QIcon(), QIcon(), QStringLiteral("添加子节点"), [] {}, {}},
                   ui::MenuItemButton::Settings{QIcon(), QIcon(), QStringLiteral("添加同级节点"), [] {}, {}},
                   ui::MenuItemButton::Settings{QIcon(), QIcon(), QStringLiteral("删除节点"), [] {}, {}}};
        auto *menu = new ui::HoverDropDownMenu(std::move(s), stage);
        menu->setGeometry(stage->width() - 100, stage->height() - 60, 40, 40);
        menu->show();
        menu->controller()->open();
    },
    [](PopupStage *stage) {
        auto *menu = stage->findChild<ui::HoverDropDownMenu *>();
        if (ui::SubmenuView *layer = menu ? menu->anchor()->menuLayer() : nullptr) {
            g_captured.hoverMenu = layer->menuRect().translated(layer->mapTo(stage, QPoint(0, 0)));
            g_captured.hoverOpensBelow = layer->opensBelow();
        }
    });
}

class PopupCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenshotRegistry::resetForTests();
        window.resize(1200, 800);
        window.show();
        ScreenshotService::navigatorKey = [this] { return &window; };
        ScreenshotRegistry::registerComponent(QStringLiteral("ui_kit_drop_menu"),
                                              {QStringLiteral("三级下拉菜单"), 800, 500, dropMenuStage});
        ScreenshotRegistry::registerComponent(QStringLiteral("ui_kit_hover_menu"),
                                              {QStringLiteral("悬停菜单"), 400, 300, hoverMenuStage});
        if (qEnvironmentVariableIsSet("ZORV_KEEP_CAPTURES"))
            out.setAutoRemove(false);
    }
    void TearDown() override {
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        test::pump(10ms);
    }
    // The popups as they open by themselves: the system pointer, wherever an earlier test left
    // it, would hover the row that opens under it (its enter comes with the stage's window).
    QImage capture(const QString &name) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QPoint away = screen->geometry().bottomRight();
            QCursor::setPos(away);
            if (!test::waitUntil([&] { return QCursor::pos() == away; }, 5s))
                ADD_FAILURE() << "the system pointer did not move away";
        }
        const auto png = test::run(ScreenshotService::captureComponent(name, std::nullopt, std::nullopt, 1.0));
        if (!png)
            return {};
        QFile file(out.filePath(name + QStringLiteral(".png")));
        if (file.open(QIODevice::WriteOnly))
            file.write(*png);
        std::printf("capture: %s\n", qPrintable(file.fileName()));
        return QImage::fromData(*png, "PNG");
    }
    static QColor at(const QImage &image, QPoint p) { return QColor(image.pixel(p)); }

    QWidget window;
    QTemporaryDir out;
};

} // namespace

TEST_F(PopupCaptureTest, ThreeLevelDropMenuNearTheRightEdgeOpensItsChildLevelsToTheLeft) {
    const QImage image = capture(QStringLiteral("ui_kit_drop_menu"));
    ASSERT_EQ(image.size(), QSize(800, 500));
    ASSERT_EQ(g_captured.levelCards.size(), 3);
    const QRect level0 = g_captured.levelCards[0], level1 = g_captured.levelCards[1], level2 = g_captured.levelCards[2];
    // Level 0 right-aligned with its button at the window's edge; each deeper level to the left of its parent.
    EXPECT_EQ(level0.right() + 1, 800);
    EXPECT_LT(level1.right(), level0.left() + 12);
    EXPECT_LT(level2.right(), level1.left() + 12);
    for (const QRect &card : {level0, level1, level2}) {
        // The card's surface (in the spacing above its first row), then the page below it.
        EXPECT_EQ(at(image, QPoint(card.left() + 10, card.top() + 6)).lightness(), 255) << card.x();
        EXPECT_EQ(at(image, QPoint(card.left() + 10, card.bottom() + 20)), kCaptureBackground) << card.x();
    }
    // The rows that opened the deeper levels are highlighted in the primary colour.
    const QPoint parentRow(level0.left() + 40, level1.top() + 20);
    EXPECT_NE(at(image, parentRow).lightness(), 255);
    EXPECT_GT(at(image, parentRow).blue(), at(image, parentRow).red());
}

TEST_F(PopupCaptureTest, HoverMenuAboveItsTriggerPointsItsArrowDown) {
    const QImage image = capture(QStringLiteral("ui_kit_hover_menu"));
    ASSERT_EQ(image.size(), QSize(400, 300));
    EXPECT_FALSE(g_captured.hoverOpensBelow);
    const QRect menu = g_captured.hoverMenu.toRect();
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_EQ(menu.bottom() + 1, 300 - 60); // on the trigger's top
    const int tipX = menu.right() + 1 - 24;
    // The arrow hangs below the body at its tip; beside it the page shows.
    EXPECT_EQ(at(image, QPoint(tipX, menu.bottom() - 3)).lightness(), 255);
    EXPECT_EQ(at(image, QPoint(menu.left() + 30, menu.bottom() - 3)), kCaptureBackground);
    // The body reaches the top: no arrow there.
    EXPECT_EQ(at(image, QPoint(menu.left() + 30, menu.top() + 3)).lightness(), 255);
}

// The system pointer where an earlier test left it, over the place the menu opens: the capture
// shows the menu as it opens by itself, no row under the pointer's hover.
TEST_F(PopupCaptureTest, AHoverMenuOpenedUnderThePointerIsCapturedWithoutItsHover) {
    ASSERT_EQ(capture(QStringLiteral("ui_kit_hover_menu")).size(), QSize(400, 300));
    const QRect menu = g_captured.hoverMenu.toRect();
    ASSERT_FALSE(menu.isEmpty());
    const QPoint firstRow(menu.left() + 30, menu.top() + 3);
    QCursor::setPos(window.mapToGlobal(firstRow));
    ASSERT_TRUE(test::waitUntil([&] { return QCursor::pos() == window.mapToGlobal(firstRow); }, 5s));
    const QImage image = capture(QStringLiteral("ui_kit_hover_menu"));
    ASSERT_EQ(image.size(), QSize(400, 300));
    EXPECT_EQ(at(image, firstRow).lightness(), 255);
}
