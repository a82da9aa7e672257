#pragma once
// Removes what a deleted space owns from its folder, and never more: its database
// files, "assets", ".cache" and the sync engine's "public" and "private" folders,
// then the folder itself only when nothing else is left in it. A folder made by the
// wizard (a UUID named folder under "zorvline_spaces") goes whole. Links are removed
// as links, never followed, and a folder that holds another configured space is
// refused. Each failure throws a std::runtime_error with the text to show.
#include <QString>
#include <QStringList>

namespace zorv {

struct SpaceFolderRemover {
    // What a space owns inside its folder.
    static const QStringList &ownedEntries();
    // True for a folder the wizard made: a version-4 UUID named folder under a "zorvline_spaces" folder.
    static bool isAutomaticFolder(const QString &folder);
    // `otherSpaceFolders`: the storage paths of every other configured space.
    static void remove(const QString &folder, const QStringList &otherSpaceFolders);
};

} // namespace zorv
