#pragma once
// A regular expression from a user or a model (a permission rule of the agent or of the
// assistant, a search): case-sensitive unless asked otherwise, "." never matching a line
// break, "^" and "$" at the subject's ends only, code units rather than Unicode
// characters. Runs with a match limit. One compiled form serves any number of threads.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace zorv::pilot {

class RulePattern {
public:
    enum class Result { matched, notMatched, limitReached };

    explicit RulePattern(const QString &pattern, bool caseSensitive = true);
    ~RulePattern();
    RulePattern(const RulePattern &) = delete;
    RulePattern &operator=(const RulePattern &) = delete;

    bool isValid() const;
    QString errorText() const;
    // Whether a match may depend on what comes before or after the text it matches: an
    // anchor or a look behind ("^", "\A", "\G", "(?<=") or ahead ("$", "\z", "(?=").
    // A pattern that sees neither is found in a part of a subject only where it is found in
    // the subject.
    bool seesSubjectStart() const;
    bool seesSubjectEnd() const;
    // Searches the subject; `anchored` requires the match to start at its beginning.
    // An invalid pattern matches nothing.
    Result search(QStringView subject, bool anchored = false) const;
    // The way a refusing rule judges a value: found in the whole subject or in any one of
    // its lines, each line searched as a subject of its own.
    Result searchAnyLine(QStringView subject) const;

    // The compiled case-sensitive form of a rule's pattern, kept for later calls.
    static std::shared_ptr<const RulePattern> shared(const QString &pattern);
    // Puts a backslash before every character that has a meaning in a pattern.
    static QString escape(const QString &text);
    // The pattern of a shell command that starts with these words: each word whole, then
    // the end or a blank and anything ("^git status(\s.*)?$"); ".*" without words. The
    // agent's suggestions and the assistant's remembered commands are made by it.
    static QString commandPrefix(const QStringList &words);

    static constexpr unsigned kMatchLimit = 1000000;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zorv::pilot
