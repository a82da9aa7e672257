#pragma once
// Small views of the block editor that its blocks share: a view that claims a pointer and
// reports its moves, a holder that rebuilds its content when the editor's modal notifier
// fires, and the size a view takes before it is shown.
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>

class QMouseEvent;

namespace zorv::editor {

class ModalController;

// Takes the primary button pressed on it, so the views behind it (the editor) never see the
// press, and reports every move while the button is held with the move since the last one.
class MoveGestureWidget : public QWidget {
    Q_OBJECT
public:
    using OnMove = std::function<void(QMouseEvent &event, QPointF delta)>;
    explicit MoveGestureWidget(OnMove onMove, QWidget *parent = nullptr);
    bool isHeld() const { return _held; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    OnMove _onMove;
    QPointF _last;
    bool _held = false;
};

// Shows what its builder makes, made again on every notification of the modal controller (the
// old content goes once its events are done). The controller must outlive the container.
class ModalContainer : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *parent)>;
    ModalContainer(ModalController &controller, Builder builder, const QString &name, QWidget *parent = nullptr);
    ~ModalContainer() override;
    QWidget *content() const { return _content; }
    int builds() const { return _builds; }

private:
    void rebuild();
    ModalController &_controller;
    Builder _builder;
    QPointer<QWidget> _content;
    int _listener = 0;
    int _builds = 0;
};

// The size the view takes laid out within `maximum`, measured without showing it; prints
// how long the measuring took.
QSizeF calcWidgetSize(QWidget *view, QSizeF maximum);

} // namespace zorv::editor
