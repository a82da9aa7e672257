#pragma once
// Turns external image inputs into files ready to insert as image blocks.
#include "zorv_richtext/input/external_image_block_description.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zorv::richtext {

// Exactly one of the two is set.
struct ExternalImageStoreResult {
    std::optional<ExternalImageBlockDescription> description;
    std::optional<ExternalImageInputRejection> rejection;

    static ExternalImageStoreResult described(ExternalImageBlockDescription description) {
        return {std::move(description), std::nullopt};
    }
    static ExternalImageStoreResult rejected(ExternalImageInputRejection rejection) {
        return {std::nullopt, std::move(rejection)};
    }
};

class ExternalImageStore {
public:
    virtual ~ExternalImageStore() = default;
    // Never fails: every problem is a rejection. The default store does its file work
    // (sizing included) on a worker.
    virtual QCoro::Task<ExternalImageStoreResult> prepare(ExternalImageInput input) = 0;
};

// The default store: an image file is used where it lies (its real path, links
// resolved); image bytes are written to a new file in the folder
// "zorv_richtext_external_images" of the temporary directory. That folder is made
// private (mode 0700) and used only when it is a real folder of this user, never a link,
// since the temporary directory is shared with other users. Written files are kept.
class ExternalImageIoStore : public ExternalImageStore {
public:
    struct Options {
        // Where the folder goes; the system's temporary directory when empty.
        QString temporaryDirectory;
        // Microseconds since the epoch, UTC; the system clock when empty.
        std::function<qint64()> nowMicroseconds;
    };

    ExternalImageIoStore() = default;
    explicit ExternalImageIoStore(Options options) : _options(std::move(options)) {}

    QCoro::Task<ExternalImageStoreResult> prepare(ExternalImageInput input) override;
    // The folder the store writes to.
    QString temporaryFolderPath() const;

    static constexpr int maxAttempts = 1000;

private:
    Options _options;
};

} // namespace zorv::richtext
