#pragma once
// Removes what a deleted space owns from its folder, and never more: its database
// files, "assets", ".cache", the sync engine's "public" and "private" folders and the
// assistant's database and skills, then the folders made for those and the folder
// itself only when nothing else is left in them. A folder made by the
// wizard (a UUID named folder under "zorvline_spaces") goes whole. Links are removed
// as links, never followed, and a folder that holds another configured space is
// refused. Each failure throws a std::runtime_error with the text to show.
#include <QString>
#include <QStringList>

namespace zorv {

struct SpaceFolderRemover {
    // What a space owns inside its folder.
    static const QStringList &ownedEntries();
    // Folders the program made to hold some of those entries ("db", "skills").
    static const QStringList &madeFolders();
    // True for a folder the wizard made: a version-4 UUID named folder under a "zorvline_spaces" folder.
    static bool isAutomaticFolder(const QString &folder);
    // `otherSpaceFolders`: the storage paths of every other configured space.
    static void remove(const QString &folder, const QStringList &otherSpaceFolders);
};

} // namespace zorv
