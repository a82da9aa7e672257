/*
 * Draws the small status box of a message from one set of inputs: status, optional error and retry
 * texts, and an optional tap callback. Setting new inputs or a theme change runs rebuild(), which
 * starts or drops the pulse, then refills the row with icon, label and perhaps a retry icon.
 * configFor() is the shared source of icon, colour and wording for rebuild(), labelText() and
 * paintEvent(). The pulse object doubles as state: while it exists, painting takes the tint
 * strength from it, otherwise a fixed one.
 */
#include "features/ai/desktop/employee/message_tab/chat/message_status_indicator.h"
#include "moc_message_status_indicator.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/shared/status_animations.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zorv {

bool MessageStatusIndicator::spins(MessageProcessingStatus status) {
    return status == MessageProcessingStatus::processing || status == MessageProcessingStatus::retrying;
}

// The limit covers the kept part, not the dots: a 30-character error comes out as 23 characters.
QString MessageStatusIndicator::_truncateError(const QString &text) {
    if (text.size() <= 20)
        return text;
    return text.left(20) + QStringLiteral("...");
}

// The background gets the same full-strength colour as the text; paintEvent() thins it out. The
// "spinner" icon name is never drawn, because rebuild() puts a SpinningIcon in its place for those
// statuses.
MessageStatusIndicator::StatusConfig MessageStatusIndicator::configFor(const MessageStatusIndicatorInputs &inputs,
                                                                       const DesktopTheme &c) {
    const QString error = inputs.errorText.value_or(QString());
    auto make = [](QString icon, QColor color, QString label) { return StatusConfig{icon, color, label, color}; };
    using S = MessageProcessingStatus;
    switch (inputs.status) {
    case S::none:
        return make(QStringLiteral("circle"), Qt::transparent, QString());
    case S::queued:
        return make(QStringLiteral("clock"), DesktopLayoutTokens::faintColor(c), QStringLiteral("排队中"));
    case S::processing:
        return make(QStringLiteral("spinner"), DesktopLayoutTokens::primaryColor(c), QStringLiteral("处理中..."));
    case S::completed:
        return make(QStringLiteral("circle-check"), DesktopLayoutTokens::primaryColor(c), QStringLiteral("已完成"));
    case S::failed:
        return make(QStringLiteral("triangle-alert"), DesktopLayoutTokens::roseColor(c),
                    error.isEmpty() ? QStringLiteral("失败") : QStringLiteral("失败 - ") + _truncateError(error));
    case S::interrupted:
        return make(QStringLiteral("triangle-alert"), DesktopLayoutTokens::amberColor(c), QStringLiteral("已打断"));
    case S::revoked:
        return make(QStringLiteral("undo"), DesktopLayoutTokens::faintColor(c), QStringLiteral("已撤回"));
    case S::retrying:
        // The wording of a retry comes wholly from the caller; without retryText the spinner
        // stands beside an empty label.
        return make(QStringLiteral("spinner"), DesktopLayoutTokens::amberColor(c), inputs.retryText.value_or(QString()));
    case S::exhausted:
        return make(QStringLiteral("triangle-alert"), DesktopLayoutTokens::roseColor(c),
                    error.isEmpty() ? QStringLiteral("重试耗尽") : QStringLiteral("重试耗尽 - ") + _truncateError(error));
    }
    return make(QStringLiteral("circle"), Qt::transparent, QString());
}

QString MessageStatusIndicator::tooltipFor(const MessageStatusIndicatorInputs &inputs) {
    using S = MessageProcessingStatus;
    if (inputs.status != S::retrying && inputs.status != S::failed && inputs.status != S::exhausted)
        return QString();
    // A detail that is set but empty counts as missing, so the error text still gets its turn.
    if (inputs.retryDetail && !inputs.retryDetail->isEmpty())
        return *inputs.retryDetail;
    return inputs.errorText.value_or(QString());
}

