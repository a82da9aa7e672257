/*
 * Holds the one table of replaceable functions through which a note card gets its previews and
 * runs its menu actions. The table starts with a text fallback for both previews and a logging
 * function for actions, and installers overwrite single fields or add entries per action. Running
 * an action looks for its own entry first and falls back to the shared function.
 */
#include "features/note/desktop/card/note_card_slots.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/log_util.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The preview box until the real preview is installed: the card's preview text
// (or its title) on the card's surface, at the preview's fixed height.
class NoteCardFallbackPreview : public QWidget {
public:
    NoteCardFallbackPreview(const QString &text, double height) {
        setObjectName(QStringLiteral("NoteCardFallbackPreview"));
        setFixedHeight(int(height));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(10, 8, 10, 8);
        // The line limit follows the height at 20 pixels a line: a 120-high box gets 6 lines, a
        // 180-high one 9.
        auto *label = new DesktopText(text, [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 12;
            s.height = 1.55;
            s.color = DesktopLayoutTokens::neutralMutedColor(t);
            return s;
        }, int(height / 20));
        box->addWidget(label);
        box->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceSoftColor(currentDesktopTheme()));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QWidget *noteCardFallbackPreview(NoteCardController &card, double height) {
    const QString text = card.previewContent();
    QString shown = text.isEmpty() ? card.previewTitle() : text;
    // Line separators keep the breaks of the text without starting a new paragraph at each one.
    // The replacement works on the local copy, so the card's own text is unchanged.
    return new NoteCardFallbackPreview(shown.replace(u'\n', QChar::LineSeparator), height);
}

} // namespace

NoteCardSlots &NoteCardSlots::instance() {
    // Built on the first call and shared from then on, so installers and cards work on the same
    // table. The release function starts empty, and calling an empty std::function throws, so it
    // has to be tested before use.
    static NoteCardSlots slots{
        .mindMapPreview = noteCardFallbackPreview,
        .drawboardPreview = noteCardFallbackPreview,
        .releaseDrawboardPreview = {},
        .runAction =
            [](QWidget *, NoteCardController &card, NoteCardAction action) {
                LogUtil::print(QStringLiteral("NoteCard: %1 尚未接入 - %2").arg(actionName(action), card.uuid()));
            },
    };
    return slots;
}

// A later call for the same action replaces the earlier function; an empty one brings the shared
// fallback back.
void NoteCardSlots::setAction(NoteCardAction action, Action run) { instance().actions[action] = std::move(run); }

void NoteCardSlots::run(QWidget *context, NoteCardController &card, NoteCardAction action) {
    NoteCardSlots &slots = instance();
    // An entry holding an empty function counts as not set.
    if (const auto it = slots.actions.find(action); it != slots.actions.end() && it->second) {
        it->second(context, card);
        return;
    }
    if (slots.runAction)
        slots.runAction(context, card, action);
}

// These names go into the log line, and some differ from the enumerator, such as "showShareDialog"
// for showShare.
QString NoteCardSlots::actionName(NoteCardAction action) {
    switch (action) {
    case NoteCardAction::copyAsText: return QStringLiteral("copyAsText");
    case NoteCardAction::copyAsRichText: return QStringLiteral("copyAsRichText");
    case NoteCardAction::copyAsMarkdown: return QStringLiteral("copyAsMarkdown");
    case NoteCardAction::exportAsPng: return QStringLiteral("exportAsPng");
    case NoteCardAction::exportAsMarkdown: return QStringLiteral("exportAsMarkdown");
    case NoteCardAction::exportAsPdf: return QStringLiteral("exportAsPdf");
    case NoteCardAction::moveNoteToDocument: return QStringLiteral("moveNoteToDocument");
    case NoteCardAction::showShare: return QStringLiteral("showShareDialog");
    case NoteCardAction::showHistory: return QStringLiteral("showHistoryDialog");
    case NoteCardAction::sendToEmployee: return QStringLiteral("showSendToEmployeeDialog");
    }
    // Reached only by a value outside the enumerators listed above.
    return {};
}

} // namespace zorv
