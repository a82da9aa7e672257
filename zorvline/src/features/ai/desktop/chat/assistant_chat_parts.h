#pragma once
// Fills the assistant screen's slots with the chat's real parts: the message bubble in its
// plain style (through the session controller's bubble adapter), the typing indicator and
// the block-editor composer with its model and project selectors.
#include "features/ai/ui/chat/chat_view_slots.h"

namespace zorv {

class ChatMessageBubble;
class ChatInputEditor;

void installAssistantChatParts();

// What the real slots make, for hosts and tests that look inside.
ChatMessageBubble *assistantBubbleOf(ChatBubbleWidget *bubble);
ChatInputEditor *assistantComposerOf(ChatComposerWidget *composer);

// The Markdown the composer sends, without the line breaks its editor writes before the
// first block and after the last.
QString assistantMessageText(const QString &markdown);

} // namespace zorv
