/*
 * Draws a linked note as a card on the board and turns presses on it into opening or previewing
 * that note. Registration puts one shared builder into the widget registry and fills the open,
 * preview and paint hooks that are still empty; the builder then makes a card view for an element
 * at a given level of detail. The view keeps a copy of the note data, picks its colours and texts
 * from the note's status and type, and paints from its own top left corner. Button geometry comes
 * from one function used by both painting and hit testing, so what is drawn and what reacts stay
 * in step.
 */
#include "parts/editor/drawboard/zorv_draw_note_card_builder.h"

#include "core/navigation/navigation_helper.h"
#include "parts/editor/drawboard/drawboard_note_preview_panel.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "core/utils/zorv_date_utils.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/tools/canvas_tool.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

namespace zorv {

namespace {

// Matches by substring after trimming and lowercasing, so " MindMap " matches "mind". The words
// must be given in lower case. An empty type matches none of them and falls to the caller's
// default.
bool noteCardTypeIs(const QString &type, std::initializer_list<const char *> words) {
    const QString t = type.trimmed().toLower();
    for (const char *w : words)
        if (t.contains(QLatin1String(w)))
            return true;
    return false;
}

// Lines of the text in the font within the width, at most maxLines, the last cut with "…".
QStringList noteCardLines(const QString &text, const QFont &font, double width, int maxLines) {
    // A maxLines of 0 has to leave here: the loop compares the count after adding a line, so it
    // would never equal 0 and the whole text would be laid out. Cards with no room for body text
    // rely on this.
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's length is read, because it decides where the
        // line breaks.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
        if (lines.size() == maxLines) {
            // When text remains past the last allowed line, that line is rebuilt from everything
            // after its start and elided to the width. With maxLines 2 and text filling five
            // lines, the second entry starts where line two starts and ends in "…". simplified()
            // folds line breaks into spaces so the result stays on one line.
            if (line.textStart() + line.textLength() < text.size()) {
                const QFontMetricsF fm(font);
                lines.last() = fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            }
            break;
        }
    }
    layout.endLayout();
    return lines;
}

// Takes the top of the first line and returns the y just below the last, so the caller can stack
// the next block there; with no lines it returns the starting y. The pen is left to the caller,
// while the font stays set on the painter.
double noteCardDrawLines(QPainter &p, const QStringList &lines, const QFont &font, QPointF at) {
    p.setFont(font);
    const QFontMetricsF fm(font);
    double y = at.y();
    for (const QString &l : lines) {
        // drawText wants a baseline, so the ascent is added to the line's top.
        p.drawText(QPointF(at.x(), y + fm.ascent()), l.trimmed());
        y += fm.height();
    }
    return y;
}

// Sized in pixels, not points, so text keeps its proportion to the fixed pixel paddings of the
// card. The lower bound of 1 is there because Qt rejects a pixel size of 0 or less.
QFont noteCardFont(double size, int weight) {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// One card on the board. The detail level is fixed at construction, while update() can swap in new
// note data later without touching a pending tap or an armed button.
class ZorvDrawNoteCardView : public draw::CanvasEmbeddedView {
public:
    ZorvDrawNoteCardView(const draw::CanvasWidgetElement &element, const draw::CanvasWidgetBuildContext &context,
                         draw::CanvasWidgetRenderDetail detail)
        : _detail(detail) {
        update(element, context);
    }

    void update(const draw::CanvasWidgetElement &element, const draw::CanvasWidgetBuildContext &context) override {
        _id = element.id();
        _data = ZorvDrawNoteCardData::fromWidgetData(element.widgetData());
        _controller = context.controller;
        // Taking the size from the element lets buttonAt() work before the first paint; a full
        // paint later replaces it with the size really painted.
        const draw::Rect r = element.worldRect();
        _size = QSizeF(r.width(), r.height());
    }

    // The painter is saved and restored around the drawing because the helpers change its pen,
    // brush, font and render hints.
    void paint(QPainter &p, QSizeF size) override {
        const ZorvDrawNoteCardPalette palette = ZorvDrawNoteCardPalette::forData(_data);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), size);
        switch (_detail) {
        case draw::CanvasWidgetRenderDetail::color:
            p.fillRect(box, palette.solidFill);
            break;
        // Plain block with a centred title, for a card too small to be worth its full layout. The
        // text wraps but is not elided.
        case draw::CanvasWidgetRenderDetail::colorWithText: {
            p.fillRect(box, palette.solidFill);
            p.setPen(palette.textOnSolid);
            p.setFont(noteCardFont(15, 800));
            p.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, ZorvDrawNoteCardTexts::displayTitle(_data));
            break;
        }
        case draw::CanvasWidgetRenderDetail::thumbnail:
            paintThumbnail(p, box, palette);
            break;
        case draw::CanvasWidgetRenderDetail::full:
            paintFull(p, box, palette);
            break;
        }
        p.restore();
    }

    // Selects the card first, so a press on a button selects it too. Then it either arms a button,
    // which acts on release, or counts the press towards a double tap, which opens the note on the
    // second press.
    void pointerPress(int pointer, QPointF local) override {
        if (_controller)
            _controller->setSelection({_id});
        // A press on a button is no tap of the card.
        _pressedButton = buttonAt(local);
        _buttonPointer = pointer;
        if (_pressedButton != ZorvDrawNoteCardButton::none)
            return;
        // Two presses at most 300 ms apart make a double tap. The second one resets _lastTap to 0,
        // so a third quick press starts a new pair: presses at 1000, 1200 and 1350 ms open the
        // note once, at 1200.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const bool second = _lastTap > 0 && now - _lastTap <= 300;
        _lastTap = second ? 0 : now;
        if (!second || !ZorvDrawNoteCardTexts::isOpenable(_data))
            return;
        // Double tap opens the note with the select tool alone; under another tool, or once the
        // controller is gone, the press has done its work by selecting.
        draw::CanvasTool *tool = _controller ? _controller->currentTool() : nullptr;
        if (!tool || tool->id() != QLatin1String("select"))
            return;
        if (ZorvDrawNoteCardBuilder::openNote)
            ZorvDrawNoteCardBuilder::openNote(_data.noteUuid);
    }

    // A button fires when the same pointer is released over the same button it pressed; sliding
    // off before release calls it off. The armed state is cleared before the hooks run, so it
    // can't linger whatever they do.
    void pointerRelease(int pointer, QPointF local) override {
        const ZorvDrawNoteCardButton pressed = _pressedButton;
        _pressedButton = ZorvDrawNoteCardButton::none;
        if (pointer != _buttonPointer || pressed == ZorvDrawNoteCardButton::none || buttonAt(local) != pressed)
            return;
        if (pressed == ZorvDrawNoteCardButton::preview && ZorvDrawNoteCardBuilder::previewNote)
            ZorvDrawNoteCardBuilder::previewNote(ZorvDrawNoteCardBuilder::previewSeedOf(_data));
        else if (pressed == ZorvDrawNoteCardButton::open && ZorvDrawNoteCardBuilder::openNote)
            ZorvDrawNoteCardBuilder::openNote(_data.noteUuid);
    }

    // A cancelled gesture disarms the button, so a later release finds nothing to fire.
    void pointerCancel(int) override { _pressedButton = ZorvDrawNoteCardButton::none; }

