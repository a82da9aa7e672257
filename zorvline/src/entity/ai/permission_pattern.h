#pragma once
// A permission rule's regular expression: searched anywhere in a key,
// case-sensitive, "." not matching line breaks, "$" only at the very end, with a
// match limit. Patterns are compiled once and kept.
#include <QString>

#include <memory>

namespace zorv {

class PermissionPattern {
public:
    enum class Result { matched, notMatched, invalid };

    // The compiled form of a pattern, shared by every caller.
    static std::shared_ptr<const PermissionPattern> get(const QString &pattern);
    static Result search(const QString &pattern, const QString &key);
    static bool isValid(const QString &pattern);
    // A text that matches itself literally inside a pattern.
    static QString escape(const QString &text);

    explicit PermissionPattern(const QString &pattern);
    ~PermissionPattern();
    PermissionPattern(const PermissionPattern &) = delete;
    PermissionPattern &operator=(const PermissionPattern &) = delete;

    bool valid() const;
    QString errorText() const;
    // A key that runs into the match limit counts as not matched.
    bool matches(const QString &key) const;

    static constexpr unsigned kMatchLimit = 1000000;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zorv
