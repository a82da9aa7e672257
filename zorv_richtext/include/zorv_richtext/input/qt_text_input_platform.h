#pragma once
// The platform text input of a Qt view: Qt's input method, which asks the focused view
// (the target) for its field and sends it QInputMethodEvents. A connection is current
// while the target has focus.
#include "zorv_richtext/input/editor_text_input_client.h"

#include <QPointer>

class QObject;

namespace zorv::richtext {

class QtTextInputPlatform : public TextInputPlatform {
public:
    // The target is the view that forwards input method queries and events to the client.
    explicit QtTextInputPlatform(QObject *target) : _target(target) {}
    std::shared_ptr<TextInputConnection> attach(EditorTextInputClient &client,
                                                const TextInputConfiguration &configuration) override;

private:
    QPointer<QObject> _target;
};

} // namespace zorv::richtext
