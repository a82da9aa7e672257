#pragma once
// One row of a turn's tool-call timeline: a status circle on a line to the next row,
// and a card naming the tool and its key argument, its state, an argument summary for
// long arguments and a one-line result. A tap opens the tool-call detail sheet.
#include "features/ai/service/entity/tool_call_entry.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zorv {

class LucideIcon;

enum class ToolCallState { pending, succeeded, failed };

class ToolCallTimelineItem : public QWidget {
    Q_OBJECT
public:
    ToolCallTimelineItem(ToolCallEntry entry, bool isLast, QWidget *parent = nullptr);
    // Shows another state of the call (or another call) in this same row: only the parts
    // whose text or state differ are changed.
    void setEntry(ToolCallEntry entry, bool isLast);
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
    void showEntry();
    // A line of the card (arguments, result) at `index` of its column, made anew when its text
    // changes and removed when there is none.
    void replaceLine(QWidget *&line, int index, QWidget *made);

    ToolCallEntry _entry;
    bool _isLast;
    QWidget *_circle = nullptr;
    QFrame *_card = nullptr;
    QVBoxLayout *_cardColumn = nullptr;
    QHBoxLayout *_header = nullptr;
    LucideIcon *_functionIcon = nullptr;
    LucideIcon *_stateIcon = nullptr;
    QLabel *_badge = nullptr;
    QWidget *_title = nullptr;
    QWidget *_argumentsLine = nullptr;
    QWidget *_resultLine = nullptr;
    // What the row shows, to leave the parts that stay as they are.
    std::optional<ToolCallState> _shownState;
    QString _shownTitle;
    std::optional<QString> _shownArguments;
    std::optional<std::pair<bool, QString>> _shownResult; // succeeded, text
};

// The text form of a JSON value: a string as it is, anything else written out.
QString toolCallValueText(const Json &value);

} // namespace zorv