double MessageStatusIndicator::pulseAlpha(double t) {
    // t runs over one full cycle (there and back).
    const double phase = t < 0.5 ? t * 2 : (1 - t) * 2;
    // Worked through: t = 0.25 and t = 0.75 both give phase 0.5, eased 0.5, alpha 0.10; the peak
    // at t = 0.5 is 0.14. The clamp keeps a t outside 0 to 1 from leaving the 0.06 to 0.14 range.
    const double v = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(std::clamp(phase, 0.0, 1.0));
    return 0.06 + 0.08 * v;
}

MessageStatusIndicator::MessageStatusIndicator(MessageStatusIndicatorInputs inputs, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("messageStatusIndicator"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(6, 2, 6, 2);
    _row->setSpacing(4);
    // Colours are baked into the child widgets, so a theme change needs a full rebuild, not just a
    // repaint.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { rebuild(); });
    rebuild();
}

MessageStatusIndicator::~MessageStatusIndicator() = default;

bool MessageStatusIndicator::isPulsing() const { return !_pulse.isNull(); }

StatusAnimation *MessageStatusIndicator::pulse() const { return _pulse; }

void MessageStatusIndicator::setInputs(MessageStatusIndicatorInputs inputs) {
    _inputs = std::move(inputs);
    rebuild();
}

bool MessageStatusIndicator::showsRetryIcon() const {
    return (_inputs.status == MessageProcessingStatus::failed || _inputs.status == MessageProcessingStatus::exhausted) &&
           bool(_inputs.onTap);
}

// The retry icon is not required: a queued message with a callback can be tapped too, while a
// spinning one ignores its callback.
bool MessageStatusIndicator::isTappable() const { return !spins(_inputs.status) && bool(_inputs.onTap); }

QString MessageStatusIndicator::labelText() const { return configFor(_inputs, currentDesktopTheme()).label; }

void MessageStatusIndicator::rebuild() {
    // The pulse runs while processing or retrying; a running one is kept across such changes.
    if (spins(_inputs.status)) {
        if (!_pulse) {
            // One cycle covers both directions, hence twice kPulseMs, 3000 ms.
            _pulse = new StatusAnimation(2 * kPulseMs, this);
            connect(_pulse, &StatusAnimation::frame, this, qOverload<>(&QWidget::update));
            _pulse->start();
        }
    } else if (_pulse) {
        // The QPointer turns null by itself here, which is what makes isPulsing() false and
        // paintEvent() fall back to the fixed tint.
        delete _pulse.data();
    }
    while (QLayoutItem *item = _row->takeAt(0)) {
        // The layout item doesn't own its widget, so both are deleted; otherwise the old icon and
        // label would stay visible as children.
        delete item->widget();
        delete item;
    }
    const StatusConfig config = configFor(_inputs, currentDesktopTheme());
    if (spins(_inputs.status))
        _row->addWidget(new SpinningIcon(QStringLiteral("loader-circle"), 12, config.color));
    else
        _row->addWidget(card_parts::icon(config.icon, 12, config.color));
    QLabel *label = card_parts::label(config.label, {11, 500, config.color});
    label->setObjectName(QStringLiteral("statusLabel"));
    _row->addWidget(label);
    if (showsRetryIcon())
        _row->addWidget(card_parts::icon(QStringLiteral("refresh-cw"), 12, config.color));
    setToolTip(tooltipFor(_inputs));
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void MessageStatusIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = configFor(_inputs, currentDesktopTheme()).backgroundColor;
    // Multiplying keeps a transparent colour invisible, so status none paints nothing.
    fill.setAlphaF(fill.alphaF() * (_pulse ? pulseAlpha(_pulse->value()) : 0.1));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path, fill);
}

void MessageStatusIndicator::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isTappable()) {
        // The callback is copied first because it may call setInputs() or destroy this widget; for
        // the same reason nothing here touches members afterwards.
        const auto tap = _inputs.onTap;
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace zorv
