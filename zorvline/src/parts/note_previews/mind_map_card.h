#pragma once
// The preview box of a mind-map note's card: the laid-out thumbnail of the map on
// the neutral surface, its height the available height kept between 120 and 180.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <optional>

namespace zorv {

class MindMapCardController;
class MindMapPreviewRenderer;

class MindMapCard : public ui::MvcView {
    Q_OBJECT
public:
    MindMapCard(MindMapCardController *controller, std::optional<double> availableHeight = std::nullopt,
                QWidget *parent = nullptr);
    MindMapCardController *cardController() const;
    MindMapPreviewRenderer *renderer() const;
    static double resolvePreviewHeight(std::optional<double> availableHeight);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<MindMapPreviewRenderer> _renderer;
    QString _shownKey;
};

} // namespace zorv
