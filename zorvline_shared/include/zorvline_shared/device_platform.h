#pragma once
// What kind of device the program was built for, for the widgets and editors that behave
// differently on phones (touch dragging, larger menus).
#include <QtGlobal>

namespace zorv {

// True on phone platforms (iOS, Android); false on desktop platforms.
constexpr bool isMobilePlatform() {
#if defined(Q_OS_IOS) || defined(Q_OS_ANDROID)
    return true;
#else
    return false;
#endif
}

} // namespace zorv
