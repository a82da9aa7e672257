#pragma once
// The phone to-do sheet: "当前待办" (the topics in progress) and "全部" (every open topic and the
// completed ones), each topic a card that opens to its task items; statuses are picked, topics
// and items deleted, the history cleared, a topic's page opened, all through the tray tile.
#include "features/ai/service/entity/ai_work_items.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

namespace zorv {

class TodoBottomSheetButton;

// One task item: its status box, title, the relative time (completed) or the status badge, and
// the delete control while hovered.
class TodoItemTile : public QWidget {
    Q_OBJECT
public:
    TodoItemTile(TodoItemData item, std::function<void()> onToggle, std::function<void()> onDelete, QWidget *parent = nullptr);
    const TodoItemData &item() const { return _item; }
    bool isHovered() const { return _hovered; }
    QWidget *deleteButton() const { return _delete; }
    // The relative time or the badge label shown after the title.
    QString trailingText() const;
    void toggle();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TodoItemData _item;
    std::function<void()> _onToggle;
    QWidget *_delete = nullptr;
    QString _trailing;
    bool _hovered = false;
};

class TodoBottomSheetContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownCompleted = 20;
    explicit TodoBottomSheetContent(TodoBottomSheetButton *owner, QWidget *parent = nullptr);

    int selectedTab() const { return _tab; }
    void selectTab(int tab);
    // The label with its count chip ("全部 3", "99+" from 100; no chip for 0).
    QString tabText(int tab) const;
    // The count a tab's chip shows.
    int tabCount(int tab) const;
    const QSet<QString> &expandedTopicIds() const { return _expanded; }
    void toggleTopic(const QString &topicId);
    bool showCompleted() const { return _showCompleted; }
    void setShowCompleted(bool show);
    // The titles of the topic cards shown, in order.
    QStringList shownTopicTitles() const;
    QList<TodoItemTile *> itemTiles() const;
    bool showsEmptyState() const;
    // "还有 N 条更早的记录" when shown, else empty.
    QString olderRecordsText() const;
    QWidget *clearHistoryControl() const { return _clearHistory; }
    // "done/total" of a topic, empty without items.
    QString progressText(const QString &topicId) const;
    void rebuild();

private:
    QWidget *buildTopicSection(const TodoTopicData &topic);
    QWidget *buildCompletedSection();

    QPointer<TodoBottomSheetButton> _owner;
    int _tab = 0;
    QSet<QString> _expanded;
    bool _showCompleted = false;
    QWidget *_tabs = nullptr;
    QWidget *_body = nullptr;
    QWidget *_clearHistory = nullptr;
    QString _older;
    bool _empty = false;
};

} // namespace zorv
