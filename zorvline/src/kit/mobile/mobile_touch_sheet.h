#pragma once
// Drag down to close a bottom sheet: the sheet follows the finger down, closes when let go far
// enough down (or flung down) and springs back otherwise.
#include "kit/mobile/mobile_touch_gesture.h"

#include <functional>

class QVariantAnimation;

namespace zorv {

class MobileSheetDrag : public MobileTouchGesture {
    Q_OBJECT
public:
    struct Settings {
        // How far down the sheet is drawn now (0 when at rest).
        std::function<void(double offset)> onOffset;
        // Let go past the distance or flung down: close without an action.
        std::function<void()> onClose;
        double closeDistance = 60;
        double closeSpeed = 900; // pixels per second downwards
    };
    MobileSheetDrag(QWidget *grip, Settings settings);
    double offset() const { return _offset; }
    static constexpr int springBackMs = 160;

protected:
    void pressed(const MobilePointer &pointer) override;
    void moved(const MobilePointer &pointer) override;
    void released(const MobilePointer &pointer) override;
    void cancelled() override;

private:
    void setOffset(double offset);
    void springBack();
    Settings _settings;
    double _offset = 0;
    bool _dragging = false;
    QVariantAnimation *_spring;
};

} // namespace zorv
