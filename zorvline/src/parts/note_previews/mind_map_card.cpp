/*
 * Shows a mind-map thumbnail as a child widget over a rounded surface that the card paints itself.
 * build() asks the controller for its render key and swaps the renderer when that key differs from
 * the one last shown, so an unchanged note keeps its widget. A theme change repaints the surface
 * through the connection made in the constructor.
 */
#include "parts/note_previews/mind_map_card.h"
#include "moc_mind_map_card.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "parts/note_previews/drawboard_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "parts/note_previews/mind_map_preview_renderer.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zorv {

MindMapCard::MindMapCard(MindMapCardController *controller, std::optional<double> availableHeight, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MindMapCard"));
    setFixedHeight(int(resolvePreviewHeight(availableHeight)));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

MindMapPreviewRenderer *MindMapCard::renderer() const { return _renderer; }

MindMapCardController *MindMapCard::cardController() const { return qobject_cast<MindMapCardController *>(controller()); }

double MindMapCard::resolvePreviewHeight(std::optional<double> availableHeight) {
    return DrawboardCard::resolvePreviewHeight(availableHeight);
}

void MindMapCard::build() {
    MindMapCardController *c = cardController();
    if (!c)
        return;
    // A changed note gives a new renderer.
    const QString key = c->renderKey();
    // The pointer is tested as well as the key: a QPointer turns null when its widget is destroyed
    // elsewhere, and an equal key must then still build a new renderer.
    if (_renderer && key == _shownKey)
        return;
    if (_renderer)
        delete _renderer.data();
    _renderer = new MindMapPreviewRenderer(c->previewData(), this);
    _shownKey = key;
    layout()->addWidget(_renderer);
    _renderer->show();
}

void MindMapCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace zorv
