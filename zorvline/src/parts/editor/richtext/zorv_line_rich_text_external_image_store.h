#pragma once
// Turns an image from outside a note (pasted, dropped, picked) into an asset of the note's
// space and describes the image block to insert. Every problem is a rejection with an
// English sentence; nothing is thrown to the editor.
#include "zorv_richtext/input/external_image_store.h"

#include <functional>
#include <memory>

namespace zorv {

class ZorvWebAssetsFileManager;

class ZorvLineRichTextExternalImageStore : public richtext::ExternalImageStore {
public:
    ZorvLineRichTextExternalImageStore(std::shared_ptr<ZorvWebAssetsFileManager> fileManager,
                                       std::function<bool()> externalImageInputEnabled = {});
    ~ZorvLineRichTextExternalImageStore() override;

    QCoro::Task<richtext::ExternalImageStoreResult> prepare(richtext::ExternalImageInput input) override;
    // Every later prepare, and every one still running at its next step, is rejected.
    void dispose();
    bool isDisposed() const { return *_disposed; }

    // The asset file name of an input: its own name (with the detected extension when it has
    // no image extension), else "zorv-external-image-" + the time in microseconds.
    static QString assetFileName(const richtext::ExternalImageInput &input, qint64 nowMicroseconds);

private:
    std::shared_ptr<ZorvWebAssetsFileManager> _fileManager;
    std::function<bool()> _enabled;
    std::shared_ptr<bool> _disposed = std::make_shared<bool>(false);
};

} // namespace zorv
