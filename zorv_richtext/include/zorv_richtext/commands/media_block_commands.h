#pragma once
// In-place updates of image, file and video blocks; an update that changes no field is
// not applied, so a resize that ends where it began records nothing.
#include "zorv_richtext/editor_command.h"
#include "zorv_richtext/model_enums.h"

#include <optional>

namespace zorv::richtext {

class UpdateImageBlockCommand : public EditorCommand {
public:
    struct Fields {
        std::optional<double> showWidth;
        std::optional<double> showHeight;
        bool clearShowWidth = false;
        bool clearShowHeight = false;
        std::optional<QString> caption;
        std::optional<QString> altText;
    };
    UpdateImageBlockCommand(int blockIndex, Fields fields) : _blockIndex(blockIndex), _fields(std::move(fields)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("updateImageBlock"); }

private:
    int _blockIndex;
    Fields _fields;
};

class UpdateFileBlockCommand : public EditorCommand {
public:
    UpdateFileBlockCommand(int blockIndex, std::optional<FileUploadStatus> uploadStatus,
                           std::optional<QString> uploadError = std::nullopt)
        : _blockIndex(blockIndex), _uploadStatus(uploadStatus), _uploadError(std::move(uploadError)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("updateFileBlock"); }

private:
    int _blockIndex;
    std::optional<FileUploadStatus> _uploadStatus;
    std::optional<QString> _uploadError;
};

class UpdateVideoBlockCommand : public EditorCommand {
public:
    struct Fields {
        std::optional<double> showWidth;
        std::optional<double> showHeight;
        bool clearShowWidth = false;
        bool clearShowHeight = false;
    };
    UpdateVideoBlockCommand(int blockIndex, Fields fields) : _blockIndex(blockIndex), _fields(fields) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("updateVideoBlock"); }

private:
    int _blockIndex;
    Fields _fields;
};

} // namespace zorv::richtext
