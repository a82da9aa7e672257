#pragma once
// The spinning arc the note views show while they load.
#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;

namespace zorv {

class NoteProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit NoteProgressIndicator(double size = 36, std::optional<QColor> color = std::nullopt,
                                   QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<QColor> _color;
    QTimer *_timer;
    int _angle = 0;
};

} // namespace zorv
