#pragma once
// The preview box of a drawboard note's card: the read-only board once its
// canvas preview is loaded, else a text fallback (the board's texts and a status
// line). Its height is the available height kept between 120 and 180.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <optional>

namespace zorv {

class DrawboardCardController;

class DrawboardCard : public ui::MvcView {
    Q_OBJECT
public:
    // The desktop card loads the board after its first frame; the phone card asks itself.
    DrawboardCard(DrawboardCardController *controller, bool loadPreviewOnBuild,
                  std::optional<double> availableHeight = std::nullopt, QWidget *parent = nullptr);
    ~DrawboardCard() override;

    DrawboardCardController *cardController() const;
    // 120 when unbounded, not a number or not positive; at most 180.
    static double resolvePreviewHeight(std::optional<double> availableHeight);
    // The canvas preview shown now, or null while the fallback shows.
    QWidget *canvasPreview() const { return _preview; }
    QWidget *fallback() const { return _fallback; }

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool _loadPreviewOnBuild;
    QPointer<QWidget> _preview;
    QPointer<QWidget> _fallback;
    size_t _shownKey = 0;
    const void *_shownController = nullptr;
};

// The texts shown while the board is not drawn.
class DrawboardCardFallback : public QWidget {
    Q_OBJECT
public:
    explicit DrawboardCardFallback(const DrawboardCardController &controller, QWidget *parent = nullptr);
    // The status line for the controller's state.
    static QString statusMessage(const DrawboardCardController &controller);
    QString headline() const { return _headline; }
    QString secondLine() const { return _secondLine; }

private:
    QString _headline;
    QString _secondLine;
};

} // namespace zorv
