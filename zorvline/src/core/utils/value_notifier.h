#pragma once
// A change notifier that holds one value and notifies only when it changes.
#include "zorv_ui/change_notifier.h"

#include <functional>
#include <utility>

namespace zorv {

template <typename T, typename Equal = std::equal_to<T>>
class ValueNotifier : public ui::ChangeNotifier {
public:
    explicit ValueNotifier(T initial = T()) : _value(std::move(initial)) {}
    const T &value() const { return _value; }
    void setValue(T value) {
        if (Equal()(_value, value))
            return;
        _value = std::move(value);
        notifyListeners();
    }

private:
    T _value;
};

} // namespace zorv
