/*
 * Puts the phone's theme page and its sheets on screen, through the route or as screenshot
 * components of a fixed size. Wherever a theme page is built here, the page becomes the owner of
 * its controller. The sheet components build a card and hand it to mobileSheetScene, which stands
 * it at the bottom of a dimmed background without any popup. Registration passes builders on, so
 * it makes no widget itself.
 */
#include "features/settings/mobile/theme/mobile_theme_routes.h"

#include "core/route/routes.h"
#include "features/settings/mobile/theme/mobile_theme_page.h"
#include "features/settings/mobile/theme/mobile_theme_sheet.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/container/background_container.h"
#include "core/screenshot/screenshot_registry.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace zorv {

namespace {

// The page under a sheet: the app background, dimmed by the barrier.
class MobileSheetSceneView : public QWidget {
public:
    // The card must not be null, and the scene takes it over as its child. Stacking follows
    // creation order: background, then barrier, then the card raised above both.
    MobileSheetSceneView(QWidget *card, double share, QWidget *parent) : QWidget(parent), _card(card), _share(share) {
        setObjectName(QStringLiteral("MobileSheetScene"));
        BackgroundContainer::Settings background;
        _background = new BackgroundContainer(background, this);
        _barrier = new QWidget(this);
        _barrier->setAutoFillBackground(true);
        QPalette pal = _barrier->palette();
        // Alpha 87 of 255 is about 34 % black. A plain QWidget paints this palette colour because
        // auto fill is on.
        pal.setColor(QPalette::Window, QColor(0, 0, 0, 87));
        _barrier->setPalette(pal);
        card->setParent(this);
        card->raise();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        _background->setGeometry(rect());
        _barrier->setGeometry(rect());
        // As the sheet host sizes it: a card whose height follows its width by that width.
        const int natural = _card->hasHeightForWidth() ? _card->heightForWidth(width()) : _card->sizeHint().height();
        // The card never takes more than its share of the height: in a scene 844 high with a share
        // of 0.7 the cap is int(590.8) = 590, so a card of 700 gets 590 and one of 300 keeps 300.
        const int h = std::min(natural, int(height() * _share));
        _card->setGeometry(0, height() - h, width(), h);
    }

private:
    QWidget *_card;
    double _share;
    QWidget *_background;
    QWidget *_barrier;
};

QWidget *mobileThemeSheetScene(QWidget *context, bool custom) {
    auto *sheet = new MobileThemeSheet({}, context);
    if (custom) {
        // Shown as stored would show it, without storing anything.
        sheet->themeScheme = QStringLiteral("custom");
        // The constructor has already built the list from the stored scheme, so the changed field
        // shows up after another build.
        sheet->rebuild();
        QScrollArea *scroll = sheet->scrollArea();
        QWidget *panel = sheet->customPanel();
        // Positions are right once the layout has run, hence the wait for the event loop. The
        // panel ends up 160 px below the top of the view: at y = 700 the bar goes to 540, and at y
        // = 100 it stays at 0.
        QTimer::singleShot(0, scroll, [scroll, panel] {
            if (panel)
                scroll->verticalScrollBar()->setValue(std::max(0, panel->mapTo(scroll->widget(), QPoint()).y() - 160));
        });
    }
    return mobileSheetScene(sheet, MobileThemeSheet::heightShare);
}

} // namespace

QWidget *mobileSheetScene(QWidget *card, double heightShare, QWidget *parent) {
    return new MobileSheetSceneView(card, heightShare, parent);
}

void installMobileThemeRoutes() {
    // The page needs the controller in its constructor, so the controller is made first and
    // parented afterwards. Deleting the page then deletes the controller too.
    Routes::setBuilder(QStringLiteral("/mobile/theme"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileThemeController;
        auto *page = new MobileThemePage(controller);
        controller->setParent(page);
        return page;
    });
}

void registerMobileThemeComponents() {
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_theme_page"),
                                          {QStringLiteral("手机主题设置页"), 390, 844, [](QWidget *) -> QWidget * {
                                               auto *controller = new MobileThemeController;
                                               auto *page = new MobileThemePage(controller);
                                               controller->setParent(page);
                                               return page;
                                           }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_theme_sheet"),
                                          {QStringLiteral("配色主题"), 390, 844,
                                           [](QWidget *context) { return mobileThemeSheetScene(context, false); }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_theme_custom_palette"),
                                          {QStringLiteral("配色主题：自定义星盘"), 390, 844,
                                           [](QWidget *context) { return mobileThemeSheetScene(context, true); }});
    ScreenshotRegistry::registerComponent(
        QStringLiteral("mobile_action_sheet_rows"), {QStringLiteral("操作菜单（20 项）"), 390, 844, [](QWidget *context) -> QWidget * {
            QList<MobileActionSheetItem> items;
            const QStringList icons{QStringLiteral("pencil"), QStringLiteral("share-2"), QStringLiteral("copy"),
                                    QStringLiteral("folder-input"), QStringLiteral("trash-2")};
            // The rows cover the variants in one picture: five icons repeat in turn, seven rows (i
            // = 0, 3, … 18) carry a subtitle, the fifth is disabled and the last is destructive.
            // Both of these fall on the "trash-2" icon, as 4 % 5 and 19 % 5 are 4.
            for (int i = 0; i < 20; ++i) {
                MobileActionSheetItem item;
                item.icon = icons[i % icons.size()];
                item.label = QStringLiteral("第 %1 项：把这条很长很长的笔记移动到「项目资料／二〇二六年度计划」").arg(i + 1);
                if (i % 3 == 0)
                    item.subtitle = QStringLiteral("说明文字同样很长，超出一行时以省略号结束 🎉");
                item.destructive = i == 19;
                item.enabled = i != 4;
                items << item;
            }
            auto *card = new MobileActionSheetCard(QStringLiteral("更多操作：一个名字很长的笔记标题"), items, context);
            return mobileSheetScene(card, MobileActionSheetCard::heightShare);
        }});
}

} // namespace zorv
