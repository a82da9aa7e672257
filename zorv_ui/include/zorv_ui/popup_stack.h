#pragma once
// A stack whose children are placed next to anchor rectangles: each child has
// a preferred alignment, an optional fallback taken when it overflows on fewer
// axes, and may be clamped into the stack. Popups put one stack over the whole
// window, so anchors are in window coordinates.
#include "zorv_ui/popup_placement.h"

#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace zorv::ui {

using editor::Alignment;
using editor::alignRect;
using editor::VerticalAlignment;

// The placement of one child (what a positioned child of the stack carries).
struct PopupPosition : editor::PopupPlacement {
    std::optional<QSizeF> size;     // a fixed width and height; else the child's natural size, at most the stack's
    std::optional<QPointF> topLeft; // the positioned offset; (0, 0) when absent

    bool operator==(const PopupPosition &other) const = default;
};

class PopupStack : public QWidget {
    Q_OBJECT
public:
    explicit PopupStack(QWidget *parent = nullptr);

    // Takes the child and places it.
    void addPopup(QWidget *child, const PopupPosition &position);
    // Lays the stack out again only when the position changed.
    void setPopupPosition(QWidget *child, const PopupPosition &position);
    PopupPosition popupPosition(QWidget *child) const;
    QList<QWidget *> popups() const; // in child order

    // Places every child for the stack's current size.
    void relayout();
    // Where the visible children are, in the stack's coordinates.
    QRegion popupRegion() const;

Q_SIGNALS:
    void laidOut();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> child;
        PopupPosition position;
    };
    QList<Entry> _entries;
    bool _relayoutScheduled = false;
};

} // namespace zorv::ui
