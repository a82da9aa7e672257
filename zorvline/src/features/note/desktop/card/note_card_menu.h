#pragma once
// The note card's context menu (edit, history, copy, export, details, share,
// move, send, delete), the delete confirmation and the "详情信息" dialog.
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class NoteCardController;
struct ZorvNote;

namespace ui {
class CustomMenuAnchor;
class CustomMenuController;
}

struct NoteCardMenuEntry {
    QString icon; // none in submenus
    QString label;
    bool enabled = true;
    bool danger = false;
    bool divider = false;
    std::function<void(QWidget *context)> action;
    QList<NoteCardMenuEntry> children; // a submenu when not empty
};

// The entries for the card's note as it is now.
QList<NoteCardMenuEntry> noteCardMenuEntries(NoteCardController *card);
// The note has a live uuid: its versions can be shown.
bool noteCardCanOpenHistory(const NoteCardController *card);

// Asks "确定要删除这个笔记吗？" and deletes the note only on "确认删除".
QCoro::Task<> showNoteDeleteConfirmation(QWidget *context, NoteCardController *card);
// "详情信息" of the card's note; nothing without a note.
QCoro::Task<> showNoteInfoDialog(QWidget *context, NoteCardController *card);
// The size line's number: UTF-16 code units / 1024 with two decimals, then "kb".
QString noteInfoSizeText(const std::optional<QString> &content);

// The open menu of one card, placed at a point of the card.
class NoteCardMenu : public QObject {
    Q_OBJECT
public:
    static constexpr double width = 180;
    static constexpr double submenuWidth = 210;

    NoteCardMenu(QWidget *card, NoteCardController *controller);
    ~NoteCardMenu() override;

    // Opens with its top-left corner at the point (card coordinates), closing an open one first.
    void openAt(QPoint topLeft);
    void close();
    bool isOpen() const;
    // Closed moments ago: the press that closed it (on "更多") must not open it again.
    bool closedJustNow() const;
    ui::CustomMenuAnchor *anchor() const;

private:
    QPointer<QWidget> _card;
    QPointer<NoteCardController> _controller;
    ui::CustomMenuController *_menuController;
    QPointer<ui::CustomMenuAnchor> _anchor;
    qint64 _closedAtMs = -1;
};

} // namespace zorv
