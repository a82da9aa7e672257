#pragma once
// Screenshot-mode page "/debug/ai-messages/files" (and "/dark", "/light" after it): file cards
// of every kind in every state over files it writes itself (a document, a picture, a sound, a
// portrait clip), "/debug/ai-messages/files/reader" (and "reader-dark") the Markdown reader
// over a 400-line Chinese file, "/debug/ai-messages/files/fullscreen" the video page.
#include "kit/theme/debug_brightness.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QTemporaryDir;

namespace zorv {

class FileMessagesDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/ai-messages/files");
    static inline const QString variantRoute = QStringLiteral("/debug/ai-messages/files/:variant");
    static void registerRoutes();

    explicit FileMessagesDebugPage(const QString &variant = {}, QWidget *parent = nullptr);
    ~FileMessagesDebugPage() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildCards();
    void buildReader();
    void buildFullscreen();

    std::unique_ptr<QTemporaryDir> _files;
    std::unique_ptr<DebugBrightness> _brightness;
    std::shared_ptr<void> _hold;
};

} // namespace zorv
