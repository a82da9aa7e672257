#pragma once
// The origin of a transaction: none, an object (compared by identity), a text, or a
// class (in tracked-origin lists, matching every object origin of that class).
#include <QString>

#include <typeindex>
#include <typeinfo>

namespace crdt {

class Origin {
public:
    enum class Kind { None, Object, Text, Class };

    Origin() = default;
    Origin(const char *text) : kind_(Kind::Text), text_(QString::fromUtf8(text)) {}
    Origin(const QString &text) : kind_(Kind::Text), text_(text) {}

    template <typename T>
    static Origin of(const T *object) {
        Origin o;
        o.kind_ = Kind::Object;
        o.object_ = object;
        o.type_ = typeid(*object);
        return o;
    }
    template <typename T>
    static Origin classOf() {
        Origin o;
        o.kind_ = Kind::Class;
        o.type_ = typeid(T);
        return o;
    }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::None; }
    const void *object() const { return object_; }
    QString text() const { return text_; }
    std::type_index type() const { return type_; }

    bool operator==(const Origin &o) const {
        if (kind_ != o.kind_)
            return false;
        switch (kind_) {
        case Kind::None:
            return true;
        case Kind::Object:
            return object_ == o.object_;
        case Kind::Text:
            return text_ == o.text_;
        case Kind::Class:
            return type_ == o.type_;
        }
        return false;
    }
    // Whether this is a class entry naming the run-time class of the given object origin.
    bool isClassOf(const Origin &o) const {
        return kind_ == Kind::Class && o.kind_ == Kind::Object && type_ == o.type_;
    }

private:
    Kind kind_ = Kind::None;
    const void *object_ = nullptr;
    QString text_;
    std::type_index type_ = typeid(void);
};

} // namespace crdt
