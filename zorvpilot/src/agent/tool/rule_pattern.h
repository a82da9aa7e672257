#pragma once
// A regular expression of a permission rule: case-sensitive, "." matches line ends,
// "^" and "$" at the value's ends only, code units rather than Unicode characters.
// Runs with a match limit, since rules come from users and values from models.
#include <QString>

#include <memory>

namespace zorv::pilot {

class RulePattern {
public:
    enum class Result { matched, notMatched, limitReached };

    explicit RulePattern(const QString &pattern);
    ~RulePattern();
    RulePattern(const RulePattern &) = delete;
    RulePattern &operator=(const RulePattern &) = delete;

    bool isValid() const;
    QString errorText() const;
    // Searches the subject; `anchored` requires the match to start at its beginning.
    Result search(const QString &subject, bool anchored) const;

    static constexpr unsigned kMatchLimit = 1000000;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zorv::pilot
