#pragma once
// The common steps of a result card: the header, body lines only when there is a
// result, an open button only when the call did not fail, all inside the frame.
#include "features/ai/ui/function_result_renderers/function_result_renderer.h"

#include <QColor>

#include <functional>

class QVBoxLayout;
class QLabel;

namespace zorv {

class ResultCardBuilder {
public:
    // With `header` false the card starts with no header (the caller builds its own).
    ResultCardBuilder(FunctionResultRenderer &renderer, QWidget *context, const ChatMessage &message,
                      bool header = true);

    FunctionResultRenderer &renderer;
    QWidget *context;
    const ChatMessage &message;
    const bool failed;
    const std::optional<Json> result;

    void gap(int pixels);
    QLabel *titleLine(const QString &text);
    // Small, 60 % on-surface; at most `maxLines`, cut with an ellipsis.
    QLabel *secondaryLine(const QString &text, int maxLines = 1);
    // Monospace; at most `maxLines`.
    QLabel *codeLine(const QString &text, int pixelSize, int maxLines, std::optional<QColor> colour = std::nullopt,
                     int weight = 400);
    QLabel *smallText(const QString &text, std::optional<QColor> colour = std::nullopt);
    QWidget *chip(const QString &text, int pixelSize, bool monospace = false, double backgroundAlpha = 1.0,
                  int weight = 500);
    void add(QWidget *widget);
    // Only for a call that did not fail.
    void openButton(const QString &label, std::function<void()> onTap);
    // An item card: surface colour, small radius; its column to fill.
    QVBoxLayout *itemCard();
    QWidget *finish();
    // The frame tint stays off (the existence view).
    QWidget *finishUntinted();

    QVBoxLayout *column() const { return _column; }

private:
    QWidget *_content;
    QVBoxLayout *_column;
};

// A label cut with "…" after at most `maxLines` lines at its width.
QLabel *clampedLabel(const QString &text, const QFont &font, const QColor &colour, int maxLines);

} // namespace zorv
