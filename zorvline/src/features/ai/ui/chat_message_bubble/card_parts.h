#pragma once
// Small building blocks of the chat's cards: labels, icons, boxes and rows.
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

class QHBoxLayout;

namespace zorv::card_parts {

// One line, cut with an ellipsis at the width it is given, its whole text as the tooltip;
// the text can change in place.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
    const QString &fullText() const { return _full; }
    void setFullText(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    QSize minimumSizeHint() const override;

private:
    void refresh();
    QString _full;
};


struct TextStyle {
    int pixelSize = 13;
    int weight = 400;
    std::optional<QColor> color;
    bool monospace = false;
    bool wrap = false;
    bool elide = false;
};

// A label; an eliding one keeps one line and cuts with "…".
QLabel *label(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
QWidget *icon(const QString &name, double size, const QColor &color, QWidget *parent = nullptr);
// A rounded box around a layout of its own.
QFrame *box(const QColor &background, std::optional<QColor> border = std::nullopt, int radius = 6,
            QWidget *parent = nullptr);
// A horizontal row of widgets, `gap` apart, with no margins.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets, int gap = 4);
QFont monospaceFont(int pixelSize);

// A card's colours are taken from the theme when it is built, which may come before its page
// switched theme: `rebuild` runs again on every change of the desktop theme.
void followThemeChanges(QWidget *card, std::function<void()> rebuild);
// Removes what a build put into the card (its layout and its child widgets).
void clearCardContent(QWidget *card);

} // namespace zorv::card_parts
