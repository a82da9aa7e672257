#include "symbol_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <chrono>

namespace zorv::pilot {

namespace {

// The match limit bounds one attempt; an unanchored search makes an attempt per
// start position, so the callout at the pattern's start also bounds the whole call.
struct SymbolRegexCallout {
    std::chrono::steady_clock::time_point deadline;
    PCRE2_SIZE lastStart = 0;
};

int symbolRegexCallout(pcre2_callout_block *block, void *data) {
    auto *state = static_cast<SymbolRegexCallout *>(data);
    state->lastStart = block->start_match;
    if (std::chrono::steady_clock::now() > state->deadline)
        return PCRE2_ERROR_CALLOUT;
    return 0;
}

// "\s" of the scripts' dialect takes the Unicode spaces and U+FEFF as well, while
// "\w" stays ASCII; without Unicode classes the engine's "\s" is ASCII only.
QString ecmaScriptSpaces(const QString &pattern) {
    static const QString extra =
        QStringLiteral("\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff");
    QString out;
    out.reserve(pattern.size() + 16);
    bool inClass = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar n = pattern[++i];
            if (n == u's')
                out += inClass ? QStringLiteral("\\s") + extra : QStringLiteral("[\\s") + extra + QLatin1Char(']');
            else if (n == u'S' && !inClass)
                out += QStringLiteral("[^\\s") + extra + QLatin1Char(']');
            else
                out += QString(c) + n;
            continue;
        }
        if (!inClass && c == u'[')
            inClass = true;
        else if (inClass && c == u']')
            inClass = false;
        out += c;
    }
    return out;
}

} // namespace

QString SymbolMatch::captured(int group) const {
    if (!hasCaptured(group))
        return {};
    const int s = offsets[group * 2] - start;
    return text.mid(s, offsets[group * 2 + 1] - offsets[group * 2]);
}

bool SymbolMatch::hasCaptured(int group) const {
    return matched && group >= 0 && group * 2 + 1 < offsets.size() && offsets[group * 2] >= 0;
}

int SymbolMatch::capturedStart(int group) const { return hasCaptured(group) ? offsets[group * 2] : -1; }

struct SymbolRegex::Impl {
    pcre2_code *code = nullptr;
    pcre2_match_data *data = nullptr;
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *jitStack = nullptr;
};

SymbolRegex::SymbolRegex(const QString &pattern, bool multiLine) : _impl(std::make_unique<Impl>()) {
    pcre2_compile_context *compileContext = pcre2_compile_context_create(nullptr);
    // A lone carriage return, a line feed and the Unicode separators end lines, as in
    // the scripts' own patterns; "\r\n" counts once.
    pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANY);
    // "\uhhhh", an empty class "[]" and unset back references as the scripts' dialect has them.
    const uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                             PCRE2_MATCH_UNSET_BACKREF | (multiLine ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // After a leading "^", so that the search still only tries line starts.
    const QString source = ecmaScriptSpaces(pattern);
    const QString wrapped = source.startsWith(QLatin1Char('^')) ? QStringLiteral("^(?C1)") + source.mid(1)
                                                                : QStringLiteral("(?C1)") + source;
    _impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(wrapped.utf16()), static_cast<PCRE2_SIZE>(wrapped.size()),
                                options, &errorCode, &errorOffset, compileContext);
    pcre2_compile_context_free(compileContext);
    if (!_impl->code)
        return;
    pcre2_jit_compile(_impl->code, PCRE2_JIT_COMPLETE);
    _impl->data = pcre2_match_data_create_from_pattern(_impl->code, nullptr);
    _impl->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(_impl->context, kMatchLimit);
    pcre2_set_depth_limit(_impl->context, kMatchLimit);
    _impl->jitStack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (_impl->jitStack)
        pcre2_jit_stack_assign(_impl->context, nullptr, _impl->jitStack);
}

SymbolRegex::~SymbolRegex() {
    pcre2_jit_stack_free(_impl->jitStack);
    pcre2_match_context_free(_impl->context);
    pcre2_match_data_free(_impl->data);
    pcre2_code_free(_impl->code);
}

bool SymbolRegex::isValid() const { return _impl->code != nullptr; }

SymbolMatch SymbolRegex::match(const QString &subject, int offset, int length) const {
    SymbolMatch result;
    if (!_impl->code)
        return result;
    const int size = length < 0 ? int(subject.size()) : std::min(length, int(subject.size()));
    if (offset > size)
        return result;
    SymbolRegexCallout callout;
    callout.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallBudgetMs);
    callout.lastStart = static_cast<PCRE2_SIZE>(offset);
    pcre2_set_callout(_impl->context, symbolRegexCallout, &callout);
    const int rc = pcre2_match(_impl->code, reinterpret_cast<PCRE2_SPTR>(subject.utf16()), static_cast<PCRE2_SIZE>(size),
                               static_cast<PCRE2_SIZE>(offset), PCRE2_NO_UTF_CHECK, _impl->data, _impl->context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return result;
    if (rc < 0) {
        // The match limit, the depth limit, the heap, the JIT stack or the call's time ran out.
        result.limitReached = true;
        result.stoppedAt = int(callout.lastStart);
        return result;
    }
    const PCRE2_SIZE *vector = pcre2_get_ovector_pointer(_impl->data);
    const int groups = int(pcre2_get_ovector_count(_impl->data));
    result.matched = true;
    result.offsets.reserve(groups * 2);
    for (int i = 0; i < groups * 2; ++i)
        result.offsets.append(vector[i] == PCRE2_UNSET ? -1 : int(vector[i]));
    for (int g = rc; g < groups; ++g)
        result.offsets[g * 2] = result.offsets[g * 2 + 1] = -1;
    result.start = result.offsets[0];
    result.end = result.offsets[1];
    result.text = subject.mid(result.start, result.end - result.start);
    return result;
}

QString SymbolRegex::escape(const QString &text) {
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (QStringLiteral("\\^$.|?*+()[]{}/-").contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace zorv::pilot
