#pragma once
// One layer of the inspector's layer list: a drag handle, a layer icon, the name, a visibility
// button and a delete button (disabled with "至少保留一个图层" when it is the only layer); a tap
// elsewhere activates the layer; the active layer's row is highlighted.
#include "zorv_draw/layers/canvas_layer.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace zorv::draw {

class LayerRow : public QWidget {
    Q_OBJECT
public:
    LayerRow(const CanvasLayer &layer, int index, bool isActive, bool canDelete, QWidget *parent = nullptr);

    const CanvasLayer &layer() const { return _layer; }
    int index() const { return _index; }
    bool isActive() const { return _active; }
    QWidget *handle() const { return _handle; }
    QToolButton *visibilityButton() const { return _eye; }
    QToolButton *deleteButton() const { return _delete; }
    QLabel *nameLabel() const { return _name; }

Q_SIGNALS:
    void activateRequested();
    void toggleVisibilityRequested();
    void deleteRequested();
    // The handle pressed, moved and released, in the row's coordinates.
    void handlePressed(QPoint at);
    void handleMoved(QPoint at);
    void handleReleased(QPoint at);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CanvasLayer _layer;
    int _index;
    bool _active;
    QWidget *_handle = nullptr;
    QLabel *_name = nullptr;
    QToolButton *_eye = nullptr;
    QToolButton *_delete = nullptr;
};

} // namespace zorv::draw
