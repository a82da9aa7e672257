#pragma once
// The cards that other code provides for message kinds the bubble does not draw
// itself: file messages, with their audio and video forms. An empty slot shows one
// plain line and logs one line.
#include "features/ai/service/entity/chat_message.h"

#include <QWidget>

#include <functional>

namespace zorv {

class ChatBubbleController;

struct ChatMessageCardSlots {
    using Factory = std::function<QWidget *(const ChatMessage &message, ChatBubbleController *controller, QWidget *parent)>;
    static inline Factory fileCard;

    // The slot's card for a file message, else a line with the file's name.
    static QWidget *makeFileCard(const ChatMessage &message, ChatBubbleController *controller, QWidget *parent);
    // The file name a file message carries ("fileName" of its metadata, else its content).
    static QString fileNameOf(const ChatMessage &message);
};

} // namespace zorv
