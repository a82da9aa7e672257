#pragma once
// A space made for the note media debug pages and their tests: a transient space in a
// temporary folder holding picture assets, and the image and file blocks that show every
// state of the media resolver (pictures loaded, an asset that is missing, one whose fetch
// never ends, files with Chinese names and sizes). Video blocks are added by their page.
#include "zorv_richtext/table_model.h"

#include <QCoro/QCoroTask>
#include <QString>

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
    QString loadingAssetId;    // never finishes fetching with the fixture's resolver
    QString localPicturePath;  // a PNG inside the space, shown directly
    richtext::BlockVector imageBlocks;
    richtext::BlockVector fileBlocks;

    // Writes a file inside the space (folders made); its path.
    QString writeFile(const QString &relativePath, const QByteArray &bytes) const;
    // A resolver over the space whose fetch of loadingAssetId waits for ever.
    std::shared_ptr<ZorvLineRichTextMediaResolver> makeResolver() const;
    std::shared_ptr<ZorvLineMediaSpaceFolders> folders() const;

    // Makes the space, its assets and blocks.
    static QCoro::Task<NoteMediaFixtureSpace> make();
};

} // namespace zorv
