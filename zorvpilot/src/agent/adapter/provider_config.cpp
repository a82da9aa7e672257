/*
 * Reads provider settings from JSON, writes them back and builds a chat client from them. The
 * fromMap methods go through small typed readers that treat a missing key and null alike and throw
 * std::invalid_argument for a value of the wrong kind. ProviderConfig nests LLMOptions and
 * optional compression and retry settings, and fills in defaults that depend on the provider.
 * buildLlmChatClient then hands the finished config to a builder, adding its own fallbacks for the
 * token limit and timeout.
 */
#include "zorvpilot/agent/adapter/provider_config.h"

#include "zorvline_shared/json.h"
#include "zorvpilot/llm/llm_chat_client.h"

#include <cmath>
#include <stdexcept>

namespace zorv::pilot {
namespace {

[[noreturn]] void wrongKind(const char *owner, const char *key) {
    throw std::invalid_argument(std::string(owner) + ": \"" + key + "\" has a value of the wrong kind");
}

// The pointer refers into map and is valid only while map lives unchanged.
const Json *present(const Json &map, const char *key) {
    if (!map.contains(key) || map[key].is_null())
        return nullptr;
    return &map[key];
}

std::optional<QString> readText(const Json &map, const char *owner, const char *key) {
    const Json *value = present(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(owner, key);
    return value->get<QString>();
}

std::optional<double> readNumber(const Json &map, const char *owner, const char *key) {
    const Json *value = present(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongKind(owner, key);
    return value->get<double>();
}

// Accepts fractions and cuts them towards zero: 2.9 gives 2 and -2.9 gives -2. Integers are read
// directly, since the trip through double would lose digits above 2^53.
std::optional<std::int64_t> readWholeNumber(const Json &map, const char *owner, const char *key) {
    const std::optional<double> number = readNumber(map, owner, key);
    if (!number)
        return std::nullopt;
    const Json &value = map[key];
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::int64_t(std::trunc(*number));
}

Json textOrNull(const std::optional<QString> &text) { return text ? Json(*text) : Json(nullptr); }

} // namespace

QString llmProviderText(LlmProvider provider) { return QStringLiteral("LLMProvider.") + llmProviderName(provider); }

// Null yields the defaults, while any other value that is not an object throws.
LLMOptions LLMOptions::fromMap(const Json &map) {
    static const char *owner = "LLMOptions";
    LLMOptions options;
    if (map.is_null())
        return options;
    if (!map.is_object())
        throw std::invalid_argument("LLMOptions: not a map");
    if (auto t = readNumber(map, owner, "temperature"))
        options.temperature = *t;
    if (const Json *value = present(map, "maxTokens")) {
        // Stricter than readWholeNumber: 4096.0 is a floating-point value in JSON and is rejected
        // here.
        if (!value->is_number_integer())
            wrongKind(owner, "maxTokens");
        options.maxTokens = int(value->get<std::int64_t>());
    }
    options.topP = readNumber(map, owner, "topP");
    options.reasoningEffort = readText(map, owner, "reasoningEffort");
    if (const Json *value = present(map, "stop")) {
        if (!value->is_array())
            wrongKind(owner, "stop");
        QStringList stop;
        // One entry that is not a string rejects the whole list. An empty array is kept as a set
        // but empty list, which toMap writes out and buildLlmChatClient leaves off.
        for (const Json &item : *value) {
            if (!item.is_string())
                wrongKind(owner, "stop");
            stop << item.get<QString>();
        }
        options.stop = stop;
    }
    return options;
}

// Unset optionals are left out, whereas ProviderConfig::toMap writes null for its unset texts; the
// readers take both as absent.
Json LLMOptions::toMap() const {
    Json map = Json::object();
    map["temperature"] = temperature;
    if (maxTokens)
        map["maxTokens"] = *maxTokens;
    if (reasoningEffort)
        map["reasoningEffort"] = *reasoningEffort;
    if (topP)
        map["topP"] = *topP;
    if (stop) {
        Json list = Json::array();
        for (const QString &s : *stop)
            list.push_back(s);
        map["stop"] = list;
    }
    return map;
}

// Provider and model are read first because later defaults depend on them. Unlike
// LLMOptions::fromMap, this throws on null.
ProviderConfig ProviderConfig::fromMap(const Json &map) {
    static const char *owner = "ProviderConfig";
    if (!map.is_object())
        throw std::invalid_argument("ProviderConfig: not a map");
    ProviderConfig config;
    if (auto name = readText(map, owner, "provider"))
        config.provider = llmProviderFromName(name->toLower()).value_or(LlmProvider::OpenAi);
    if (auto model = readText(map, owner, "model"))
        config.model = *model;
    // Looks only at the value, so a map that asks for Ollama with "gpt-4o" explicitly also ends up
    // with llama3.
    if (config.provider == LlmProvider::Ollama && config.model == QLatin1String("gpt-4o"))
        config.model = QStringLiteral("llama3");
    config.apiKey = readText(map, owner, "apiKey");
    config.baseUrl = readText(map, owner, "baseUrl");
    if (config.provider == LlmProvider::Ollama && (!config.baseUrl || config.baseUrl->isEmpty()))
        config.baseUrl = LlmChatClient::defaultBaseUrl(LlmProvider::Ollama);
    if (const Json *options = present(map, "options")) {
        if (!options->is_object())
            wrongKind(owner, "options");
        config.options = LLMOptions::fromMap(*options);
    }
    config.organization = readText(map, owner, "organization");
    if (const Json *compression = present(map, "compression")) {
        if (!compression->is_object())
            wrongKind(owner, "compression");
        config.compression = ContextCompressionConfig::fromMap(*compression);
    }
    if (const Json *retry = present(map, "retry")) {
        if (!retry->is_object())
            wrongKind(owner, "retry");
        config.retry = RetryConfig::fromMap(*retry);
    }
    const Json *stream = present(map, "streamEnabled");
    const char *streamKey = "streamEnabled";
    // Presence decides, not the value: {"streamEnabled": null, "stream": false} does not look at
    // "stream" and takes the provider default, which is off for DeepSeek and on for the others.
    // streamKey makes the error name the key that was read.
    if (!map.contains("streamEnabled")) {
        stream = present(map, "stream");
        streamKey = "stream";
    }
    if (stream) {
        if (!stream->is_boolean())
            wrongKind(owner, streamKey);
        config.streamEnabled = stream->get<bool>();
    } else {
        config.streamEnabled = config.provider != LlmProvider::DeepSeek;
    }
    // The same rule holds here: a null requestTimeoutMs hides timeoutSeconds and leaves the
    // timeout as it was. A value of 1500.9 becomes 1500 ms.
    if (map.contains("requestTimeoutMs")) {
        if (auto ms = readWholeNumber(map, owner, "requestTimeoutMs"))
            config.requestTimeout = std::chrono::milliseconds(*ms);
    } else if (auto seconds = readWholeNumber(map, owner, "timeoutSeconds")) {
        config.requestTimeout = std::chrono::seconds(*seconds);
    }
    return config;
}

// Writes only the preferred keys streamEnabled and requestTimeoutMs, so a config read from
// "stream" or "timeoutSeconds" changes keys when it is saved.
Json ProviderConfig::toMap() const {
    Json map = Json::object();
    map["provider"] = llmProviderName(provider);
    map["model"] = model;
    map["apiKey"] = textOrNull(apiKey);
    map["baseUrl"] = textOrNull(baseUrl);
    map["options"] = options.toMap();
    map["organization"] = textOrNull(organization);
    if (compression)
        map["compression"] = compression->toMap();
    if (retry)
        map["retry"] = retry->toMap();
    map["streamEnabled"] = streamEnabled;
    if (requestTimeout)
        map["requestTimeoutMs"] = std::int64_t(requestTimeout->count());
    return map;
}

// Neither fromMap nor buildLlmChatClient calls this in its body, so callers that want the check
// make it themselves. Ollama is the one provider accepted without an apiKey.
void ProviderConfig::validate() const {
    if (model.isEmpty())
        throw std::invalid_argument(QStringLiteral("model 不能为空").toStdString());
    if (provider != LlmProvider::Ollama && (!apiKey || apiKey->isEmpty()))
        throw std::invalid_argument((llmProviderName(provider) + QStringLiteral(" 需要 apiKey")).toStdString());
}

QString ProviderConfig::toString() const {
    return QStringLiteral("ProviderConfig(provider: ") + llmProviderText(provider) + QStringLiteral(", model: ") + model +
           u')';
}

// Empty texts and lists are treated like unset ones and not passed on, which leaves the builder's
// own state for them untouched.
std::unique_ptr<LlmChatClient> buildLlmChatClient(const ProviderConfig &config) {
    LlmClientBuilder builder;
    builder.provider(config.provider);
    builder.model(config.model);
    if (config.apiKey && !config.apiKey->isEmpty())
        builder.apiKey(*config.apiKey);
    if (config.baseUrl && !config.baseUrl->isEmpty())
        builder.baseUrl(*config.baseUrl);
    builder.temperature(config.options.temperature);
    const bool ollama = config.provider == LlmProvider::Ollama;
    // Without a configured limit, Ollama gets 4096 tokens and other providers 32000.
    builder.maxTokens(config.options.maxTokens.value_or(ollama ? 4096 : 32000));
    builder.reasoning(false);
    if (config.options.reasoningEffort) {
        // fromMap stores any text as effort, so the check happens here: "HIGH" is passed on as
        // "high", while a word outside the list is ignored without an error.
        const QString effort = config.options.reasoningEffort->toLower();
        for (const char *level : {"minimal", "low", "medium", "high", "xhigh"})
            if (effort == QLatin1String(level))
                builder.reasoningEffort(effort);
    }
    if (config.options.topP)
        builder.topP(*config.options.topP);
    if (config.options.stop && !config.options.stop->isEmpty())
        builder.stop(*config.options.stop);
    builder.logRequests(true);
    // The fallback is one hour for Ollama and half an hour for the rest.
    builder.timeout(config.requestTimeout.value_or(ollama ? std::chrono::seconds(3600) : std::chrono::seconds(1800)));
    return builder.build();
}

ContextCompressionConfig ContextCompressionConfig::fromMap(const Json &map) {
    static const char *owner = "ContextCompressionConfig";
    if (!map.is_object())
        throw std::invalid_argument("ContextCompressionConfig: not a map");
    ContextCompressionConfig config;
    // Writes to the field only when the key is present and not null, so the defaults of config
    // survive a partial map.
    auto readInt = [&](const char *key, int &field) {
        if (const Json *value = present(map, key)) {
            if (!value->is_number_integer())
                wrongKind(owner, key);
            field = int(value->get<std::int64_t>());
        }
    };
    readInt("maxContextTokens", config.maxContextTokens);
    readInt("reservedOutputTokens", config.reservedOutputTokens);
    readInt("recentTurnsKeep", config.recentTurnsKeep);
    readInt("toolResultMaxChars", config.toolResultMaxChars);
    readInt("summaryMaxTokens", config.summaryMaxTokens);
    readInt("cooldownMessageCount", config.cooldownMessageCount);
    if (auto ratio = readNumber(map, owner, "compressionTargetRatio"))
        config.compressionTargetRatio = *ratio;
    return config;
}

Json ContextCompressionConfig::toMap() const {
    Json map = Json::object();
    map["maxContextTokens"] = maxContextTokens;
    map["reservedOutputTokens"] = reservedOutputTokens;
    map["recentTurnsKeep"] = recentTurnsKeep;
    map["toolResultMaxChars"] = toolResultMaxChars;
    map["summaryMaxTokens"] = summaryMaxTokens;
    map["cooldownMessageCount"] = cooldownMessageCount;
    map["compressionTargetRatio"] = compressionTargetRatio;
    return map;
}

// Rounds to the nearest whole token, halves away from zero: 1001 tokens at a ratio of 0.5 give
// 500.5 and so 501.
std::int64_t ContextCompressionConfig::targetThreshold() const {
    return std::llround(double(maxContextTokens) * compressionTargetRatio);
}

QString ContextCompressionConfig::toString() const {
    return QStringLiteral("ContextCompressionConfig(maxContextTokens: %1, reservedOutputTokens: %2, recentTurnsKeep: %3, "
                          "toolResultMaxChars: %4)")
        .arg(maxContextTokens)
        .arg(reservedOutputTokens)
        .arg(recentTurnsKeep)
        .arg(toolResultMaxChars);
}

} // namespace zorv::pilot
