#pragma once
// Pages that other parts of the program plug into the settings window ("同步",
// "空间", "局域网", "设备管理"), and the create-space dialog its floating button
// opens on "空间". A category without a registered page logs one line and shows
// an empty content area.
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>

namespace zorv {

struct SettingsPageFactory {
    // The page's controller, made once per opening of the window (owned by the window's controller).
    std::function<ui::MvcController *()> makeController;
    // A new view of the page on that controller, made every time the category is shown.
    std::function<QWidget *(ui::MvcController *controller)> makeView;
    // Run after the floating "创建配置" button created something on this page (the space list reloads).
    std::function<QCoro::Task<>(ui::MvcController *controller)> afterCreate;
};

struct SettingsPages {
    static void registerPage(const QString &category, SettingsPageFactory factory);
    static void unregisterPage(const QString &category);
    // None when no page is registered for the category.
    static const SettingsPageFactory *find(const QString &category);

    // The create-space dialog: true when a space was created. Empty until the space pages are there.
    static std::function<QCoro::Task<bool>(QWidget *context)> &createSpaceDialog();

    // The space the pages show: the current space, or the one a screenshot page sets for its
    // fixture while it lives (the stored current space is never touched for that).
    static QString currentSpaceId();
    static void setSpaceOverride(const QString &spaceId); // empty: none

};

} // namespace zorv
