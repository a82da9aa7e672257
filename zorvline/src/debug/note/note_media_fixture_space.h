#pragma once
// A space made for the note media debug pages and their tests: a transient space in a
// temporary folder holding picture assets, and the image and file blocks that show every
// state of the media resolver (pictures loaded, an asset that is missing, one whose fetch
// never ends, files with Chinese names and sizes). Video blocks are added by their page.
#include "zorv_richtext/table_model.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTimer>

#include <memory>

class QTemporaryDir;

namespace zorv {

class ZorvLineRichTextMediaResolver;
class ZorvLineMediaSpaceFolders;

struct NoteMediaFixtureSpace {
    std::shared_ptr<QTemporaryDir> folder; // removed with the last copy
    QString spaceId;
    QString spaceRoot;
    QString pictureAssetId;    // a stored PNG asset
    QString secondAssetId;     // another PNG asset
    QString loadingAssetId;    // fetched by the fixture's resolver once endLoading() is called or the space goes
    QString localPicturePath;  // a PNG inside the space, shown directly
    richtext::BlockVector imageBlocks;
    richtext::BlockVector fileBlocks;

    // Writes a file inside the space (folders made); its path.
    QString writeFile(const QString &relativePath, const QByteArray &bytes) const;
    // A resolver over the space whose fetch of loadingAssetId waits until endLoading(), or until
    // the last copy of the space goes (with its page, or the program).
    std::shared_ptr<ZorvLineRichTextMediaResolver> makeResolver() const;
    // Ends the waiting fetches (they find nothing) on the next turn of the event loop.
    void endLoading() const;
    // Fetches of loadingAssetId still waiting.
    int loadingFetches() const { return *_loadingFetches; }
    // The same count, readable after the space has gone.
    std::shared_ptr<const int> loadingFetchCount() const { return _loadingFetches; }
    std::shared_ptr<ZorvLineMediaSpaceFolders> folders() const;

    // Makes the space, its assets and blocks.
    static QCoro::Task<NoteMediaFixtureSpace> make();

private:
    // Fired, then deleted, when the last copy lets go of it.
    static std::shared_ptr<QTimer> makeLoadingEnd();
    std::shared_ptr<QTimer> _loadingEnd = makeLoadingEnd();
    std::shared_ptr<int> _loadingFetches = std::make_shared<int>(0);
};

} // namespace zorv
