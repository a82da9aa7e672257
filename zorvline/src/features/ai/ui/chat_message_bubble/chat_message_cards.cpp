/*
 * A factory in the slot gets the first say; an empty slot, or one whose factory returns null,
 * gives way to a label built from fileNameOf.
 */
#include "features/ai/ui/chat_message_bubble/chat_message_cards.h"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "kit/table/scheme_colors.h"

#include <QLabel>

namespace zorv {

QString ChatMessageCardSlots::fileNameOf(const ChatMessage &message) {
    // An empty name counts as missing, so the content stands in for it.
    if (const std::optional<QString> name = message.metadataText("fileName"); name && !name->isEmpty())
        return *name;
    return message.content;
}

QWidget *ChatMessageCardSlots::makeFileCard(const ChatMessage &message, ChatBubbleController *controller,
                                            QWidget *parent) {
    if (fileCard)
        if (QWidget *card = fileCard(message, controller, parent))
            return card;
    // Shared by all calls, so the debug line appears once per process, not once per card.
    static bool logged = false;
    if (!logged) {
        logged = true;
        AILogger::debug(QStringLiteral("[FileMessageCard] 文件卡片未注册，显示文件名"));
    }
    QLabel *line = card_parts::label(QStringLiteral("📎 ") + fileNameOf(message),
                                     {13, 400, schemeColor(schemeOf(parent).onSurface), false, true}, parent);
    line->setObjectName(QStringLiteral("fileMessageLine"));
    // Markup characters in a name show literally instead of being read as rich text.
    line->setTextFormat(Qt::PlainText);
    return line;
}

} // namespace zorv
