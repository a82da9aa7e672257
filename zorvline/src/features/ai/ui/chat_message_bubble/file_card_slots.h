#pragma once
// Puts the file cards into the bubble's file slot and the AI messages debug page's file
// and reader sections.
#include "features/ai/service/entity/chat_message.h"

namespace zorv {

// Whether a file message's file is on this device: no sending device named, or the
// current space's device (else it must be fetched).
bool isLocalFileMessage(const ChatMessage &message);

void installFileCardSlots();

} // namespace zorv
