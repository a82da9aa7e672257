/*
 * Shows a note's drawboard as a rounded card, either as a drawn preview or as a short text when
 * the controller has no preview to offer. DrawboardCard::build() makes that choice on each run and
 * keeps one child at a time, leaving the present one in place when it would look the same. The
 * fallback takes its wording from the controller's state, plain text and title. Colours are looked
 * up when painting, so a theme change only needs a repaint of the card.
 */
#include "parts/note_previews/drawboard_card.h"
#include "moc_drawboard_card.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "parts/note_previews/drawboard_card_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"
#include "kit/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// The board on the canvas colour, clipped to the card's rounded box.
class DrawboardCardCanvas : public ZorvLineDrawboardPreview {
public:
    using ZorvLineDrawboardPreview::ZorvLineDrawboardPreview;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // Clips the board to the same 8 px corners that the card's own background is drawn with.
        p.setClipPath(clip);
        const DesktopTheme &theme = currentDesktopTheme();
        // Both colours are set on every paint and before paintPreview, so the drawing follows the
        // current theme without a rebuild.
        setBackgroundColor(DesktopLayoutTokens::drawboardCanvasBackgroundColor(theme));
        // Unset colours in the theme's ink, as the board's canvas draws them.
        setInkColor(DesktopLayoutTokens::textColor(theme));
        paintPreview(p, QSizeF(size()));
    }
};

} // namespace

DrawboardCard::DrawboardCard(DrawboardCardController *controller, bool loadPreviewOnBuild,
                             std::optional<double> availableHeight, QWidget *parent)
    : ui::MvcView(controller, parent), _loadPreviewOnBuild(loadPreviewOnBuild) {
    setObjectName(QStringLiteral("DrawboardCard"));
    // The height is settled at construction and fractions are cut off: 150.7 becomes 150.
    setFixedHeight(int(resolvePreviewHeight(availableHeight)));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

DrawboardCard::~DrawboardCard() = default;

DrawboardCardController *DrawboardCard::cardController() const {
    // Gives null when the controller is missing or of another type; build() then leaves the card
    // as it is.
    return qobject_cast<DrawboardCardController *>(controller());
}

double DrawboardCard::resolvePreviewHeight(std::optional<double> availableHeight) {
    // A missing, infinite, NaN, zero or negative height gives 120. Other values are only capped:
    // 90 stays 90 and 400 becomes 180.
    if (!availableHeight || !std::isfinite(*availableHeight) || *availableHeight <= 0)
        return 120;
    return std::min(*availableHeight, 180.0);
}

void DrawboardCard::build() {
    DrawboardCardController *c = cardController();
    if (!c)
        return;
    c->attachView(this);
    // Read before the load is scheduled, so this run shows what the controller already had. The
    // shared pointer keeps the preview alive until the canvas has been given it.
    const std::shared_ptr<ZorvLineDrawboardPreviewController> preview = c->previewController();
    if (_loadPreviewOnBuild)
        c->schedulePreviewLoad();
    auto *box = static_cast<QVBoxLayout *>(layout());
    if (preview) {
        // A changed board or note gives a fresh preview view.
        const size_t key = c->previewKey();
        // Both the key and the controller must match. With the key alone, a replaced controller
        // would leave the canvas tied to the previous one.
        if (_preview && _shownKey == key && _shownController == preview.get())
            return;
        if (_fallback)
            delete _fallback.data();
        if (_preview)
            delete _preview.data();
        ZorvLineDrawboardPreview::Options options;
        options.showGrid = true;
        options.useSavedViewport = false;
        options.fitPadding = 18;
        auto *canvas = new DrawboardCardCanvas(preview, options, this);
        canvas->setObjectName(QStringLiteral("DrawboardCardCanvas"));
        _preview = canvas;
        _shownKey = key;
        _shownController = preview.get();
        box->addWidget(canvas);
        // On a rebuild the card may already be on screen, and constructing a child does not make
        // it visible there.
        canvas->show();
        return;
    }
    if (_preview)
        delete _preview.data();
    _shownController = nullptr;
    // The new fallback is made first because its constructor works out the texts to compare. If
    // the one on display has the same two lines, the new one is thrown away and the display stays
    // untouched.
    auto *fallback = new DrawboardCardFallback(*c, this);
    if (_fallback) {
        auto *old = qobject_cast<DrawboardCardFallback *>(_fallback.data());
        if (old && old->headline() == fallback->headline() && old->secondLine() == fallback->secondLine()) {
            delete fallback;
            return;
        }
        delete _fallback.data();
    }
    _fallback = fallback;
    box->addWidget(fallback);
    fallback->show();
}

void DrawboardCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

QString DrawboardCardFallback::statusMessage(const DrawboardCardController &c) {
    // The order matters: content that is too large is reported as such even if the preview also
    // counts as unavailable. The last message remains for a board with neither condition.
    if (c.hasSafePreviewFallback())
        return QStringLiteral("白板内容较大，已使用文本摘要");
    if (c.previewUnavailable())
        return QStringLiteral("白板内容暂时无法预览");
    return QStringLiteral("暂无白板内容");
}

DrawboardCardFallback::DrawboardCardFallback(const DrawboardCardController &c, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DrawboardCardFallback"));
    const QString status = statusMessage(c);
    const QString plain = c.plainText().trimmed();
    bool strongHeadline = false;
    // The note's own text comes first, with the status below it. Without text the status moves up
    // as an emphasised headline and the title goes below: an empty note titled "Plan" shows the
    // status, then "Plan".
    if (!plain.isEmpty()) {
        _headline = plain;
        _secondLine = status;
    } else {
        _headline = status;
        _secondLine = c.title().trimmed();
        strongHeadline = true;
    }
    // A title or text equal to the status message would otherwise appear twice.
    if (_secondLine == _headline)
        _secondLine.clear();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *icon = new LucideIcon(QStringLiteral("presentation"), 20.0);
    // A builder rather than a fixed colour, so the icon's colour can be worked out again from the
    // current theme.
    icon->setColorBuilder([] { return currentDesktopTheme().primary; });
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(4);
    col->setContentsMargins(0, 0, 0, 0);
    // Line breaks as the text layout knows them.
    QString headline = _headline;
    headline.replace(u'\n', QChar::LineSeparator);
    // The emphasised status is heavier but fainter than real note text, which keeps the normal
    // weight and colour.
    auto *head = new DesktopText(headline, [strongHeadline](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 13;
        s.height = 1.45;
        s.weight = strongHeadline ? 600 : 400;
        s.color = strongHeadline ? DesktopLayoutTokens::neutralFaintColor(t) : DesktopLayoutTokens::neutralTextColor(t);
        return s;
    }, 2);
    head->setObjectName(QStringLiteral("DrawboardCardHeadline"));
    col->addWidget(head);
    // No widget is added for an empty second line, so the column has no stray gap.
    if (!_secondLine.isEmpty()) {
        QString second = _secondLine;
        // Unlike the headline, the second line loses its breaks and runs on as a single line.
        second.replace(u'\n', u' ');
        auto *line = new DesktopText(second, [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 12;
            s.color = DesktopLayoutTokens::neutralMutedColor(t);
            return s;
        }, 1);
        line->setObjectName(QStringLiteral("DrawboardCardSecondLine"));
        col->addWidget(line);
    }
    // Takes up the spare height so that the texts stay at the top, level with the icon.
    col->addStretch(1);
    row->addLayout(col, 1);
}

} // namespace zorv
