#pragma once
// The cards of created specs, to-dos and document groups in a conversation: a
// tinted box naming how many were created, one row per item; spec and to-do rows
// hand their item to the host's action.
#include "features/ai/ui/chat_summary_card/summary_items.h"

#include <QFrame>

#include <functional>

namespace zorv {

class SpecSummaryCard : public QFrame {
    Q_OBJECT
public:
    SpecSummaryCard(QList<SpecSummaryItem> items, std::function<void(const SpecSummaryItem &)> onItem,
                    QWidget *parent = nullptr);
    struct RowLook {
        QString icon;
        QColor colour;
        QString badge; // "高", "低" or empty
    };
    static RowLook rowLook(const SpecSummaryItem &item, const QWidget *context);
};

class TodoSummaryCard : public QFrame {
    Q_OBJECT
public:
    TodoSummaryCard(QList<TodoSummaryItem> items, std::function<void(const TodoSummaryItem &)> onItem,
                    QWidget *parent = nullptr);
    static SpecSummaryCard::RowLook rowLook(const TodoSummaryItem &item, const QWidget *context);
};

class GroupCreatedCard : public QFrame {
    Q_OBJECT
public:
    explicit GroupCreatedCard(QList<GroupCreatedItem> items, QWidget *parent = nullptr);
};

enum class ChatMessageType;

// The card of a summary message (specSummary, todoSummary or groupCreated) over the maps of
// its items; spec and to-do rows hand their item to `onSpec` and `onTodo`.
QFrame *summaryCardFor(ChatMessageType type, const QList<Json> &items,
                       std::function<void(const SpecSummaryItem &)> onSpec = {},
                       std::function<void(const TodoSummaryItem &)> onTodo = {});

} // namespace zorv
