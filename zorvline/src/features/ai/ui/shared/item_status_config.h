#pragma once
// The work statuses of the agent's to-dos and specs: each value's label, icon and
// colours (functions of the colour scheme, so they follow light and dark), the
// value unknown ones count as, and the order a click advances through. The
// views built on it: the status picker, the status icon and the status badge.
#include "kit/theme/color_scheme.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zorv {

struct ItemStatusConfig {
    QString status;
    QString label;
    QString icon;
    QColor (*foreground)(const ColorScheme &scheme);
    QColor (*background)(const ColorScheme &scheme);

    // The four configurations in display order.
    static const QList<ItemStatusConfig> &all();
    static QStringList statusList();
    // "draft", "pending" and unknown values give the "not_started" configuration.
    static const ItemStatusConfig &fromStatus(const QString &status);
    // Exact comparison: "Completed" is not completed.
    static bool isCompleted(const QString &status);
    static QString nextStatus(const QString &status);
};

// A bottom sheet listing the four statuses; the value picked, none when dismissed.
QCoro::Task<std::optional<QString>> showStatusPicker(QWidget *context, QString currentStatus, QString title);

// The status icon in its foreground colour, spinning for exactly "in_progress";
// a tap runs `onTap` when one is given.
QWidget *buildStatusIcon(const ColorScheme &scheme, const QString &status, double size,
                         std::function<void()> onTap = {}, QWidget *parent = nullptr);

// The label on its background colour, 10-pixel text, padding 6 by 2, radius 6.
QWidget *buildStatusBadge(const ColorScheme &scheme, const QString &status, QWidget *parent = nullptr);

} // namespace zorv
