/*
 * Keeps one table of work statuses and builds the picker, the icon and the badge from it. Each
 * view turns a status string into a table entry and calls that entry's colour functions with the
 * scheme it is given, so the colours are fixed when the widget is built. The picker is a
 * coroutine: its rows write the choice into a shared slot and close the sheet, and the coroutine
 * then resumes and returns what the slot holds.
 */
#include "features/ai/ui/shared/item_status_config.h"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "features/ai/ui/shared/status_animations.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zorv {

namespace {

constexpr QRgb itemStatusOrange = 0xFFFF9800;

QColor notStartedColor(const ColorScheme &s) { return schemeColor(s.onSurfaceVariant, 0.6); }
QColor notStartedBgColor(const ColorScheme &s) { return schemeColor(s.surfaceContainerHighest, 0.5); }
QColor inProgressColor(const ColorScheme &s) { return schemeColor(s.primary); }
QColor inProgressBgColor(const ColorScheme &s) { return schemeColor(s.primaryContainer, 0.5); }
// Takes a scheme it does not use, so that it fits the function pointer type of the table.
QColor pausedColor(const ColorScheme &) { return QColor::fromRgba(itemStatusOrange); }
QColor pausedBgColor(const ColorScheme &) {
    QColor c = QColor::fromRgba(itemStatusOrange);
    c.setAlphaF(0.12f);
    return c;
}
QColor completedColor(const ColorScheme &s) { return schemeColor(s.primary); }
QColor completedBgColor(const ColorScheme &s) { return schemeColor(s.primaryContainer, 0.3); }

// A widget that runs an action on a left click released inside it.
class StatusTapArea : public QWidget {
public:
    // Without an action the area shows no hand cursor and leaves its mouse events to the base
    // class, which lets them pass on to the parent.
    explicit StatusTapArea(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap)) {
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // Accepting the press keeps it from reaching the parent as well.
        if (_onTap && event->button() == Qt::LeftButton)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A press that is dragged out of the area and released there runs nothing.
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            event->accept();
            const auto action = _onTap; // the action may delete this widget
            action();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> _onTap;
};

// The sheet's content: the surface colour with the top corners rounded by 16.
class StatusPickerPanel : public QWidget {
public:
    explicit StatusPickerPanel(QColor surface) : _surface(surface) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Rounded on top only: the two shapes are joined (with the default odd-even rule
        // their overlap, the whole sheet below its top band, would be left unpainted).
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        const QRectF r = rect();
        path.addRoundedRect(r, 16, 16);
        // Starts 16 below the top, so it squares off the lower corners and leaves the upper ones
        // round: in a panel 300 high it covers 16 to 300.
        path.addRect(QRectF(r.left(), r.top() + 16, r.width(), r.height() - 16));
        p.fillPath(path.simplified(), _surface);
    }

private:
    QColor _surface;
};

// Writes the alpha as a fraction, which a plain colour name would drop: the paused background
// becomes rgba(255,152,0,0.120).
QString statusCss(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QWidget *statusPickerHandle(const ColorScheme &s) {
    auto *handle = new QWidget;
    handle->setObjectName(QStringLiteral("sheetDragHandle"));
    handle->setFixedSize(32, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(statusCss(schemeColor(s.onSurfaceVariant, 0.3))));
    return handle;
}

} // namespace

// The list is built at the first call and lives until the program ends, so references into it stay
// valid. The first entry doubles as the fallback of fromStatus and has to stay "not_started".
const QList<ItemStatusConfig> &ItemStatusConfig::all() {
    static const QList<ItemStatusConfig> configs = {
        {QStringLiteral("not_started"), QStringLiteral("未开始"), QStringLiteral("circle"), notStartedColor,
         notStartedBgColor},
        {QStringLiteral("in_progress"), QStringLiteral("进行中"), QStringLiteral("refresh-cw"), inProgressColor,
         inProgressBgColor},
        {QStringLiteral("paused"), QStringLiteral("暂停"), QStringLiteral("pause"), pausedColor, pausedBgColor},
        {QStringLiteral("completed"), QStringLiteral("已完成"), QStringLiteral("circle-check"), completedColor,
         completedBgColor},
    };
    return configs;
}

QStringList ItemStatusConfig::statusList() {
    QStringList list;
    for (const ItemStatusConfig &c : all())
        list.append(c.status);
    return list;
}

const ItemStatusConfig &ItemStatusConfig::fromStatus(const QString &status) {
    for (const ItemStatusConfig &c : all())
        if (c.status == status)
            return c;
    return all().front();
}

bool ItemStatusConfig::isCompleted(const QString &status) { return status == u"completed"; }

// The steps form a ring: not_started, in_progress, paused, completed, then not_started again. An
// unknown value moves to in_progress, just as "not_started" does.
QString ItemStatusConfig::nextStatus(const QString &status) {
    if (status == u"in_progress")
        return QStringLiteral("paused");
    if (status == u"paused")
        return QStringLiteral("completed");
    if (status == u"completed")
        return QStringLiteral("not_started");
    return QStringLiteral("in_progress");
}

// The strings are taken by value because the coroutine suspends while the sheet is open, when a
// caller's temporaries may be gone. A null context gives no value at once.
QCoro::Task<std::optional<QString>> showStatusPicker(QWidget *context, QString currentStatus, QString title) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        co_return std::nullopt;
    const ColorScheme s = schemeOf(context);
    // Shared between the rows and the coroutine, so it lasts as long as either needs it. It stays
    // empty unless a row is tapped, which is how a dismissed sheet returns none.
    auto picked = std::make_shared<std::optional<QString>>();

