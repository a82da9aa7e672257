#pragma once
// An insertion-ordered map of texts (block paths to checksums, hour keys to
// hour files): the engine's files and runs depend on the order entries came in.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvkeep {

class OrderedStringMap {
public:
    bool contains(const QString &key) const { return _values.contains(key); }
    std::optional<QString> value(const QString &key) const {
        const auto it = _values.constFind(key);
        if (it == _values.cend())
            return std::nullopt;
        return *it;
    }
    // A key already present keeps its position and takes the new value.
    void insert(const QString &key, const QString &value) {
        if (!_values.contains(key))
            _keys.append(key);
        _values.insert(key, value);
    }
    bool remove(const QString &key) {
        if (!_values.remove(key))
            return false;
        _keys.removeOne(key);
        return true;
    }
    void clear() {
        _keys.clear();
        _values.clear();
    }
    qsizetype size() const { return _keys.size(); }
    bool isEmpty() const { return _keys.isEmpty(); }
    const QStringList &keys() const { return _keys; }
    QList<QPair<QString, QString>> entries() const {
        QList<QPair<QString, QString>> out;
        out.reserve(_keys.size());
        for (const QString &key : _keys)
            out.append({key, _values.value(key)});
        return out;
    }
    friend bool operator==(const OrderedStringMap &a, const OrderedStringMap &b) {
        return a._keys == b._keys && a._values == b._values;
    }

private:
    QStringList _keys;
    QHash<QString, QString> _values;
};

} // namespace zorvkeep
