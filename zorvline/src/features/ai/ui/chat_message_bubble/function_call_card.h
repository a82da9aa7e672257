#pragma once
// The running card of one function call: "正在" + the function's Chinese name + "...",
// and a line of what the call is about, built from its arguments.
#include "features/ai/service/entity/chat_message.h"

#include <QFrame>

#include <optional>

namespace zorv {

class FunctionCallCard : public QFrame {
    Q_OBJECT
public:
    explicit FunctionCallCard(ChatMessage message, QWidget *parent = nullptr);

    const ChatMessage &message() const { return _message; }
    QString caption() const;
    std::optional<QString> getFunctionCallDisplayText() const;
    std::optional<Json> _parseFunctionArguments() const;

private:
    void build();
    ChatMessage _message;
};

// The card of one function result, built by the renderer of its function.
class FunctionResultCard : public QWidget {
    Q_OBJECT
public:
    explicit FunctionResultCard(ChatMessage message, QWidget *parent = nullptr);
    const ChatMessage &message() const { return _message; }

private:
    void build();
    ChatMessage _message;
};

} // namespace zorv
