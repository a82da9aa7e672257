/*
 * Passes tab operations to the space's tab service and refreshes the view afterwards. The strip's
 * build reports tab widths back through updateTabLayoutMetrics, and the positions made from them
 * drive the scroll that brings the active tab into view. That scroll is deferred and retried,
 * sharing one pending note id and one attempt counter. onInit restores the remembered offset and
 * starts recording changes to it.
 */
#include "features/note/desktop/tab/note_tab_controller.h"
#include "moc_note_tab_controller.cpp"

#include "core/space/space_util.h"
#include "zorv_ui/scroll_controller.h"

#include <QTimer>

#include <cmath>

namespace zorv {

NoteTabController::NoteTabController(QObject *parent)
    : ui::MvcController(parent), _scroll(std::make_shared<ui::ScrollController>(0)) {}

NoteTabController::NoteTabController(NoteTabServiceImpl &service, QObject *parent)
    : ui::MvcController(parent), _service(&service), _scroll(std::make_shared<ui::ScrollController>(0)) {}

// The scroll controller can be shared with a successor after onReplace and outlive this object,
// while its listener captures this.
NoteTabController::~NoteTabController() { detachScrollListener(); }

// Looked up on first use and then kept, so a later change of the current space does not move this
// controller.
NoteTabServiceImpl &NoteTabController::tabService() {
    if (!_service)
        _service = &NoteTabServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_service;
}

QList<NoteTab> NoteTabController::tabs() const { return const_cast<NoteTabController *>(this)->tabService().tabs(); }

std::optional<QString> NoteTabController::activeNoteId() const {
    return const_cast<NoteTabController *>(this)->tabService().activeNoteId();
}

bool NoteTabController::containsNote(const QString &noteId) const {
    return const_cast<NoteTabController *>(this)->tabService().contains(noteId);
}

void NoteTabController::openNote(const QString &noteId, const QString &title) {
    if (noteId.isEmpty())
        return;
    tabService().addTab(NoteTab{noteId, title, 0, false});
    updateView();
    scrollToActiveTab();
}

// An id that is empty or has no tab never reaches the callback. The callback runs after the
// service has switched.
void NoteTabController::switchTab(const QString &noteId) {
    if (noteId.isEmpty() || !containsNote(noteId))
        return;
    tabService().switchTab(noteId);
    if (onTabChanged)
        onTabChanged(noteId);
    updateView();
    scrollToActiveTab();
}

void NoteTabController::switchTabWithoutCallback(const QString &noteId) {
    if (noteId.isEmpty() || !containsNote(noteId))
        return;
    tabService().switchTab(noteId);
    updateView();
    scrollToActiveTab();
}

void NoteTabController::closeTab(const QString &noteId) {
    tabService().closeTab(noteId);
    updateView();
}

// The hook is copied into the coroutine, so replacing onCloseTab during the await does not destroy
// the function being run.
QCoro::Task<> NoteTabController::closeTabWithContext(QWidget *context, QString noteId) {
    if (auto callback = onCloseTab)
        co_await callback(context, noteId);
}

// One close finishes before the next starts. The hook is read again for each id, so clearing it
// midway ends the run.
QCoro::Task<> NoteTabController::closeTabsWithContext(QWidget *context, QStringList noteIds) {
    for (const QString &id : noteIds) {
        auto callback = onCloseTab;
        if (!callback)
            co_return;
        co_await callback(context, id);
    }
}

QStringList NoteTabController::leftTabIds(int index) const {
    const QList<NoteTab> list = tabs();
    QStringList ids;
    if (index < 1)
        return ids;
    for (int i = 0; i < index && i < list.size(); ++i)
        ids.append(list[i].noteId);
    return ids;
}

QStringList NoteTabController::rightTabIds(int index) const {
    const QList<NoteTab> list = tabs();
    QStringList ids;
    if (index >= list.size() - 1)
        return ids;
    for (int i = std::max(index + 1, 0); i < list.size(); ++i)
        ids.append(list[i].noteId);
    return ids;
}

// With tabs a to e and index 2 the result is b, a, d, e. The min and max keep both loops inside
// the list when the index is out of range.
QStringList NoteTabController::otherTabIds(int index) const {
    const QList<NoteTab> list = tabs();
    QStringList ids;
    if (list.size() < 2)
        return ids;
    for (int i = std::min<int>(index, list.size()) - 1; i >= 0; --i)
        ids.append(list[i].noteId);
    for (int i = std::max(index + 1, 0); i < list.size(); ++i)
        ids.append(list[i].noteId);
    return ids;
}

namespace {
// Bypasses onCloseTab and updates the view once, after the last close. The ids were collected
// before the first close, so shifting indexes do not matter.
QStringList closeEachTab(NoteTabController &controller, const QStringList &ids) {
    for (const QString &id : ids)
        controller.tabService().closeTab(id);
    controller.updateView();
    return ids;
}
} // namespace

QStringList NoteTabController::closeLeftTabs(int index) { return closeEachTab(*this, leftTabIds(index)); }
QStringList NoteTabController::closeRightTabs(int index) { return closeEachTab(*this, rightTabIds(index)); }
QStringList NoteTabController::closeOtherTabs(int index) { return closeEachTab(*this, otherTabIds(index)); }

QCoro::Task<> NoteTabController::closeTabsFromMenu(QWidget *context, QString value, int index) {
    QStringList ids;
    if (value == u"close_left")
        ids = leftTabIds(index);
    else if (value == u"close_right")
        ids = rightTabIds(index);
    else if (value == u"close_others")
        ids = otherTabIds(index);
    if (ids.isEmpty())
        co_return;
    if (!onCloseTab) {
        closeEachTab(*this, ids);
        co_return;
    }
    co_await closeTabsWithContext(context, ids);
}

void NoteTabController::reorderTabs(int oldIndex, int newIndex) {
    tabService().reorderTabs(oldIndex, newIndex);
    updateView();
}

void NoteTabController::markNoteAsDeleted(const QString &noteId) {
    if (tabService().markDeleted(noteId))
        updateView();
}

// Adds the widths up into positions: 120, 200 and 90 give lefts 0, 120 and 320. Lists of different
// length are refused and the former metrics stay.
void NoteTabController::updateTabLayoutMetrics(const QStringList &noteIds, const QList<double> &widths) {
    if (noteIds.size() != widths.size())
        return;
    _metrics.clear();
    double left = 0;
    for (int i = 0; i < noteIds.size(); ++i) {
        _metrics.insert(noteIds[i], TabLayoutMetrics{left, widths[i]});
        left += widths[i];
    }
    cleanupTabKeys();
    // New positions give a waiting scroll a fresh set of attempts, even one that had used up its
    // tries.
    if (_pendingScrollNoteId) {
        _pendingScrollAttempts = 0;
        schedulePendingActiveTabScroll();
    }
}

std::optional<NoteTabController::TabLayoutMetrics> NoteTabController::metricsFor(const QString &noteId) const {
    const auto it = _metrics.constFind(noteId);
    if (it == _metrics.cend())
        return std::nullopt;
    return *it;
}

void NoteTabController::cleanupTabKeys() {
    for (auto it = _metrics.begin(); it != _metrics.end();) {
        if (!containsNote(it.key()))
            it = _metrics.erase(it);
        else
            ++it;
    }
}

void NoteTabController::scrollToActiveTab() {
    const auto active = activeNoteId();
    if (!active || !containsNote(*active))
        return;
    _pendingScrollNoteId = *active;
    _pendingScrollAttempts = 0;
    schedulePendingActiveTabScroll();
}

void NoteTabController::schedulePendingActiveTabScroll() {
    if (_scrollScheduled)
        return;
    // The flag folds several requests into one timer. It is cleared before the flush because a
    // failed flush schedules its next try through this same method. With this as context, the
    // timer cannot fire after the controller is gone.
    _scrollScheduled = true;
    // After the next frame: the strip has been laid out by then.
    QTimer::singleShot(0, this, [this] {
        _scrollScheduled = false;
        flushPendingActiveTabScroll();
    });
}

void NoteTabController::flushPendingActiveTabScroll() {
    if (!_pendingScrollNoteId)
        return;
    if (activeNoteId() != _pendingScrollNoteId || !containsNote(*_pendingScrollNoteId)) {
        _pendingScrollNoteId.reset();
        _pendingScrollAttempts = 0;
        return;
    }
    if (scrollToActiveTabNow()) {
        _pendingScrollNoteId.reset();
        _pendingScrollAttempts = 0;
        return;
    }
    // Once the tries are used up the timers stop, but the id is kept so that the next metrics can
    // start again.
    if (_pendingScrollAttempts < kMaxScrollAttempts) {
        ++_pendingScrollAttempts;
        schedulePendingActiveTabScroll();
    }
}

// True ends the request, also when there is no target. False asks for another try, as the tab has
// no metrics or the strip no usable viewport yet.
bool NoteTabController::scrollToActiveTabNow() {
    const std::optional<QString> target = _pendingScrollNoteId ? _pendingScrollNoteId : activeNoteId();
    if (!target)
        return true;
    cleanupTabKeys();
    const auto metrics = metricsFor(*target);
    return metrics && scrollToTabMetrics(*metrics);
}

bool NoteTabController::scrollToTabMetrics(const TabLayoutMetrics &m) {
    ui::ScrollController &s = *_scroll;
    const double viewport = s.viewportDimension();
    if (!s.hasClients() || !(viewport > 0) || !std::isfinite(viewport))
        return false;
    const double offset = s.offset();
    if (m.left >= offset && m.left + m.width <= offset + viewport)
        return true;
    // Centres the tab within the extents. A tab at 900, 200 wide, in a viewport of 600 gives 900 -
    // 200 = 700, or 650 if that is the maximum extent. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    const double target =
        std::clamp(m.left - (viewport - m.width) / 2, s.minScrollExtent(), std::max(s.minScrollExtent(), s.maxScrollExtent()));
    if (std::abs(target - offset) >= 0.5)
        s.animateTo(target, kScrollAnimationMs, QEasingCurve::InOutCubic);
    return true;
}

void NoteTabController::attachScrollListener() {
    detachScrollListener();
    _listenedScroll = _scroll.get();
    _scrollListener = _listenedScroll->addListener([this] { onScrollUpdate(); });
}

void NoteTabController::detachScrollListener() {
    if (_listenedScroll)
        _listenedScroll->removeListener(_scrollListener);
    _listenedScroll = nullptr;
}

void NoteTabController::onScrollUpdate() {
    if (_scroll && _scroll->hasClients())
        tabService().tabScrollOffset = _scroll->offset();
}

void NoteTabController::onInit(QWidget *, ui::MvcView *) {
    // A remembered offset is restored through a new scroll controller that starts there. The
    // listener goes first, because _listenedScroll is a plain pointer to an object the assignment
    // may destroy.
    if (const auto offset = tabService().tabScrollOffset; offset && (!_scroll || _scroll->offset() != *offset)) {
        detachScrollListener();
        _scroll = std::make_shared<ui::ScrollController>(*offset);
    }
    attachScrollListener();
    if (!_initialised)
        tabService().init();
    _initialised = true;
}

// Takes over scroll, service and init state, so the offset is kept and the tabs are not read
// again. Removing the old listener leaves one writer of the remembered offset. Hooks, tab metrics
// and a pending scroll are not carried over.
void NoteTabController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<NoteTabController *>(previous);
    if (!old || old == this)
        return;
    old->detachScrollListener();
    _scroll = old->_scroll;
    _service = old->_service;
    _initialised = old->_initialised;
    attachScrollListener();
}

void NoteTabController::onDispose() {
    detachScrollListener();
    _initialised = false;
    ui::MvcController::onDispose();
}

} // namespace zorv
