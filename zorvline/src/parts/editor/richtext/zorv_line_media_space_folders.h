#pragma once
// The folders of one space that media sources of notes may name. Paths in notes come from
// other devices, so a local file is shown, played, revealed or copied only when it lies
// inside these folders once links are resolved. The folders are read once, asynchronously;
// until then no local file is allowed.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zorv {

class ZorvLineMediaSpaceFolders {
public:
    // Starts reading the folders of the space (the current space for an empty id).
    static std::shared_ptr<ZorvLineMediaSpaceFolders> load(const QString &spaceId);
    // Ready at once with these folders (tests, fixtures).
    static std::shared_ptr<ZorvLineMediaSpaceFolders> ofFolders(const QStringList &folders);

    bool isReady() const { return _ready; }
    // Whether the path names an existing regular file inside one of the folders, links
    // resolved; false before the folders are known.
    bool contains(const QString &path) const;
    // Runs the callback once the folders are known (at once when they are).
    void whenReady(std::function<void()> callback);
    QCoro::Task<> ready();
    const QStringList &folders() const { return _canonicalFolders; }

private:
    void setFolders(const QStringList &folders);
    bool _ready = false;
    QStringList _canonicalFolders;
    std::vector<std::function<void()>> _waiting;
};

} // namespace zorv
