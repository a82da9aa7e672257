#pragma once
// The screenshot mode's gallery of the composer and its trays over fixture data: the composer
// with text and its tool row, the model menu with local, remote and agent entries, the project
// picker in list and create mode, the work-path dialog for a missing path, the file-operations
// popup, and the phone sheets at phone size.
#include <QString>
#include <QWidget>

#include <memory>

namespace zorv {
class DebugBrightness;

class ChatInputEditorDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/ai-composer");
    static inline const QString brightnessRoute = QStringLiteral("/debug/ai-composer/:brightness");
    static void registerRoutes();

    explicit ChatInputEditorDebugPage(const QString &brightness = QString(), QWidget *parent = nullptr);
    ~ChatInputEditorDebugPage() override;

private:
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
