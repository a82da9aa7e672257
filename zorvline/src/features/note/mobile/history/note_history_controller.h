#pragma once
// The history records of one note, newest first, and the restore of the note to one of them:
// one restore at a time, refused for a record that cannot be restored and for a result that is
// not this note; a successful restore tells open editors of the note.
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorv {

// "2025-3-7 9:5" of the record's update time, else its creation time; "未知时间" without either.
QString noteHistoryRecordTime(const ZorvNoteRecord &record);
// The title, "未命名笔记" when missing or empty.
QString noteHistoryRecordTitle(const ZorvNoteRecord &record);

class NoteHistoryController : public ui::MvcController {
    Q_OBJECT
public:
    // Where records come from and go to (the desktop history's): the space's note service
    // unless a test replaces a call.
    using Source = DesktopNoteHistoryController::Source;

    explicit NoteHistoryController(QString noteId, QObject *parent = nullptr);
    NoteHistoryController(QString noteId, Source source, QObject *parent = nullptr);

    QString noteId;
    QList<ZorvNoteRecord> records;
    std::optional<QString> loadError;
    bool isRestoring = false;
    std::optional<QString> restoreError;
    std::optional<QString> detailError;
    bool isDisposed = false;

    bool isLoading() const override { return _loading; }
    void setIsLoading(bool value) override { _loading = value; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;
    QCoro::Task<> loadHistory();
    QCoro::Task<std::optional<ZorvNoteRecord>> loadRecordDetail(ZorvNoteRecord record);
    bool isRecordRestorable(const ZorvNoteRecord &record) const;
    QCoro::Task<bool> restoreHistoryRecord(ZorvNoteRecord record);
    QCoro::Task<bool> restoreRecord(QString recordUuid);

private:
    void updateViewIfAlive();
    std::optional<ZorvNoteRecord> findRecordByUuid(const QString &uuid) const;
    bool isRestoredNoteForCurrentNote(const ZorvNote &note) const;

    Source _source;
    bool _loading = true;
};

} // namespace zorv