    auto *panel = new StatusPickerPanel(schemeColor(s.surface));
    panel->setObjectName(QStringLiteral("statusPicker"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    column->addWidget(statusPickerHandle(s), 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("statusPickerTitle"));
    QFont titleFont = heading->font();
    titleFont.setPixelSize(scaledTextPixels(14));
    titleFont.setWeight(QFont::DemiBold);
    heading->setFont(titleFont);
    heading->setContentsMargins(16, 8, 16, 8);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(schemeColor(s.onSurface).name()));
    column->addWidget(heading);

    QPointer<QWidget> panelGuard(panel);
    for (const ItemStatusConfig &config : ItemStatusConfig::all()) {
        // Compared with the raw string, not through fromStatus: for "draft" or another unknown
        // value no row is marked as current.
        const bool current = config.status == currentStatus;
        const QColor foreground = config.foreground(s);
        const QString value = config.status;
        // The choice is stored before the sheet is closed, so it is in place when the coroutine
        // resumes. The guard turns null if the panel is destroyed, and the close is then skipped.
        auto *row = new StatusTapArea([panelGuard, picked, value] {
            *picked = value;
            if (panelGuard)
                if (auto *host = qobject_cast<BottomSheetHost *>(panelGuard->parentWidget()))
                    host->close();
        });
        row->setObjectName(QStringLiteral("statusPickerRow"));
        row->setProperty("status", config.status);
        row->setMinimumHeight(48);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 8, 24, 8);
        line->setSpacing(16);
        line->addWidget(new LucideIcon(config.icon, 24, foreground));
        auto *label = new QLabel(config.label);
        label->setObjectName(QStringLiteral("statusPickerLabel"));
        QFont labelFont = label->font();
        labelFont.setPixelSize(scaledTextPixels(14));
        labelFont.setWeight(current ? QFont::DemiBold : QFont::Normal);
        label->setFont(labelFont);
        label->setStyleSheet(
            QStringLiteral("color: %1;").arg(statusCss(current ? foreground : schemeColor(s.onSurface))));
        // The label takes all the spare width, which pushes the check mark to the right edge.
        line->addWidget(label, 1);
        if (current) {
            auto *check = new LucideIcon(QStringLiteral("check"), 20, foreground);
            check->setObjectName(QStringLiteral("statusPickerCheck"));
            line->addWidget(check);
        }
        // The icon, label and check mark let the mouse through, so a click on them lands on the
        // row. This has to come after the last child is added, since it reaches only those
        // present.
        for (QWidget *child : row->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(row);
    }
    column->addSpacing(8);

    // The sheet is as tall as its content, within the window.
    const int height = std::max(1, window->height());
    // Content 300 high in a window of 800 gives a share of 0.375. Content of 900 would give 1.125
    // and is held at 0.95, while very low content gets at least 0.05.
    const double share = std::clamp(double(panel->sizeHint().height()) / height, 0.05, 0.95);
    co_await BottomSheetHost::present(context, panel, share, share, share);
    co_return *picked;
}

QWidget *buildStatusIcon(const ColorScheme &scheme, const QString &status, double size, std::function<void()> onTap,
                         QWidget *parent) {
    const ItemStatusConfig &config = ItemStatusConfig::fromStatus(status);
    auto *area = new StatusTapArea(std::move(onTap), parent);
    area->setObjectName(QStringLiteral("statusIcon"));
    // Holds the status of the entry found, so an unknown value reads as "not_started" here.
    area->setProperty("status", config.status);
    // Rounded up so that a fractional size is not cut: 13.5 gives a side of 14.
    const int side = int(std::ceil(size));
    area->setFixedSize(side, side);
    auto *layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *icon = nullptr;
    if (status == u"in_progress")
        icon = new SpinningIcon(config.icon, size, config.foreground(scheme));
    else
        icon = new LucideIcon(config.icon, size, config.foreground(scheme));
    // Lets clicks through to the area around the icon, which holds the action.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    return area;
}

QWidget *buildStatusBadge(const ColorScheme &scheme, const QString &status, QWidget *parent) {
    const ItemStatusConfig &config = ItemStatusConfig::fromStatus(status);
    auto *badge = new QLabel(config.label, parent);
    badge->setObjectName(QStringLiteral("statusBadge"));
    QFont font = badge->font();
    font.setPixelSize(scaledTextPixels(10));
    font.setWeight(QFont::Medium);
    badge->setFont(font);
    // The selector matches the object name set above; renaming one without the other loses the
    // badge's colours and padding.
    badge->setStyleSheet(QStringLiteral("QLabel#statusBadge { color: %1; background: %2; border-radius: 6px; "
                                        "padding: 2px 6px; }")
                             .arg(statusCss(config.foreground(scheme)),
                                  statusCss(config.background(scheme))));
    // Keeps a layout from stretching the badge, so the background stays close around its text.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

} // namespace zorv
