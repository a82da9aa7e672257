#pragma once
// The employees section of the AI team sidebar: a header "员工" (collapsible when the page
// gives a toggle) with a "+" that opens the create dialog, and one card per employee that
// matches the sidebar's search. A card opens the employee; its menu deletes it at once.
#include "zorv_ui/mvc_view.h"

#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>

namespace zorv {

class DesktopButton;
class EmployeeCard;
class EmployeeListController;

// The cards of the matching employees in rows of one height: the column is as high as all
// of them, and cards are made and placed only for the rows in and around the visible part,
// so a keystroke over many employees touches a screenful of cards. A card is kept while its
// employee is listed and made anew only when its record or online state changed.
class EmployeeCardColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 2;
    struct Entry {
        pilot::AiEmployeeEntity employee;
        bool online = false;
    };
    using CardMaker = std::function<EmployeeCard *(const Entry &)>;
    explicit EmployeeCardColumn(QWidget *parent = nullptr);
    // The matching employees in order, the ids of every listed one (the others' cards go).
    void setEntries(QList<Entry> entries, const QSet<QString> &listed, CardMaker make);
    QStringList ids() const;
    QList<EmployeeCard *> placedCards() const;
    int made() const { return _made; }
    int rowHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();
    QRect wantedRect() const;
    struct Card {
        QPointer<EmployeeCard> card;
        Entry entry;
        bool placed = false;
    };
    QList<Entry> _entries;
    QHash<QString, Card> _cards;
    CardMaker _make;
    mutable int _rowHeight = 0;
    int _made = 0;
    QRect _placedFor;
    bool _placeQueued = false;
};

class EmployeeListPanel : public ui::MvcView {
    Q_OBJECT
public:
    struct Settings {
        EmployeeListController *controller = nullptr;
        std::function<void(const QString &employeeId)> onSelect;
        std::function<bool()> collapsed;     // none: never collapsed
        std::function<void()> onToggle;      // none: a plain header
        std::function<void(const QString &)> onToast;
    };
    explicit EmployeeListPanel(Settings settings, QWidget *parent = nullptr);
    EmployeeListController *listController() const;

    DesktopButton *createButton() const { return _create; }
    QWidget *header() const { return _header; }
    // The cards shown now, in list order.
    // The cards made for the matching employees, in list order: those in and near the
    // visible part of the section (all of them for a short list).
    QList<EmployeeCard *> cards() const;
    // The matching employees' ids, in list order.
    QStringList shownIds() const;
    // Cards made since the panel was built (a search keystroke reuses those it has).
    int madeCards() const;
    bool isCollapsed() const { return _settings.collapsed && _settings.collapsed(); }
    void showCreateEmployeeDialog();

protected:
    void build() override;

private:
    Settings _settings;
    QWidget *_header = nullptr;
    DesktopButton *_create = nullptr;
    QPointer<EmployeeCardColumn> _list;
};

} // namespace zorv
