#pragma once
// The note picker of the drawboard: a searchable list of the current space's notes (at most
// the 20 newest that match), each with its type, title, excerpt and time. A dialog in a
// window at least 640 wide, a sheet over the lower part of a narrower one. Answers the chosen
// note, none when closed.
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class NoteServiceImpl;

struct DrawboardNotePickerTexts {
    static QString noteTitle(const ZorvNote &note);
    static QString notePreview(const ZorvNote &note);
    static QString noteTypeLabel(const std::optional<QString> &type);
    static QString timeText(const ZorvNote &note);
};

// The picker box: min(window − 64, 640) by min(window − 96, 680) in a dialog.
QSizeF drawboardNotePickerDialogSize(QSizeF window);
inline constexpr double kDrawboardNotePickerDialogWidth = 640;

class DrawboardNotePickerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 260;
    // The query the picker runs (the space's candidates by default).
    using Query = std::function<QCoro::Task<QList<ZorvNote>>(QString keyword)>;

    DrawboardNotePickerView(Query query, bool compact, QWidget *parent = nullptr);
    ~DrawboardNotePickerView() override;

    QLineEdit *searchField() const { return _search; }
    int queryCount() const { return _queryCounter; }
    bool isLoading() const { return _loading; }
    const QList<ZorvNote> &notes() const { return _notes; }
    // The body's title ("正在加载笔记", "笔记加载失败", "没有匹配的笔记", "暂无可插入笔记"), empty for the list.
    QString stateTitle() const;
    QString stateDetail() const;
    QList<QWidget *> rows() const;
    void retry() { queryNotes(); }

Q_SIGNALS:
    void chosen(const ZorvNote &note);
    void closeRequested();

private:
    void onSearchChanged();
    void queryNotes();
    void rebuild();
    static QCoro::Task<> runQuery(QPointer<DrawboardNotePickerView> self, int number, Query query, QString keyword);

    Query _query;
    bool _compact;
    int _queryCounter = 0;
    bool _loading = true;
    QList<ZorvNote> _notes;
    std::optional<QString> _error;
    QLineEdit *_search = nullptr;
    DesktopButton *_clear = nullptr;
    QTimer *_debounce = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_bodyLayout = nullptr;
    QString _stateTitle, _stateDetail;
    QList<QWidget *> _rows;
};

// Opens the picker over the context's window; none when the context is gone.
QCoro::Task<std::optional<ZorvNote>> showDrawboardNotePicker(QWidget *context,
                                                            DrawboardNotePickerView::Query query = {});

} // namespace zorv
