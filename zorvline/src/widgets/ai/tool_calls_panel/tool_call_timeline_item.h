#pragma once
// One row of a turn's tool-call timeline: a status circle on a line to the next row,
// and a card naming the tool and its key argument, its state, an argument summary for
// long arguments and a one-line result. A tap opens the tool-call detail sheet.
#include "entity/ai/tool_call_entry.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

enum class ToolCallState { pending, succeeded, failed };

class ToolCallTimelineItem : public QWidget {
    Q_OBJECT
public:
    ToolCallTimelineItem(ToolCallEntry entry, bool isLast, QWidget *parent = nullptr);
    const ToolCallEntry &entry() const { return _entry; }
    bool isLast() const { return _isLast; }
    QWidget *card() const { return _card; }

    static ToolCallState stateOf(const ToolCallEntry &entry);
    static QString functionIcon(const QString &functionName);
    static QString title(const ToolCallEntry &entry);
    // The "command" text of a map, cut at 50 with "...".
    static std::optional<QString> extractCommand(const QString &arguments);
    // The function's key arguments, each cut at 20 with "...", joined with ", ".
    static std::optional<QString> extractKeyArgument(const QString &functionName, const QString &arguments);
    static bool showsArgumentSummary(const ToolCallEntry &entry);
    static QString argumentSummary(const QString &arguments);
    // None while the call runs.
    static std::optional<QString> resultText(const ToolCallEntry &entry);
    struct Badge {
        QString text;
        QString icon; // of the status circle
    };
    static Badge badgeOf(ToolCallState state);

    // Opens the detail sheet of an entry; tests replace it.
    static std::function<void(QWidget *context, const ToolCallEntry &entry)> &openDetail();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ToolCallEntry _entry;
    bool _isLast;
    QWidget *_circle = nullptr;
    QFrame *_card = nullptr;
};

// The text form of a JSON value: a string as it is, anything else written out.
QString toolCallValueText(const Json &value);

} // namespace zorv
