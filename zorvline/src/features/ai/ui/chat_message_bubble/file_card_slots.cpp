/*
 * Plugs FileMessageCard into the chat bubble's file slot and the debug page's file and reader
 * sections. The slot lambda decides for a message whether its file is already on this device and
 * passes that to the new card, which then uses the source path or offers a download.
 */
#include "features/ai/ui/chat_message_bubble/file_card_slots.h"

#include "core/space/space_util.h"
#include "debug/ai/ai_messages_debug_page.h"
#include "features/ai/ui/chat_message_bubble/chat_message_cards.h"
#include "features/ai/ui/chat_message_bubble/file_message_card.h"
#include "debug/ai/file_messages_debug_page.h"
#include "zorvpilot/device/device_client.h"

namespace zorv {

bool isLocalFileMessage(const ChatMessage &message) {
    if (message.type != ChatMessageType::file)
        return false;
    const QString from = message.metadataText("fromDeviceId").value_or(QString());
    // A message that names no sender is taken as local before any device client is asked for.
    if (from.isEmpty())
        return true;
    const QString space = SpaceUtil::getCurrentSpaceId();
    // Without a current space there is no own device id to compare, so a message that does name a
    // sender counts as remote.
    const QString own = space.isEmpty() ? QString() : pilot::DeviceClient::getInstance(space).deviceId();
    return !own.isEmpty() && from == own;
}

void installFileCardSlots() {
    ChatMessageCardSlots::fileCard = [](const ChatMessage &message, ChatBubbleController *, QWidget *parent) -> QWidget * {
        return new FileMessageCard(message, isLocalFileMessage(message), parent);
    };
    AiMessagesDebugSlots::fileCards = [](QWidget *parent) -> QWidget * { return new FileMessagesDebugPage(QString(), parent); };
    AiMessagesDebugSlots::reader = [](QWidget *parent) -> QWidget * {
        return new FileMessagesDebugPage(QStringLiteral("reader"), parent);
    };
}

} // namespace zorv
