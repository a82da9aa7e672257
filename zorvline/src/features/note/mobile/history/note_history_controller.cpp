/*
 * Loads the saved versions of one note, fetches the full content of a chosen version and restores
 * one of them, all through a source object handed in or built for the current space. Opening the
 * view starts the list load; results and error texts land in fields, and the view is then asked to
 * update. Each coroutine can outlive the controller, so it holds a guarded pointer and tests it
 * after waiting, before touching members. Disposal sets a flag that silences later view updates.
 */
#include "features/note/mobile/history/note_history_controller.h"
#include "moc_note_history_controller.cpp"

#include "core/space/space_util.h"
#include "core/utils/zorv_date_utils.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/error_report.h"

#include <QPointer>

#include <exception>

namespace zorv {

// The update time wins over the creation time; the placeholder appears only when both are absent.
QString noteHistoryRecordTime(const ZorvNoteRecord &record) {
    const std::optional<Moment> at = record.updateTime ? record.updateTime : record.createTime;
    if (!at)
        return QStringLiteral("未知时间");
    return ZorvDateUtils::getDateTimeString(ZorvDateUtils::Value(*at));
}

// A missing title and an empty one both give the placeholder, while a title of spaces is returned
// as it is.
QString noteHistoryRecordTitle(const ZorvNoteRecord &record) {
    const QString title = record.title.value_or(QString());
    return title.isEmpty() ? QStringLiteral("未命名笔记") : title;
}

NoteHistoryController::NoteHistoryController(QString id, QObject *parent)
    : NoteHistoryController(std::move(id), DesktopNoteHistoryController::serviceSource(SpaceUtil::getCurrentSpaceId()), parent) {}

NoteHistoryController::NoteHistoryController(QString id, Source source, QObject *parent)
    : ui::MvcController(parent), noteId(std::move(id)), _source(std::move(source)) {}

void NoteHistoryController::updateViewIfAlive() {
    if (!isDisposed)
        updateView();
}

void NoteHistoryController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(loadHistory());
}

// The flag is set before the base class disposes, so a load that finishes later still stores its
// result but no longer updates the view.
void NoteHistoryController::onDispose() {
    isDisposed = true;
    ui::MvcController::onDispose();
}

QCoro::Task<> NoteHistoryController::loadHistory() {
    QPointer<NoteHistoryController> self(this);
    _loading = true;
    loadError.reset();
    updateViewIfAlive();
    try {
        const QString id = noteId;
        QList<ZorvNoteRecord> found = co_await _source.queryRecords(id);
        if (!self)
            co_return;
        // Replaced only on success: after a failed reload the earlier list stays, with loadError
        // set beside it.
        records = std::move(found);
    } catch (...) {
        if (!self)
            co_return;
        loadError = QStringLiteral("加载失败: ") + describeException(std::current_exception()).text;
    }
    _loading = false;
    updateViewIfAlive();
}

// An empty result means either that the version was not found or that the query threw; detailError
// tells which. The record is taken by value so that it lives as long as the coroutine.
QCoro::Task<std::optional<ZorvNoteRecord>> NoteHistoryController::loadRecordDetail(ZorvNoteRecord record) {
    QPointer<NoteHistoryController> self(this);
    detailError.reset();
    std::optional<ZorvNoteRecord> full;
    try {
        full = co_await _source.queryRecord(record.uuid);
        if (self && !full)
            detailError = QStringLiteral("历史版本内容不存在或已删除");
    } catch (...) {
        if (self)
            detailError = QStringLiteral("加载历史版本内容失败: ") + describeException(std::current_exception()).text;
        full.reset();
    }
    co_return full;
}

// Ids made only of spaces count as empty here.
bool NoteHistoryController::isRecordRestorable(const ZorvNoteRecord &record) const {
    return !record.noteId.trimmed().isEmpty() && !record.uuid.trimmed().isEmpty() && !record.deleted;
}

std::optional<ZorvNoteRecord> NoteHistoryController::findRecordByUuid(const QString &uuid) const {
    for (const ZorvNoteRecord &r : records)
        if (r.uuid == uuid)
            return r;
    return std::nullopt;
}

bool NoteHistoryController::isRestoredNoteForCurrentNote(const ZorvNote &note) const {
    const QString uuid = note.uuid.trimmed();
    return !uuid.isEmpty() && uuid == noteId.trimmed();
}

QCoro::Task<bool> NoteHistoryController::restoreHistoryRecord(ZorvNoteRecord record) {
    if (isDisposed || isRestoring)
        co_return false;
    if (!isRecordRestorable(record)) {
        restoreError = QStringLiteral("该历史版本不可恢复");
        updateViewIfAlive();
        co_return false;
    }
    // isRestoring is still false at this point, since restoreRecord sets it itself and would
    // otherwise refuse the call.
    const bool done = co_await restoreRecord(record.uuid);
    co_return done;
}

QCoro::Task<bool> NoteHistoryController::restoreRecord(QString recordUuid) {
    if (isDisposed || isRestoring)
        co_return false;
    const QString uuid = recordUuid.trimmed();
    const QString note = noteId.trimmed();
    if (uuid.isEmpty() || note.isEmpty()) {
        restoreError = QStringLiteral("缺少可恢复的历史版本");
        updateViewIfAlive();
        co_return false;
    }
    // Only a listed version can be refused here; a uuid that is not in the list goes on to the
    // source.
    if (const std::optional<ZorvNoteRecord> listed = findRecordByUuid(uuid); listed && !isRecordRestorable(*listed)) {
        restoreError = QStringLiteral("该历史版本不可恢复");
        updateViewIfAlive();
        co_return false;
    }
    QPointer<NoteHistoryController> self(this);
    isRestoring = true;
    restoreError.reset();
    updateViewIfAlive();
    bool ok = false;
    std::optional<QString> message;
    try {
        const std::optional<ZorvNote> restored = co_await _source.restore(uuid, note);
        if (!restored) {
            message = QStringLiteral("恢复失败");
        } else if (!self || !isRestoredNoteForCurrentNote(*restored)) {
            message = QStringLiteral("恢复结果无效");
        } else {
            co_await _source.notifyRestored(*restored);
            ok = true;
        }
    } catch (...) {
        message = QStringLiteral("恢复失败: ") + describeException(std::current_exception()).text;
        ok = false;
    }
    if (self && !isDisposed) {
        // On success message is empty, so this also clears the error.
        restoreError = message;
        isRestoring = false;
        updateView();
    }
    co_return ok;
}

} // namespace zorv
