#pragma once
// Parts the detail panel's tabs share: the empty state of a list (a faint icon over a muted
// line, centred) and the transparent vertical scroll area around a tab's content.
#include <QString>

class QScrollArea;
class QWidget;

namespace zorv {

struct DetailPanelParts {
    // The line carries the object name "emptyText".
    static QWidget *emptyState(const QString &icon, const QString &text);
    static QScrollArea *scroll(QWidget *content);
};

} // namespace zorv
