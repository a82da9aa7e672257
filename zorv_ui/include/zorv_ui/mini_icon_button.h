#pragma once
// A compact icon button: the standard icon button without inner spacing, with a
// 24 px icon and a visual density of −1.4 each way (34 × 34).
#include <QToolButton>

#include <functional>

namespace zorv::ui {

class MiniIconButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int iconExtent = 24;
    static constexpr int buttonExtent = 34; // 40 − 1.4 × 4, rounded

    MiniIconButton(const QIcon &icon, std::function<void()> onPressed, const QString &tooltip = QString(),
                   QWidget *parent = nullptr);
};

} // namespace zorv::ui
