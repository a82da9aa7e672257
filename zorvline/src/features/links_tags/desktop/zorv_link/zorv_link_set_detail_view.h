#pragma once
// The page of one collection: header, search, tabs by kind with counts, one
// card per item and the bar that creates a note or task straight into it.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/link_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopSegmentedNav;
class DesktopSidebarSearchField;
class DesktopText;
class ZorvLinkCard;
class ZorvLinkSetDetailController;

class ZorvLinkSetDetailView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int cardBatch = 40;

    ZorvLinkSetDetailView(ZorvLinkSetDetailController *controller, std::function<void()> onClose,
                          QWidget *parent = nullptr);
    ZorvLinkSetDetailController *detailController() const;

    // "全部 3" and friends: the word alone for a count below 1.
    static QString tabLabel(const QString &label, int count);
    QStringList tabLabels() const;

    // Opens the global search; the chosen result becomes an item.
    void showSearchInsertDialog();
    QCoro::Task<> confirmRemove(ZorvLink link);
    void showQuickCreateNote();
    void showQuickCreateTask();

    DesktopText *titleText() const { return _title; }
    DesktopSidebarSearchField *searchField() const { return _search; }
    DesktopButton *addButton() const { return _add; }
    DesktopButton *closeButton() const { return _close; }
    DesktopButton *createNoteButton() const { return _createNote; }
    DesktopButton *createTaskButton() const { return _createTask; }
    QList<ZorvLinkCard *> cards() const { return _cardOrder; }
    // "loading", "empty" or "list".
    QString bodyState() const { return _state; }

protected:
    void build() override;

private:
    void syncCards();
    void appendCards();
    std::function<void()> _onClose;
    DesktopText *_title = nullptr;
    DesktopSidebarSearchField *_search = nullptr;
    DesktopButton *_add = nullptr;
    DesktopButton *_close = nullptr;
    DesktopSegmentedNav *_tabs = nullptr;
    QStackedLayout *_pages = nullptr;
    QWidget *_loading = nullptr;
    QWidget *_empty = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_column = nullptr;
    DesktopButton *_createNote = nullptr;
    DesktopButton *_createTask = nullptr;
    QHash<QString, QPointer<ZorvLinkCard>> _cards; // by card key, kept across rebuilds
    QList<ZorvLinkCard *> _cardOrder;
    QString _state;
};

} // namespace zorv
