/*
 * Compiles and runs regular expressions with PCRE2 directly on QString's UTF-16 data. The static
 * helpers all go through get, which looks up or compiles under a lock, while the matching itself
 * runs outside that lock on a shared, unchanging object.
 */
#include "entity/ai/permission_pattern.h"

// Must stand before the include: the header uses it to map the generic names to the 16-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>
#include <mutex>

namespace zorv {

// A null code marks an invalid pattern; the context then stays null too and the error text is
// filled.
struct PermissionPattern::Impl {
    pcre2_code *code = nullptr;
    pcre2_match_context *context = nullptr;
    QString error;
};

PermissionPattern::PermissionPattern(const QString &pattern) : _impl(std::make_unique<Impl>()) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // DOLLAR_ENDONLY keeps "a$" from matching "a" followed by a line break.
    _impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), static_cast<PCRE2_SIZE>(pattern.size()),
                                PCRE2_DOLLAR_ENDONLY, &errorCode, &errorOffset, nullptr);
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

PermissionPattern::~PermissionPattern() {
    // Both calls accept null, so an invalid pattern needs no special case.
    pcre2_match_context_free(_impl->context);
    pcre2_code_free(_impl->code);
}

bool PermissionPattern::valid() const { return _impl->code != nullptr; }

QString PermissionPattern::errorText() const { return _impl->error; }

bool PermissionPattern::matches(const QString &key) const {
    if (!_impl->code)
        return false;
    // Match data is made per call, so threads sharing one pattern do not write to the same memory.
    pcre2_match_data *data = pcre2_match_data_create_from_pattern(_impl->code, nullptr);
    const int rc = pcre2_match(_impl->code, reinterpret_cast<PCRE2_SPTR>(key.utf16()),
                               static_cast<PCRE2_SIZE>(key.size()), 0, 0, data, _impl->context);
    pcre2_match_data_free(data);
    // Negative codes cover both "no match" and errors such as a reached limit.
    return rc >= 0;
}

std::shared_ptr<const PermissionPattern> PermissionPattern::get(const QString &pattern) {
    static std::mutex guard;
    // Invalid patterns are kept as well and not compiled again. Callers hold shared pointers, so
    // clearing the table leaves patterns in use alive.
    static QHash<QString, std::shared_ptr<const PermissionPattern>> compiled;
    const std::lock_guard lock(guard);
    auto it = compiled.find(pattern);
    if (it != compiled.end())
        return it.value();
    // Rule sets are small; a flood of one-off patterns must not grow the cache for good.
    if (compiled.size() > 4096)
        compiled.clear();
    auto made = std::make_shared<const PermissionPattern>(pattern);
    compiled.insert(pattern, made);
    return made;
}

PermissionPattern::Result PermissionPattern::search(const QString &pattern, const QString &key) {
    const auto compiled = get(pattern);
    if (!compiled->valid())
        return Result::invalid;
    return compiled->matches(key) ? Result::matched : Result::notMatched;
}

bool PermissionPattern::isValid(const QString &pattern) { return get(pattern)->valid(); }

// "a.b(c)" becomes "a\.b\(c\)".
QString PermissionPattern::escape(const QString &text) {
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (special.contains(c))
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

} // namespace zorv
