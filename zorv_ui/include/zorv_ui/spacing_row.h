#pragma once
// A row of views with a fixed gap between each two neighbours (none before the
// first or after the last), aligned to the end by default, children centred
// across.
#include <QList>
#include <QWidget>

namespace zorv::ui {

enum class MainAxisSize { min, max };

struct SpacingRowSettings {
    QList<QWidget *> children;
    int spacing = 8;
    Qt::Alignment mainAxisAlignment = Qt::AlignRight; // AlignLeft, AlignHCenter or AlignRight (the end)
    MainAxisSize mainAxisSize = MainAxisSize::max;
    Qt::Alignment crossAxisAlignment = Qt::AlignVCenter;
};

class SpacingRow : public QWidget {
    Q_OBJECT
public:
    using Settings = SpacingRowSettings;
    explicit SpacingRow(Settings settings, QWidget *parent = nullptr);
};

} // namespace zorv::ui
