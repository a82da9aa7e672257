#pragma once
// The conversation controllers of the desktop message tab and of the phone chat page:
// the first load, sending the attached files before the text, the sequence report and,
// on the phone, the input draft and the name of the device the employee runs on.
#include "features/ai/ui/chat/chat_controller_base.h"
#include "zorvline_shared/json.h"

namespace zorv {

class ConfigService;

class ChatViewControllerBase : public ChatControllerBase {
    Q_OBJECT
public:
    using ChatControllerBase::ChatControllerBase;

    // Attached and not yet sent, in the order added: maps of "fileId", "fileName",
    // "filePath", "fileSize", "sha256", "fromDeviceId", "isLocalFile".
    QList<Json> pendingFiles;
    // A new entry for a local file (its digest is read here).
    Json pendingFileEntry(const QString &filePath) const;

    QCoro::Task<> sendMessage(QString text) override;
    QCoro::Task<QString> analyzeMessageSequence();
    // A file message sent from this device: no "fromDeviceId", or the one of this
    // controller's device client.
    bool isLocalFileMessage(const ChatMessage &message) const;
};

namespace desktop {

class ChatViewController : public ChatViewControllerBase {
    Q_OBJECT
public:
    using ChatViewControllerBase::ChatViewControllerBase;
    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> refresh();

protected:
    QString timingTag() const override { return QStringLiteral("ChatPerf:Desktop"); }
};

} // namespace desktop

namespace mobile {

class ChatViewController : public ChatViewControllerBase {
    Q_OBJECT
public:
    // The messages the first load reads (see setFirstPageMessages).
    static constexpr int kFirstPageMessages = 80;
    ChatViewController(QString employeeId, QString sessionId, std::shared_ptr<pilot::AgentClock> clock = {},
                       QObject *parent = nullptr);

    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> onAfterSessionInit() override;
    void onDispose() override;
    void scheduleUpdateView() override;
    void subscribeDeviceConnectionState(pilot::DeviceClient *client) override;

    const std::optional<QString> &deviceName() const { return _deviceName; }
    QCoro::Task<> resolveDeviceName(pilot::DeviceClient *client);

    QString draftKey() const { return QStringLiteral("chat_input_draft_") + sessionId(); }
    void restoreDraft();
    void onInputTextChanged(const QString &text);
    // The store the draft lives in (the app's configuration by default).
    ConfigService *draftStore = nullptr;

protected:
    QString timingTag() const override { return QStringLiteral("ChatPerf:Mobile"); }
    bool isMobile() const override { return true; }
    void clearDraft() override;

private:
    ConfigService &store() const;
    std::optional<QString> _deviceName;
};

} // namespace mobile

} // namespace zorv
