#pragma once
// What the drawboard editor asks of the screens around it: the image file picker, the note
// picker and the wait for a closing phone sheet. Each has a default; tests put their own.
#include "zorvline_client/records/note_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zorv {

struct DrawboardPickedImage {
    QString name;
    QByteArray bytes;
};

struct DrawboardEditorSlots {
    // One image file; none when cancelled.
    std::function<QCoro::Task<std::optional<DrawboardPickedImage>>(QWidget *context)> pickImage;
    // One note of the space; none when closed without a choice.
    std::function<QCoro::Task<std::optional<ZorvNote>>(QWidget *context)> pickNote;
    // Returns once no phone drawboard sheet is open.
    std::function<QCoro::Task<>()> waitForSheetToClose;

    static DrawboardEditorSlots &instance();
};

} // namespace zorv
