#pragma once
// Screenshot-mode page "/debug/ai-function-results" (and "/light", "/dark" after it, and a
// section after that: "files", "notes", "docs"): function call cards and a success and a
// failure card of every result renderer over canned data.
#include "kit/theme/debug_brightness.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace zorv {

class FunctionResultsDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/ai-function-results");
    static inline const QString brightnessRoute = QStringLiteral("/debug/ai-function-results/:brightness");
    static inline const QString sectionRoute = QStringLiteral("/debug/ai-function-results/:brightness/:section");
    static void registerRoutes();

    explicit FunctionResultsDebugPage(const QString &brightness = {}, const QString &section = {},
                                      QWidget *parent = nullptr);
    ~FunctionResultsDebugPage() override;

private:
    void rebuild();

    QString _section;
    std::unique_ptr<DebugBrightness> _brightness;
    QWidget *_scroll = nullptr;
};

} // namespace zorv
