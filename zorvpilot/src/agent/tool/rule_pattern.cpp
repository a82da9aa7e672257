#include "zorvpilot/agent/tool/rule_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>

#include <mutex>

namespace zorv::pilot {

namespace {

// What a match may look at besides the text it matches: the subject's start ("^", "\A",
// "\G", a look behind) or its end ("$", "\z", "\Z", a look ahead). `linesOnly` when "^"
// and "$" are all of it.
struct PatternEdges {
    bool start = false;
    bool end = false;
    bool linesOnly = true;
};

PatternEdges patternEdges(QStringView pattern) {
    PatternEdges edges;
    const auto other = [&edges](bool start, bool end) {
        edges.start = edges.start || start;
        edges.end = edges.end || end;
        edges.linesOnly = false;
    };
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            const QChar d = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
            if (d == u'Q') {
                // Quoted to "\E": characters only.
                const qsizetype quoteEnd = pattern.indexOf(u"\\E", i + 2);
                i = quoteEnd < 0 ? pattern.size() : quoteEnd + 1;
                continue;
            }
            if (!inClass && (d == u'A' || d == u'G'))
                other(true, false);
            else if (!inClass && (d == u'z' || d == u'Z'))
                other(false, true);
            ++i;
            continue;
        }
        if (inClass) {
            inClass = c != u']';
            continue;
        }
        if (c == u'[') {
            inClass = true;
            // "]" first in a class, also after "^", is a character of it.
            if (i + 1 < pattern.size() && pattern[i + 1] == u'^')
                ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == u']')
                ++i;
            continue;
        }
        if (c == u'^') {
            edges.start = true;
        } else if (c == u'$') {
            edges.end = true;
        } else if (c == u'(' && i + 1 < pattern.size()) {
            const QStringView rest = pattern.mid(i + 1);
            if (rest.startsWith(u"?<=") || rest.startsWith(u"?<!"))
                other(true, false);
            else if (rest.startsWith(u"?=") || rest.startsWith(u"?!"))
                other(false, true);
            else if (rest.startsWith(u"*"))
                other(true, true); // a verb or an option of the whole pattern
        }
    }
    return edges;
}

pcre2_code *compilePattern(const QString &pattern, uint32_t options, QString *error) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
                                     static_cast<PCRE2_SIZE>(pattern.size()), options, &errorCode, &errorOffset, nullptr);
    if (!code && error) {
        PCRE2_UCHAR buffer[256];
        const int length = pcre2_get_error_message(errorCode, buffer, 256);
        *error = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length > 0 ? length : 0) +
                 QStringLiteral(" at offset ") + QString::number(errorOffset);
    }
    return code;
}

// One pair of offsets per thread, reused by every search: no captures are read.
pcre2_match_data *threadMatchData() {
    struct Holder {
        pcre2_match_data *data = pcre2_match_data_create(1, nullptr);
        ~Holder() { pcre2_match_data_free(data); }
    };
    static thread_local Holder holder;
    return holder.data;
}

// Lines are tried one by one where the line-wise form of a pattern matches; past this
// many tries the search counts as one that ran past its limit.
constexpr int kLineTries = 4096;

} // namespace

struct RulePattern::Impl {
    pcre2_code *code = nullptr;
    // The pattern with "^" and "$" at every line's ends: where a line matches the pattern,
    // the whole subject matches this at the same place.
    pcre2_code *lineCode = nullptr;
    pcre2_match_context *context = nullptr;
    PatternEdges edges;
    QString error;

    int match(const pcre2_code *with, QStringView subject, qsizetype from, uint32_t options) const {
        static const char16_t nothing[1] = {0};
        const char16_t *units = subject.isEmpty() ? nothing : subject.utf16();
        return pcre2_match(with, reinterpret_cast<PCRE2_SPTR>(units), static_cast<PCRE2_SIZE>(subject.size()),
                           static_cast<PCRE2_SIZE>(from), options, threadMatchData(), context);
    }
};

