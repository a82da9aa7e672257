#pragma once
// The screenshot mode's pages of the composer with one of its trays open over fixture data, in
// the window's own popup layer: the desktop composer with its tool row and the file-operations
// popup above its chip, or the phone tools row over the composer with the work-plan, to-do or
// file-operations sheet open. Each page writes where the open tray lies once it is shown.
#include <QString>
#include <QWidget>

#include <memory>

namespace zorv {
class DebugBrightness;

class ChatInputEditorTrayDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/ai-composer/open/:tray");
    static inline const QString brightnessRoute = QStringLiteral("/debug/ai-composer/open/:tray/:brightness");
    // The trays: "files" (the desktop popup), "spec-sheet", "todo-sheet", "files-sheet" (phone).
    static const QStringList &trays();
    static void registerRoutes();

    explicit ChatInputEditorTrayDebugPage(const QString &tray, const QString &brightness = QString(), QWidget *parent = nullptr);
    ~ChatInputEditorTrayDebugPage() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openTray();

    QString _tray;
    std::unique_ptr<DebugBrightness> _brightness;
    std::shared_ptr<void> _hold;
    bool _opened = false;
    QWidget *_opener = nullptr;
};

} // namespace zorv