private:
    // The buttons are on the full card of an openable note only.
    ZorvDrawNoteCardButton buttonAt(QPointF local) const {
        // Same condition as the drawing of the buttons in paintFull(), so no invisible button can
        // react. An empty size has no usable geometry.
        if (_detail != draw::CanvasWidgetRenderDetail::full || !ZorvDrawNoteCardTexts::isOpenable(_data) || _size.isEmpty())
            return ZorvDrawNoteCardButton::none;
        for (ZorvDrawNoteCardButton b : {ZorvDrawNoteCardButton::preview, ZorvDrawNoteCardButton::open})
            if (zorvDrawNoteCardButtonRect(_size, b).contains(local))
                return b;
        return ZorvDrawNoteCardButton::none;
    }

    void paintChip(QPainter &p, QPointF at, const ZorvDrawNoteCardPalette &palette) const {
        const QFont font = noteCardFont(11, 800);
        const QString label = ZorvDrawNoteCardTexts::noteTypeLabel(_data);
        // The 38 covers what surrounds the label: 9 before the icon, 14 for the icon, 4 between
        // icon and text, 9 at the right end, and 2 spare against rounding. A label 50 wide gives a
        // chip of 88.
        const double w = QFontMetricsF(font).horizontalAdvance(label) + 38;
        const QRectF chip(at, QSizeF(w, 22));
        p.setPen(QPen(palette.chipBorder, 1));
        p.setBrush(palette.chipFill);
        // The radius is half the height of 22, which makes the ends full half circles.
        p.drawRoundedRect(chip, 11, 11);
        LucideIconRenderer::paint(p, QRectF(chip.left() + 9, chip.top() + 4, 14, 14),
                                  {ZorvDrawNoteCardTexts::typeIcon(_data), 14, palette.accent});
        p.setPen(palette.accent);
        p.setFont(font);
        p.drawText(chip.adjusted(27, 0, -9, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

    void paintFull(QPainter &p, const QRectF &box, const ZorvDrawNoteCardPalette &palette) {
        p.setPen(QPen(palette.border, 1));
        p.setBrush(palette.background);
        // The half pixel inset keeps the 1 pixel border inside the box and on whole pixels, so it
        // is neither clipped nor blurred at scale 1.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        const double pad = 14;
        paintChip(p, QPointF(pad, pad), palette);
        // Hit testing follows the size painted here, which is why this method is not const.
        _size = box.size();
        if (ZorvDrawNoteCardTexts::isOpenable(_data)) {
            for (ZorvDrawNoteCardButton b : {ZorvDrawNoteCardButton::preview, ZorvDrawNoteCardButton::open}) {
                const QRectF r = zorvDrawNoteCardButtonRect(box.size(), b);
                LucideIconRenderer::paint(p, r.adjusted(4, 4, -4, -4),
                                          {b == ZorvDrawNoteCardButton::preview ? QStringLiteral("eye")
                                                                                 : QStringLiteral("external-link"),
                                           20, palette.accent});
            }
        } else {
            // A card that can't be opened shows one status icon where the open button would be.
            // For a ready note without an id that is its type icon.
            const QRectF r = zorvDrawNoteCardButtonRect(box.size(), ZorvDrawNoteCardButton::open);
            LucideIconRenderer::paint(p, r.adjusted(4, 4, -4, -4), {ZorvDrawNoteCardTexts::statusIcon(_data), 20, palette.accent});
        }
        const double width = box.width() - 2 * pad;
        p.setPen(QColor(0xFF1F2937));
        const QFont titleFont = noteCardFont(19, 800);
        // The title starts at y 44, which is 8 below the chip that ends at 36. The y returned
        // already accounts for one or two lines of title.
        double y = noteCardDrawLines(p, noteCardLines(ZorvDrawNoteCardTexts::displayTitle(_data), titleFont, width, 2), titleFont,
                                     QPointF(pad, pad + 30));
        const QFont bodyFont = noteCardFont(13, 400);
        const double footerTop = box.height() - pad - 16;
        // Whole body lines that fit between title and footer, keeping 4 above and 2 below them.
        // With footerTop 170, y 90 and a line height of 16, 74 / 16 gives 4 lines. A short card
        // gives a negative value, held at 0, and then no body is drawn.
        const int room = std::max(0, int((footerTop - y - 6) / QFontMetricsF(bodyFont).height()));
        p.setPen(QColor(0xFF4B5563));
        noteCardDrawLines(p, noteCardLines(ZorvDrawNoteCardTexts::displayPreview(_data), bodyFont, width, std::min(4, room)),
                          bodyFont, QPointF(pad, y + 4));
        // The clock goes with the update time, which the footer shows for ready notes; other
        // states repeat their status icon there.
        const bool ready = _data.status == ZorvDrawNoteCardStatus::ready;
        LucideIconRenderer::paint(p, QRectF(pad, footerTop + 1, 14, 14),
                                  {ready ? QStringLiteral("clock") : ZorvDrawNoteCardTexts::statusIcon(_data), 14, palette.footer});
        p.setPen(palette.footer);
        p.setFont(noteCardFont(11, 600));
        // The 20 taken off the left is the 14 pixel icon plus a gap of 6, and the same amount
        // comes off the width so that the elided text ends at the right padding.
        p.drawText(QRectF(pad + 20, footerTop, width - 20, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(ZorvDrawNoteCardTexts::footer(_data), Qt::ElideRight, width - 20));
    }

    // A reduced card with square corners, no chip, icons, buttons or footer. It leaves _size
    // alone, as hit testing is off at this detail.
    void paintThumbnail(QPainter &p, const QRectF &box, const ZorvDrawNoteCardPalette &palette) const {
        p.setPen(QPen(palette.border, 1));
        p.setBrush(palette.background);
        p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        const double pad = 10, width = box.width() - 2 * pad;
        p.setPen(palette.accent);
        p.setFont(noteCardFont(11, 800));
        p.drawText(QRectF(pad, pad, width, 16), Qt::AlignLeft | Qt::AlignVCenter, ZorvDrawNoteCardTexts::noteTypeLabel(_data));
        p.setPen(QColor(0xFF1F2937));
        const QFont titleFont = noteCardFont(15, 800);
        const double y = noteCardDrawLines(p, noteCardLines(ZorvDrawNoteCardTexts::displayTitle(_data), titleFont, width, 2),
                                           titleFont, QPointF(pad, pad + 20));
        const QFont bodyFont = noteCardFont(11, 400);
        // Body lines may run down to the bottom padding since there is no footer to keep clear;
        // the 2 pixel gap above them comes out of that padding.
        const int room = std::max(0, int((box.height() - pad - y) / QFontMetricsF(bodyFont).height()));
        p.setPen(QColor(0xFF4B5563));
        noteCardDrawLines(p, noteCardLines(ZorvDrawNoteCardTexts::displayPreview(_data), bodyFont, width, std::min(3, room)),
                          bodyFont, QPointF(pad, y + 2));
    }

    draw::CanvasWidgetRenderDetail _detail;
    QString _id;
    ZorvDrawNoteCardData _data;
    // Becomes null when the controller is destroyed, so a view that outlives it still handles
    // presses.
    QPointer<draw::CanvasController> _controller;
    // Time of the last press that may start a double tap, in ms since the epoch; 0 means none is
    // pending.
    qint64 _lastTap = 0;
    QSizeF _size;
    ZorvDrawNoteCardButton _pressedButton = ZorvDrawNoteCardButton::none;
    // Pointer that made the latest press. A release from another pointer disarms the button
    // without firing it.
    int _buttonPointer = -1;
};

} // namespace

// Status is tested before type, so a note that is not ready gets the grey set whatever its type.
// The colours are passed by position: reordering the palette's fields means reordering all four
// lists.
ZorvDrawNoteCardPalette ZorvDrawNoteCardPalette::forData(const ZorvDrawNoteCardData &data) {
    // fromRgb() ignores alpha and yields an opaque colour, so the values can be written without a
    // leading FF.
    auto c = [](quint32 rgb) { return QColor::fromRgb(rgb); };
    if (data.status != ZorvDrawNoteCardStatus::ready)
        return {c(0x6B7280), c(0xF8FAFC), c(0xD5DCE8), c(0xEFF2F7), c(0xD5DCE8), c(0xD5DCE8), c(0x2F3A4C), c(0x6B7280)};
    if (noteCardTypeIs(data.noteType, {"mind"}))
        return {c(0x6D5BD0), Qt::white, c(0xDCD7F7), c(0xF4F2FF), c(0xE4DFFF), c(0x6D5BD0), Qt::white, c(0x697082)};
    if (noteCardTypeIs(data.noteType, {"draw"}))
        return {c(0xB85C00), Qt::white, c(0xF0D6BD), c(0xFFF4E8), c(0xF4D7B7), c(0xB85C00), Qt::white, c(0x716A63)};
    return {c(0x2563EB), Qt::white, c(0xD6E2F6), c(0xEFF6FF), c(0xD6E8FF), c(0x2563EB), Qt::white, c(0x697082)};
}

// A stored title wins in every state, so a deleted note still shows its name and the status is
// told by the preview text and footer. A title of blanks counts as none.
QString ZorvDrawNoteCardTexts::displayTitle(const ZorvDrawNoteCardData &data) {
    if (!data.title.trimmed().isEmpty())
        return data.title.trimmed();
    switch (data.status) {
    case ZorvDrawNoteCardStatus::ready:
        return QStringLiteral("未命名笔记");
    case ZorvDrawNoteCardStatus::loading:
        return QStringLiteral("正在加载笔记");
    case ZorvDrawNoteCardStatus::missing:
        return QStringLiteral("笔记不可用");
    case ZorvDrawNoteCardStatus::deleted:
        return QStringLiteral("笔记已删除");
    case ZorvDrawNoteCardStatus::error:
        return QStringLiteral("笔记加载失败");
    }
    // Reached just for a value outside the enum's cases. Without a default branch, the compiler
    // can warn when a new status is not handled.
    return QString();
}

// Unlike the title, stored preview text is used for a ready note alone; in other states the reason
// takes its place.
QString ZorvDrawNoteCardTexts::displayPreview(const ZorvDrawNoteCardData &data) {
    switch (data.status) {
    case ZorvDrawNoteCardStatus::ready:
        return data.previewContent.trimmed().isEmpty() ? QStringLiteral("暂无摘要") : data.previewContent.trimmed();
    case ZorvDrawNoteCardStatus::loading:
        return QStringLiteral("正在加载笔记内容");
    case ZorvDrawNoteCardStatus::missing:
        return QStringLiteral("目标笔记不存在或无权访问");
    case ZorvDrawNoteCardStatus::deleted:
        return QStringLiteral("目标笔记已删除");
    case ZorvDrawNoteCardStatus::error:
        return QStringLiteral("笔记内容暂时无法加载");
    }
    return QString();
}

QString ZorvDrawNoteCardTexts::previewUnavailableLabel(const ZorvDrawNoteCardData &data) {
    switch (data.status) {
    // A ready note fails isOpenable() only when its id is empty, hence the text about the missing
    // id.
    case ZorvDrawNoteCardStatus::ready:
        return QStringLiteral("缺少笔记标识，暂不可预览");
    case ZorvDrawNoteCardStatus::loading:
        return QStringLiteral("笔记正在加载，暂不可预览");
    case ZorvDrawNoteCardStatus::missing:
        return QStringLiteral("目标笔记不可用，暂不可预览");
    case ZorvDrawNoteCardStatus::deleted:
        return QStringLiteral("目标笔记已删除，暂不可预览");
    case ZorvDrawNoteCardStatus::error:
        return QStringLiteral("笔记加载失败，暂不可预览");
    }
    return QString();
}

QString ZorvDrawNoteCardTexts::footer(const ZorvDrawNoteCardData &data) {
    switch (data.status) {
    case ZorvDrawNoteCardStatus::ready: {
        // No update time, an empty label and the formatter's "-" all end in the same "not
        // recorded" text, so a bare dash never follows the prefix.
        const QString label = data.updateTime ? ZorvDateUtils::formatDateTime(data.updateTime) : QString();
        return label.isEmpty() || label == u"-" ? QStringLiteral("未记录更新时间") : QStringLiteral("更新 ") + label;
    }
    case ZorvDrawNoteCardStatus::loading:
        return QStringLiteral("正在加载");
    case ZorvDrawNoteCardStatus::missing:
        return QStringLiteral("目标不存在");
    case ZorvDrawNoteCardStatus::deleted:
        return QStringLiteral("目标已删除");
    case ZorvDrawNoteCardStatus::error:
        return QStringLiteral("加载失败");
    }
    return QString();
}

// "mind" is tested before "draw", as in typeIcon() and the palette, so a type holding both words
// gets matching label, icon and colour. A new type has to be added in all three places, otherwise
// it shows as rich text.
QString ZorvDrawNoteCardTexts::noteTypeLabel(const ZorvDrawNoteCardData &data) {
    if (noteCardTypeIs(data.noteType, {"mind"}))
        return QStringLiteral("思维导图");
    if (noteCardTypeIs(data.noteType, {"draw"}))
        return QStringLiteral("画板");
    return QStringLiteral("富文本");
}

QString ZorvDrawNoteCardTexts::typeIcon(const ZorvDrawNoteCardData &data) {
    if (noteCardTypeIs(data.noteType, {"mind"}))
        return QStringLiteral("network");
    if (noteCardTypeIs(data.noteType, {"draw"}))
        return QStringLiteral("presentation");
    return QStringLiteral("file-text");
}

QString ZorvDrawNoteCardTexts::statusIcon(const ZorvDrawNoteCardData &data) {
    switch (data.status) {
    case ZorvDrawNoteCardStatus::ready: return typeIcon(data);
    case ZorvDrawNoteCardStatus::loading: return QStringLiteral("hourglass");
    case ZorvDrawNoteCardStatus::missing: return QStringLiteral("unlink");
    case ZorvDrawNoteCardStatus::deleted: return QStringLiteral("trash-2");
    case ZorvDrawNoteCardStatus::error: return QStringLiteral("circle-alert");
    }
    return QString();
}

// On a card 300 wide, open spans x 262 to 290 and preview 232 to 260. The 4 added back offsets the
// icon's inset inside its 28 pixel target, so the drawn icon ends at 286, on the 14 pixel padding.
// Top 11 puts the centre at 25, level with the type chip. Nothing is clamped: below a width of 68
// the preview button starts left of the card.
QRectF zorvDrawNoteCardButtonRect(QSizeF size, ZorvDrawNoteCardButton button) {
    const double pad = 14, target = 28, top = 11;
    const double openLeft = size.width() - pad - target + 4;
    if (button == ZorvDrawNoteCardButton::open)
        return QRectF(openLeft, top, target, target);
    if (button == ZorvDrawNoteCardButton::preview)
        return QRectF(openLeft - target - 2, top, target, target);
    // A null rectangle contains no point, so none can't be hit.
    return QRectF();
}

// Passes the stored fields, not the display texts, so placeholders such as the one for an untitled
// note don't reach the preview as real content.
DrawboardNotePreviewSeed ZorvDrawNoteCardBuilder::previewSeedOf(const ZorvDrawNoteCardData &data) {
    return {data.noteUuid, data.title, data.previewContent, data.noteType, data.updateTime};
}

// The one test behind drawing the buttons, hitting them and opening by double tap; change it here
// to keep the three in agreement.
bool ZorvDrawNoteCardTexts::isOpenable(const ZorvDrawNoteCardData &data) {
    return data.status == ZorvDrawNoteCardStatus::ready && !data.noteUuid.isEmpty();
}

// Builds a full card whatever detail the context asks for, so the buttons are present.
std::unique_ptr<draw::CanvasEmbeddedView> ZorvDrawNoteCardBuilder::build(const draw::CanvasWidgetElement &element,
                                                                         const draw::CanvasWidgetBuildContext &context) {
    return std::make_unique<ZorvDrawNoteCardView>(element, context, draw::CanvasWidgetRenderDetail::full);
}

std::unique_ptr<draw::CanvasEmbeddedView> ZorvDrawNoteCardBuilder::buildPreview(const draw::CanvasWidgetElement &element,
                                                                                const draw::CanvasWidgetBuildContext &context) {
    // Full is lowered to thumbnail, while the lower levels pass through. A preview card therefore
    // has no buttons and no footer.
    const auto detail = context.detail == draw::CanvasWidgetRenderDetail::full ? draw::CanvasWidgetRenderDetail::thumbnail : context.detail;
    return std::make_unique<ZorvDrawNoteCardView>(element, context, detail);
}

// Hooks that are already set are kept, so a host can install its own before calling this, and a
// repeated call registers the same builder again.
void registerZorvDrawNoteCardModule() {
    static const auto builder = std::make_shared<ZorvDrawNoteCardBuilder>();
    if (!ZorvDrawNoteCardBuilder::openNote)
        ZorvDrawNoteCardBuilder::openNote = [](const QString &uuid) {
            // The active window is looked up when the note is opened, not at registration, when
            // there may be none yet.
            NavigationHelper::navigateToNoteDetail(QApplication::activeWindow(), uuid);
        };
    if (!ZorvDrawNoteCardBuilder::previewNote)
        ZorvDrawNoteCardBuilder::previewNote = [](const DrawboardNotePreviewSeed &seed) {
            // The dialog is a task that nobody here awaits; it is started and left to finish by
            // itself.
            fireAndForget(showDrawboardNotePreviewDialog(QApplication::activeWindow(), seed));
        };
    draw::WidgetElementRegistry::registerBuilder(ZorvDrawNoteCardData::widgetType, builder);
    // Previews and exports draw embedded views through the builders the boards registered.
    DrawboardPreviewSlots &slots = DrawboardPreviewSlots::instance();
    // Serves any registered widget type, not just note cards. False tells the caller that nothing
    // was painted, either for lack of a builder or because it made no view.
    if (!slots.paintWidgetElement)
        slots.paintWidgetElement = [](QPainter &p, const draw::CanvasWidgetElement &element) {
            const auto builder = draw::WidgetElementRegistry::getBuilder(element.widgetType());
            if (!builder)
                return false;
            // No controller is set on this context; the view is built for a single paint and gets
            // no input.
            draw::CanvasWidgetBuildContext context;
            context.detail = draw::CanvasWidgetRenderDetail::full;
            const std::unique_ptr<draw::CanvasEmbeddedView> view = builder->build(element, context);
            if (!view)
                return false;
            const draw::Rect r = element.worldRect();
            p.save();
            // Views paint from (0, 0), so the painter is moved to the element's place in the
            // world. A card at (100, 50) sized 300 by 200 is painted at that offset with its own
            // size.
            p.translate(r.left, r.top);
            view->paint(p, QSizeF(r.width(), r.height()));
            p.restore();
            return true;
        };
}

} // namespace zorv
