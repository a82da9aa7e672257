/*
 * Shows the camera's newest frame in a dialog and hands back the one on screen when the button is
 * pressed. The feed's callback stores each frame in the dialog, the preview paints from that same
 * image through a pointer, and capture wraps the whole exchange for callers as one awaited call.
 */
#include "features/account/desktop/camera_capture_dialog.h"
#include "moc_camera_capture_dialog.cpp"

#include "features/account/ui/account_form.h"
#include "features/account/ui/account_session.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/media_module.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {
namespace {

// The preview: the newest frame fitted into the box, mirrored as a mirror would show it.
class CameraCapturePreview : public QWidget {
public:
    // The image is borrowed from the dialog, which replaces its content with each frame; the
    // preview must not be painted after the dialog's members are gone.
    explicit CameraCapturePreview(const QImage *frame) : _frame(frame) {
        setMinimumSize(320, 240);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (_frame->isNull())
            return;
        // A 640 by 480 frame in a 480 by 240 box becomes 320 by 240 and starts at x = (480 - 320)
        // / 2 = 80; the sides stay black.
        const QSizeF size = QSizeF(_frame->size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, _frame->mirrored(true, false));
    }

private:
    const QImage *_frame;
};

} // namespace

bool CameraCaptureDialog::hasCamera() {
    // The test hook, when set, decides alone and the media module is not asked.
    if (cameraAvailableForTests)
        return cameraAvailableForTests();
    media::MediaModule *module = media::mediaModule();
    return module && module->hasCamera();
}

CameraCaptureDialog::CameraCaptureDialog(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CameraCaptureDialog"));
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    _preview = new CameraCapturePreview(&_frame);
    box->addWidget(_preview, 1);
    _status = accountNote(QStringLiteral("正在打开摄像头…"));
    box->addWidget(_status);
    QPointer<CameraCaptureDialog> self(this);
    // Until the first frame has come a press does nothing and the dialog stays open. The picture
    // is flipped just like the preview, so the user gets what was on screen.
    _buttons = AccountButtonRow::forDialog(this, QStringLiteral("拍照"), [self] {
        if (self && !self->_frame.isNull())
            closeDesktopDialog(self, QVariant::fromValue(self->_frame.mirrored(true, false)));
    });
    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("拍照");
    s.icon = QStringLiteral("camera");
    s.width = 480;
    s.height = 460;
    s.content = content;
    s.actions = {_buttons};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopDialogFrame(s));

    // Started last, because the callbacks write to the status text and the preview made above.
    if (media::MediaModule *module = media::mediaModule())
        _camera = module->startCamera(
            this,
            [this](const QImage &image) {
                // Tested before the new frame is stored, so the hint is set only when the first
                // frame arrives.
                if (_frame.isNull())
                    _status->setText(QStringLiteral("对准镜头后点击“拍照”"));
                _frame = image;
                _preview->update();
            },
            [this](const QString &message) {
                LogUtil::warn(QStringLiteral("[CameraCaptureDialog] the camera failed: ") + message);
                _status->setText(QStringLiteral("摄像头无法打开：") + message);
            });
    if (!_camera)
        _status->setText(QStringLiteral("未找到可用的摄像头"));
}

// The camera stops with its feed, before the widgets it paints into go.
CameraCaptureDialog::~CameraCaptureDialog() = default;

QCoro::Task<std::optional<QImage>> CameraCaptureDialog::capture(QWidget *context) {
    if (!hasCamera()) {
        LogUtil::print(QStringLiteral("[CameraCaptureDialog] no camera: nothing to take a picture with"));
        accountToast(context, QStringLiteral("未找到可用的摄像头"));
        co_return std::nullopt;
    }
    auto builder = []() -> QWidget * { return new CameraCaptureDialog; };
    const QVariant result = co_await showDesktopDialog(context, builder, false);
    // Only the shutter button closes the dialog with a QImage; any other result counts as
    // cancelled.
    if (result.typeId() != QMetaType::QImage)
        co_return std::nullopt;
    const QImage picture = result.value<QImage>();
    if (picture.isNull())
        co_return std::nullopt;
    co_return picture;
}

} // namespace zorv
