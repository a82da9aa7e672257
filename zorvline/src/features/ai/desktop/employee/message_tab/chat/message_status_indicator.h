#pragma once
// The processing status of a user's message under its bubble: an icon or spinner and a
// label on a tinted box; failed messages offer a retry, queued ones a take-back, and
// while processing or retrying the box pulses.
#include "features/ai/service/entity/chat_message.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace zorv {

class StatusAnimation;
struct DesktopTheme;

struct MessageStatusIndicatorInputs {
    MessageProcessingStatus status = MessageProcessingStatus::none;
    std::optional<QString> errorText;
    std::optional<QString> retryText;
    std::optional<QString> retryDetail;
    std::function<void()> onTap;
};

class MessageStatusIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPulseMs = 1500; // each way

    struct StatusConfig {
        QString icon; // "spinner" for the spinning ones
        QColor color;
        QString label;
        QColor backgroundColor;
    };
    static StatusConfig configFor(const MessageStatusIndicatorInputs &inputs, const DesktopTheme &theme);
    // The first 20 characters and "..." for longer texts.
    static QString _truncateError(const QString &text);
    // The tooltip: the retry detail, else the error text, for retrying, failed and exhausted.
    static QString tooltipFor(const MessageStatusIndicatorInputs &inputs);
    // 0.06 + 0.08 v, v eased in and out from 0 to 1 and back, 1500 ms each way.
    static double pulseAlpha(double t);

    explicit MessageStatusIndicator(MessageStatusIndicatorInputs inputs, QWidget *parent = nullptr);
    ~MessageStatusIndicator() override;
    void setInputs(MessageStatusIndicatorInputs inputs);
    const MessageStatusIndicatorInputs &inputs() const { return _inputs; }
    bool isPulsing() const;
    StatusAnimation *pulse() const;
    bool showsRetryIcon() const;
    bool isTappable() const;
    QString labelText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    static bool spins(MessageProcessingStatus status);
    MessageStatusIndicatorInputs _inputs;
    QHBoxLayout *_row;
    QPointer<StatusAnimation> _pulse;
};

} // namespace zorv
