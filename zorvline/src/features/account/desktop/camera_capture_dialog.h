#pragma once
// Taking an avatar with the camera (Qt Multimedia, through the media module): a live preview of
// the first camera and "拍照" keeps the frame shown. Without a camera the user is told so and
// nothing opens.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::media {
class CameraFeed;
}

namespace zorv {

class AccountButtonRow;
class DesktopText;

class CameraCaptureDialog : public QWidget {
    Q_OBJECT
public:
    explicit CameraCaptureDialog(QWidget *parent = nullptr);
    ~CameraCaptureDialog() override;
    const QImage &lastFrame() const { return _frame; }

    // Whether a camera is there (tests may answer for the system).
    static bool hasCamera();
    static inline std::function<bool()> cameraAvailableForTests;

    // The picture taken, none when cancelled or when there is no camera (then a toast says so).
    static QCoro::Task<std::optional<QImage>> capture(QWidget *context);

private:
    QWidget *_preview;
    DesktopText *_status;
    AccountButtonRow *_buttons;
    QImage _frame;
    std::unique_ptr<media::CameraFeed> _camera;
};

} // namespace zorv
