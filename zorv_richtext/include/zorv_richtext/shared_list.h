#pragma once
// An immutable list shared by reference: copies share one vector, and identity
// (isSameObject) tells whether two lists are the very same object.
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zorv::richtext {

template <typename T>
class SharedList {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedList() = default;
    SharedList(std::vector<T> items) : _items(std::make_shared<const std::vector<T>>(std::move(items))) {}
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

    int size() const { return _items ? int(_items->size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    const T &operator[](int index) const { return (*_items)[size_t(index)]; }
    const T &at(int index) const {
        if (index < 0 || index >= size())
            throw std::out_of_range("index out of range");
        return (*_items)[size_t(index)];
    }
    const T &first() const { return at(0); }
    const T &last() const { return at(size() - 1); }

    const_iterator begin() const { return _items ? _items->begin() : empty().begin(); }
    const_iterator end() const { return _items ? _items->end() : empty().end(); }

    std::vector<T> toVector() const { return _items ? *_items : std::vector<T>{}; }

    // The same list object (not merely equal content). Two default lists count as the same.
    bool isSameObject(const SharedList &other) const { return _items == other._items; }

    // Element by element.
    friend bool operator==(const SharedList &a, const SharedList &b) {
        if (a._items == b._items)
            return true;
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i]))
                return false;
        return true;
    }

private:
    static const std::vector<T> &empty() {
        static const std::vector<T> e;
        return e;
    }
    std::shared_ptr<const std::vector<T>> _items;
};

} // namespace zorv::richtext
