#pragma once
// The entry points through which screens enter the page history: each builds
// a PageItem for a location and pushes it.
#include "core/navigation/page_item.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

struct NavigationHelper {
    // The display name of a location (the whole key, query included).
    static QString pageName(const QString &path);
    static PageItem createPageItem(const QString &path, const std::optional<QVariantMap> &params = std::nullopt,
                                   const std::optional<QVariantMap> &state = std::nullopt);

    // Makes "/note" the current item once, at start-up.
    static void initialize();
    static void updateCurrentParams(const QVariantMap &params);
    // Drops the history entries of a location (a closed note tab).
    static void removePageItemByKey(const QString &key);

    static void navigateToNote(QWidget *context, const std::optional<QVariantMap> &state = std::nullopt);
    static void navigateToNoteDetail(QWidget *context, const QString &noteId);
    static void navigateToMobileNoteDetail(QWidget *context, const QString &noteId);
    static void navigateToNoteShare(QWidget *context, const QString &noteId);
    static void navigateToTask(QWidget *context, const std::optional<QVariantMap> &state = std::nullopt);
    static void navigateToTaskDetail(QWidget *context, const QString &taskId, bool isMobile = false,
                                     const std::optional<QVariantMap> &state = std::nullopt,
                                     const std::optional<QString> &taskItemId = std::nullopt);
    static void navigateToTaskStatistic(QWidget *context);
    static void navigateToDoc(QWidget *context, bool refresh = false,
                              const std::optional<QVariantMap> &state = std::nullopt);
    static void navigateToDocRepo(QWidget *context, const QString &docRepoId, bool isMobile = false);
    // Looks the group's repository up; falls back to the group's own location.
    static QCoro::Task<> navigateToDocGroup(QWidget *context, QString docGroupId,
                                            std::optional<QString> docNodeId = std::nullopt);
    static void navigateToMobileDocGroup(QWidget *context, const QString &docGroupId);
    static void navigateToSearch(QWidget *context, const std::optional<QString> &type = std::nullopt);
    static void navigateToAiEmployee(QWidget *context);
    static void navigateToDesktopImport(QWidget *context, const QString &spaceId);
    static void navigateToLogin(QWidget *context);
    static void navigateToPrivacy(QWidget *context);
    static void navigateToTerms(QWidget *context);
    static void navigateToSettings(QWidget *context);
    static void navigateToTerminalFullScreen(QWidget *context, const QString &terminalId);
    // Shows the terminal list as the pinned view of the desktop page frame around the context, or
    // hides the pinned view shown there. The history and the router are not touched; without a
    // frame nothing happens.
    static void navigateToTerminalList(QWidget *context);

    // The pinned floating view of the desktop page frame that encloses a context; filled by the
    // desktop page frame when it is there. Until then no context has a frame.
    struct PinnedViewHost {
        std::function<bool(QWidget *context)> isShown;
        // The builder runs each time the pinned view builds.
        std::function<void(QWidget *context, std::function<QWidget *(QWidget *parent)> builder)> show;
        std::function<void(QWidget *context)> hide;
    };
    static void setPinnedViewHost(PinnedViewHost host);

    // The repository id of a document group of the current space, or none; filled by
    // the document service when it is there.
    using DocGroupRepoLookup = std::function<QCoro::Task<std::optional<QString>>(QString docGroupId)>;
    static void setDocGroupRepoLookup(DocGroupRepoLookup lookup);
};

} // namespace zorv
