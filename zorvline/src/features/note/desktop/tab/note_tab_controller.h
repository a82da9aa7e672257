#pragma once
// The strip of open-note tabs above the note editor: which notes are open and
// which one is active (kept by the space's tab service, so they survive
// navigation and restarts), where each tab lies in the strip, and bringing the
// active tab into view after every change. The page sets two hooks: the
// tab-changed callback (the user picked a tab) and the close-tab callback (the
// user closed one).
#include "features/note/service/note_tab_service.h"
#include "zorv_ui/mvc_controller.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

namespace ui {
class ScrollController;
}

class NoteTabController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    struct TabLayoutMetrics {
        double left = 0;
        double width = 0;
    };
    // How many further frames a failed scroll into view is tried.
    static constexpr int kMaxScrollAttempts = 8;
    static constexpr int kScrollAnimationMs = 300;

    // The tab service of the current space, or the one given.
    explicit NoteTabController(QObject *parent = nullptr);
    explicit NoteTabController(NoteTabServiceImpl &service, QObject *parent = nullptr);
    ~NoteTabController() override;

    NoteTabServiceImpl &tabService();
    QList<NoteTab> tabs() const;
    std::optional<QString> activeNoteId() const;
    bool containsNote(const QString &noteId) const;

    // Opens a tab for the note (or retitles and activates its open one), then brings it into view.
    void openNote(const QString &noteId, const QString &title);
    // Activates an open tab and calls the tab-changed callback.
    void switchTab(const QString &noteId);
    // The same without the callback (the page is on that note's route already).
    void switchTabWithoutCallback(const QString &noteId);
    // Drops the tab; when it was active the last remaining tab becomes active.
    void closeTab(const QString &noteId);
    // Hands a close the user asked for to the close-tab callback, when one is set.
    QCoro::Task<> closeTabWithContext(QWidget *context, QString noteId);
    QCoro::Task<> closeTabsWithContext(QWidget *context, QStringList noteIds);

    // The tabs a bulk close takes, for the tab at index: those before it; those after it;
    // those left of it from the nearest, then those right of it. Nothing is closed.
    QStringList leftTabIds(int index) const;
    QStringList rightTabIds(int index) const;
    QStringList otherTabIds(int index) const;
    // Close those tabs through the service, one after the other; the closed ids.
    QStringList closeLeftTabs(int index);
    QStringList closeRightTabs(int index);
    QStringList closeOtherTabs(int index);
    // A bulk close of the context menu ("close_left", "close_right", "close_others"): with a
    // close-tab callback every listed tab goes through it while it is still open (the page's
    // whole close handling), otherwise through the service.
    QCoro::Task<> closeTabsFromMenu(QWidget *context, QString value, int index);

    void reorderTabs(int oldIndex, int newIndex);
    void markNoteAsDeleted(const QString &noteId);

    void updateTabLayoutMetrics(const QStringList &noteIds, const QList<double> &widths);
    std::optional<TabLayoutMetrics> metricsFor(const QString &noteId) const;
    void scrollToActiveTab();

    // The strip's horizontal offset; replaced at init when the service remembers one.
    ui::ScrollController *scrollController() const { return _scroll.get(); }
    std::optional<QString> pendingScrollNoteId() const { return _pendingScrollNoteId; }
    int pendingScrollAttempts() const { return _pendingScrollAttempts; }
    bool isScrollScheduled() const { return _scrollScheduled; }

    std::function<void(const QString &noteId)> onTabChanged;
    std::function<QCoro::Task<>(QWidget *context, QString noteId)> onCloseTab;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

private:
    void attachScrollListener();
    void detachScrollListener();
    void onScrollUpdate();
    void cleanupTabKeys();
    void schedulePendingActiveTabScroll();
    void flushPendingActiveTabScroll();
    bool scrollToActiveTabNow();
    bool scrollToTabMetrics(const TabLayoutMetrics &metrics);

    NoteTabServiceImpl *_service = nullptr;
    std::shared_ptr<ui::ScrollController> _scroll;
    ui::ScrollController *_listenedScroll = nullptr;
    quint64 _scrollListener = 0;
    QHash<QString, TabLayoutMetrics> _metrics;
    std::optional<QString> _pendingScrollNoteId;
    int _pendingScrollAttempts = 0;
    bool _scrollScheduled = false;
    // The page and the strip both run onInit; the tab list is read from the store once per mount.
    bool _initialised = false;
};

} // namespace zorv
