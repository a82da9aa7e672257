#pragma once
// How many tokens a conversation or one reply used: a small line with the total;
// a click opens a popup with input, output, reasoning and total.
#include "zorvpilot/agent/tracker/token_usage_record.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace zorv {

class TokenUsageBadge : public QWidget {
    Q_OBJECT
public:
    explicit TokenUsageBadge(pilot::TokenUsageRecord record, QWidget *parent = nullptr);
    const pilot::TokenUsageRecord &record() const { return _record; }
    void setRecord(const pilot::TokenUsageRecord &record);

    // Decimal, grouped in threes with "," from 1,000 on.
    static QString _formatNumber(std::int64_t count);
    // Opens the detail popup below the badge; completes when it closes.
    QCoro::Task<> _showTokenDetailPopup();
    // The popup's content (title, rows, divider, total).
    static QWidget *buildDetailCard(const pilot::TokenUsageRecord &record);
    static QWidget *_buildDetailRow(const QString &label, std::int64_t count, bool bold = false);

    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    pilot::TokenUsageRecord _record;
};

} // namespace zorv
