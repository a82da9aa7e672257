#include "rule_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace zorv::pilot {

struct RulePattern::Impl {
    pcre2_code *code = nullptr;
    pcre2_match_data *data = nullptr;
    pcre2_match_context *context = nullptr;
    QString error;
};

RulePattern::RulePattern(const QString &pattern, bool caseSensitive, bool dotMatchesLineEnds)
    : _impl(std::make_unique<Impl>()) {
    const uint32_t options =
        PCRE2_DOLLAR_ENDONLY | (caseSensitive ? 0 : PCRE2_CASELESS) | (dotMatchesLineEnds ? PCRE2_DOTALL : 0);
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
    _impl->data = pcre2_match_data_create_from_pattern(_impl->code, nullptr);
    _impl->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(_impl->context, kMatchLimit);
    pcre2_set_depth_limit(_impl->context, kMatchLimit);
}

RulePattern::~RulePattern() {
    pcre2_match_context_free(_impl->context);
    pcre2_match_data_free(_impl->data);
    pcre2_code_free(_impl->code);
}

bool RulePattern::isValid() const { return _impl->code != nullptr; }

QString RulePattern::errorText() const { return _impl->error; }

RulePattern::Result RulePattern::search(const QString &subject, bool anchored) const {
    if (!_impl->code)
        return Result::notMatched;
    const int rc = pcre2_match(_impl->code, reinterpret_cast<PCRE2_SPTR>(subject.utf16()),
                               static_cast<PCRE2_SIZE>(subject.size()), 0, anchored ? PCRE2_ANCHORED : 0, _impl->data,
                               _impl->context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return Result::notMatched;
    if (rc < 0)
        return Result::limitReached;
    return Result::matched;
}

} // namespace zorv::pilot
