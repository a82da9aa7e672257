#include "zorvpilot/agent/tool/rule_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>

#include <mutex>

namespace zorv::pilot {

struct RulePattern::Impl {
    pcre2_code *code = nullptr;
    pcre2_match_context *context = nullptr;
    QString error;
};

RulePattern::RulePattern(const QString &pattern, bool caseSensitive) : _impl(std::make_unique<Impl>()) {
    const uint32_t options = PCRE2_DOLLAR_ENDONLY | (caseSensitive ? 0 : PCRE2_CASELESS);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    _impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), static_cast<PCRE2_SIZE>(pattern.size()),
                                options, &errorCode, &errorOffset, nullptr);
    if (!_impl->code) {
        PCRE2_UCHAR buffer[256];
        const int length = pcre2_get_error_message(errorCode, buffer, 256);
        _impl->error = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length > 0 ? length : 0) +
                       QStringLiteral(" at offset ") + QString::number(errorOffset);
        return;
    }
    _impl->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(_impl->context, kMatchLimit);
    pcre2_set_depth_limit(_impl->context, kMatchLimit);
}

RulePattern::~RulePattern() {
    pcre2_match_context_free(_impl->context);
    pcre2_code_free(_impl->code);
}

bool RulePattern::isValid() const { return _impl->code != nullptr; }

QString RulePattern::errorText() const { return _impl->error; }

RulePattern::Result RulePattern::search(const QString &subject, bool anchored) const {
    if (!_impl->code)
        return Result::notMatched;
    // Match data of its own per search, so that threads can share the compiled code; no
    // captures are read, so one pair of offsets is room enough.
    pcre2_match_data *data = pcre2_match_data_create(1, nullptr);
    const int rc = pcre2_match(_impl->code, reinterpret_cast<PCRE2_SPTR>(subject.utf16()),
                               static_cast<PCRE2_SIZE>(subject.size()), 0, anchored ? PCRE2_ANCHORED : 0, data,
                               _impl->context);
    pcre2_match_data_free(data);
    if (rc == PCRE2_ERROR_NOMATCH)
        return Result::notMatched;
    if (rc < 0)
        return Result::limitReached;
    return Result::matched;
}

RulePattern::Result RulePattern::searchAnyLine(const QString &subject) const {
    Result result = search(subject);
    if (result == Result::matched || !subject.contains(u'\n'))
        return result;
    for (const QStringView line : QStringView(subject).split(u'\n')) {
        const Result inLine = search(line.toString());
        if (inLine == Result::matched)
            return inLine;
        if (inLine == Result::limitReached)
            result = inLine;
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
