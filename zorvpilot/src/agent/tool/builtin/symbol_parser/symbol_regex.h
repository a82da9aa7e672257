#pragma once
// A compiled pattern of the source scanners, run with a match limit: a match
// that reaches the limit is reported as such instead of running on.
#include <QString>

#include <memory>

namespace zorv::pilot {

struct SymbolMatch {
    bool matched = false;
    bool limitReached = false;
    int start = -1;
    int end = -1;
    QString text;
    // Groups by number; an unset group is a null text.
    QString captured(int group) const;
    bool hasCaptured(int group) const;
    int capturedStart(int group) const;

    QList<int> offsets; // start and end per group, -1 when unset
    // Where the attempt that reached the limit started; no earlier start matched.
    int stoppedAt = -1;
};

class SymbolRegex {
public:
    // Case-sensitive; "\w" ASCII, "\s" takes line breaks; "^" and "$" at every line
    // in multi-line mode, else at the text's ends only.
    explicit SymbolRegex(const QString &pattern, bool multiLine = false);
    ~SymbolRegex();
    SymbolRegex(const SymbolRegex &) = delete;
    SymbolRegex &operator=(const SymbolRegex &) = delete;

    bool isValid() const;
    // The first match at or after `offset`, looking no further than `length` code units
    // of the subject (all of it when -1).
    SymbolMatch match(const QString &subject, int offset = 0, int length = -1) const;

    // Steps of the engine one attempt (one start position) may take.
    static constexpr unsigned kMatchLimit = 1000000;
    // Time one call may spend over all its start positions.
    static constexpr int kCallBudgetMs = 200;

    // Escapes every character that has a meaning in a pattern.
    static QString escape(const QString &text);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zorv::pilot
