#include "widgets/editor/widget/note_view_slots.h"

#include "zorvline_shared/log_util.h"

namespace zorv {

NoteViewSlots &NoteViewSlots::instance() {
    static NoteViewSlots slots;
    return slots;
}

bool NoteViewSlots::check(bool filled, const char *what) {
    if (!filled)
        LogUtil::print(QStringLiteral("[NoteView] %1: not available").arg(QString::fromUtf8(what)));
    return filled;
}

} // namespace zorv
