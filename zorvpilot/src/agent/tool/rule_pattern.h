#pragma once
// A regular expression from a user or a model (a permission rule, a search): "^" and
// "$" at the subject's ends only, code units rather than Unicode characters; by
// default case-sensitive with "." matching line ends. Runs with a match limit.
#include <QString>

#include <memory>

namespace zorv::pilot {

class RulePattern {
public:
    enum class Result { matched, notMatched, limitReached };

    explicit RulePattern(const QString &pattern, bool caseSensitive = true, bool dotMatchesLineEnds = true);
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
