#pragma once
// Inserting an image or a video chosen in a file picker into a rich-text note: pick,
// check, store as an asset of the space, insert the block, report failures as toasts.
// Every step after a wait checks that the insertion still targets the editor it started
// in and drops its result silently when it does not. The desktop and phone note views
// call it from their insert menus.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace zorv::richtext {
enum class ExternalImageInputRejectionReason;
}

namespace zorv {

class ZorvRichContentController;
struct ZorvLineRichTextVideoAssetFailure;

// A file chosen in the platform file picker.
struct RichTextPickedFile {
    QString name;
    QString path;
    qint64 size = 0;
    std::optional<QByteArray> bytes; // when asked for
};

// The platform file picker: a custom extension filter, with or without the files'
// contents; none when cancelled. Tests put their own.
using RichTextFilePicker =
    std::function<QCoro::Task<std::optional<QList<RichTextPickedFile>>>(QStringList extensions, bool withData)>;
void setRichTextFilePicker(RichTextFilePicker picker);

enum class RichTextMediaHost { desktop, phone };

class ZorvRichTextMediaInsertion {
public:
    static QCoro::Task<> insertImageFromPicker(QWidget *context, ZorvRichContentController *controller,
                                               RichTextMediaHost host);
    static QCoro::Task<> insertVideoFromPicker(QWidget *context, ZorvRichContentController *controller,
                                               RichTextMediaHost host);
    // While true, the image entry of the insert menu shows "正在选择图片", disabled.
    static bool isInsertingImage(const ZorvRichContentController *controller);
    static bool isInsertingVideo(const ZorvRichContentController *controller);

    static const QStringList &supportedImagePickerExtensions();
    static bool isSupportedPickedImage(const RichTextPickedFile &file);
    static QString imageAssetFailureText(std::optional<richtext::ExternalImageInputRejectionReason> reason);
    static QString videoAssetFailureText(const std::optional<ZorvLineRichTextVideoAssetFailure> &failure);
    // "video-", the time in microseconds, "-", low 20 bits of an object's identity in hex.
    static QString newVideoBlockId();
};

} // namespace zorv
