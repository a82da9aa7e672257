#pragma once
// The settings window's state: the selected category, the sidebar search and one
// controller per page, made when the window's view first comes up and kept while
// the window is open (a page keeps its state while the user visits another one).
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorv {

class AboutSettingsController;
class AISettingsController;
class AppearanceSettingsController;
class DesktopTextController;
class FileSettingsController;
class GeneralSettingsController;
class LogsController;
class PrivacySettingsController;

struct SettingsCategory {
    QString name;        // the sidebar label and the key of the tables
    QString group;       // the sidebar group
    QString icon;        // a Lucide name
    QString description; // searched, never shown
    bool fill = false;   // the page gets the whole content area and scrolls by itself
    bool createButton = false; // the floating "创建配置" button
};

class SettingsController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static inline const QString defaultCategory = QStringLiteral("外观");
    // The eleven categories in sidebar order.
    static const QList<SettingsCategory> &categoryTable();
    static const SettingsCategory *category(const QString &name);
    // The names that `initialCategory` may take, in their own order.
    static const QStringList &categories();
    // Group title to its categories, in sidebar order.
    static const QList<QPair<QString, QStringList>> &categoryGroups();
    static QString categoryDescription(const QString &name);

    explicit SettingsController(std::optional<QString> initialCategory = std::nullopt, QObject *parent = nullptr);
    ~SettingsController() override;

    QString selectedCategory = defaultCategory;
    QString searchQuery;
    DesktopTextController *searchController() const { return _search; }

    GeneralSettingsController *generalController = nullptr;
    AppearanceSettingsController *appearanceController = nullptr;
    PrivacySettingsController *privacyController = nullptr;
    AboutSettingsController *aboutController = nullptr;
    AISettingsController *aiController = nullptr;
    LogsController *logsController = nullptr;
    FileSettingsController *fileSettingsController = nullptr;
    // The plugged-in pages' controllers ("同步", "空间", "局域网", "设备管理"), by category.
    QHash<QString, ui::MvcController *> pageControllers;
    bool pageControllersMade() const { return _made; }

    void updateSearchQuery(const QString &text);
    void clearSearchQuery();
    bool matchesSearch(const QString &category) const;
    void selectCategory(const QString &category);

    QCoro::Task<> showCreateAIConfigDialog(QWidget *context);
    QCoro::Task<> showCreateSpaceDialog(QWidget *context);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

private:
    void makePageControllers();
    DesktopTextController *_search;
    bool _made = false;
};

} // namespace zorv