RulePattern::RulePattern(const QString &pattern, bool caseSensitive) : _impl(std::make_unique<Impl>()) {
    const uint32_t options = PCRE2_DOLLAR_ENDONLY | (caseSensitive ? 0 : PCRE2_CASELESS);
    _impl->code = compilePattern(pattern, options, &_impl->error);
    if (!_impl->code)
        return;
    _impl->edges = patternEdges(pattern);
    if ((_impl->edges.start || _impl->edges.end) && _impl->edges.linesOnly)
        _impl->lineCode = compilePattern(pattern, PCRE2_MULTILINE | (caseSensitive ? 0 : PCRE2_CASELESS), nullptr);
    _impl->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(_impl->context, kMatchLimit);
    pcre2_set_depth_limit(_impl->context, kMatchLimit);
}

RulePattern::~RulePattern() {
    pcre2_match_context_free(_impl->context);
    pcre2_code_free(_impl->lineCode);
    pcre2_code_free(_impl->code);
}

bool RulePattern::isValid() const { return _impl->code != nullptr; }

QString RulePattern::errorText() const { return _impl->error; }

bool RulePattern::seesSubjectStart() const { return _impl->edges.start; }

bool RulePattern::seesSubjectEnd() const { return _impl->edges.end; }

RulePattern::Result RulePattern::search(QStringView subject, bool anchored) const {
    if (!_impl->code)
        return Result::notMatched;
    const int rc = _impl->match(_impl->code, subject, 0, anchored ? PCRE2_ANCHORED : 0);
    if (rc == PCRE2_ERROR_NOMATCH)
        return Result::notMatched;
    if (rc < 0)
        return Result::limitReached;
    return Result::matched;
}

RulePattern::Result RulePattern::searchAnyLine(QStringView subject) const {
    Result result = search(subject);
    if (result == Result::matched || !subject.contains(u'\n'))
        return result;
    // A match inside one line is a match inside the whole, unless the pattern looks at
    // the subject's ends.
    if (!_impl->edges.start && !_impl->edges.end)
        return result;
    if (!_impl->lineCode) {
        for (qsizetype from = 0; from <= subject.size();) {
            qsizetype lineEnd = subject.indexOf(u'\n', from);
            if (lineEnd < 0)
                lineEnd = subject.size();
            const Result inLine = search(subject.mid(from, lineEnd - from));
            from = lineEnd + 1;
            if (inLine == Result::matched)
                return inLine;
            if (inLine == Result::limitReached)
                result = inLine;
        }
        return result;
    }
    // Only the line where the line-wise form first matches can match first; when that
    // match ran on past its line, the search goes on from the next line.
    for (qsizetype from = 0, tries = 0; from <= subject.size(); ++tries) {
        if (tries >= kLineTries)
            return Result::limitReached;
        const int rc = _impl->match(_impl->lineCode, subject, from, 0);
        if (rc == PCRE2_ERROR_NOMATCH)
            return result;
        if (rc < 0)
            return Result::limitReached;
        const qsizetype at = qsizetype(pcre2_get_ovector_pointer(threadMatchData())[0]);
        const qsizetype lineStart = at == 0 ? 0 : subject.lastIndexOf(u'\n', at - 1) + 1;
        qsizetype lineEnd = subject.indexOf(u'\n', at);
        if (lineEnd < 0)
            lineEnd = subject.size();
        const Result inLine = search(subject.mid(lineStart, lineEnd - lineStart));
        if (inLine == Result::matched)
            return inLine;
        if (inLine == Result::limitReached)
            result = inLine;
        from = lineEnd + 1;
    }
    return result;
}

std::shared_ptr<const RulePattern> RulePattern::shared(const QString &pattern) {
    static std::mutex guard;
    static QHash<QString, std::shared_ptr<const RulePattern>> compiled;
    const std::lock_guard lock(guard);
    if (const auto it = compiled.constFind(pattern); it != compiled.constEnd())
        return *it;
    // Rule sets are small; a flood of one-off patterns must not grow the cache for good.
    if (compiled.size() >= 4096)
        compiled.clear();
    auto made = std::make_shared<const RulePattern>(pattern);
    compiled.insert(pattern, made);
    return made;
}

QString RulePattern::commandPrefix(const QStringList &words) {
    if (words.isEmpty())
        return QStringLiteral(".*");
    QString pattern = QStringLiteral("^");
    for (qsizetype k = 0; k < words.size(); ++k) {
        if (k > 0)
            pattern.append(u' ');
        pattern += escape(words[k]);
    }
    return pattern + QStringLiteral("(\\s.*)?$");
}

QString RulePattern::escape(const QString &text) {
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (special.contains(c))
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

} // namespace zorv::pilot
