#pragma once
// How the tray creates a desktop rich-text note. The note service installs
// its creator here when it is there; until then nothing is created.
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

class DesktopNoteCreator {
public:
    using Create = std::function<QCoro::Task<std::optional<QString>>()>;
    static DesktopNoteCreator &instance();
    void install(Create create) { _create = std::move(create); }
    bool isInstalled() const { return bool(_create); }
    // The new note's id, or none.
    QCoro::Task<std::optional<QString>> createRichTextNote();

private:
    Create _create;
};

// Installs the creator that makes an empty rich-text note in the current space
// through the note service; the note's uuid is its id.
void installDesktopNoteCreator();

} // namespace zorv
