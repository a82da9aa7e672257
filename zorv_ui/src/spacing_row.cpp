/*
 * Places the given children side by side with fixed gaps, all in the constructor, and turns the
 * main-axis settings into stretches and a size policy.
 */
#include "zorv_ui/spacing_row.h"

#include <QHBoxLayout>

namespace zorv::ui {

SpacingRow::SpacingRow(Settings settings, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0); // the gaps are the spacing boxes alone
    const bool fill = settings.mainAxisSize == MainAxisSize::max;
    // Stretches at both ends share the spare width, which centres the children; a single one
    // pushes them to the other side.
    if (fill && (settings.mainAxisAlignment & (Qt::AlignRight | Qt::AlignHCenter)))
        row->addStretch(1);
    for (int i = 0; i < settings.children.size(); ++i) {
        if (i > 0)
            row->addSpacing(settings.spacing);
        row->addWidget(settings.children[i], 0, settings.crossAxisAlignment);
    }
    if (fill && (settings.mainAxisAlignment & (Qt::AlignLeft | Qt::AlignHCenter)))
        row->addStretch(1);
    setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Preferred);
}

} // namespace zorv::ui
