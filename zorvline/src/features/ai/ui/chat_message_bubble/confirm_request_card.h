#pragma once
// The chat's card for an AI employee's confirm request: the question, its
// explanation and the options; tapping one hands its key to the controller.
// Rebuilt from the message, without state of its own.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/ui/chat_message_bubble/chat_decision_controller.h"

#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace zorv {

class ConfirmRequestCard : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString key;
        QString label;
        QString description;
    };

    ConfirmRequestCard(ChatMessage message, ChatDecisionController *controller, QWidget *parent = nullptr);
    void setMessage(const ChatMessage &message);
    const ChatMessage &message() const { return _message; }

    QList<Option> options() const;
    bool isAnswered() const;
    static QString getOptionLabel(const QList<Option> &options, const QString &key);
    // The space between the card's edge and its content.
    static constexpr int kInset = 12;
    QList<QAbstractButton *> optionRows() const { return _rows; }
    QAbstractButton *cancelButton() const { return _cancel; }
    QAbstractButton *confirmButton() const { return _confirm; }

private:
    void rebuild();
    QAbstractButton *buildOptionItem(const Option &option, bool selected, bool isDefault);
    void send(const QString &key);

    ChatMessage _message;
    ChatDecisionController *_controller;
    QVBoxLayout *_layout = nullptr;
    QWidget *_body = nullptr;
    QList<QAbstractButton *> _rows;
    QAbstractButton *_cancel = nullptr;
    QAbstractButton *_confirm = nullptr;
};

} // namespace zorv
