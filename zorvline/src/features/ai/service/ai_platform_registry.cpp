/*
 * Builds the fixed list of platform presets once and answers questions about it. The lists for
 * display are filtered copies in catalogue order, while a saved configuration is matched by
 * provider type and normalised address. When nothing matches, the custom entry stands in. The
 * presets never change after the first use, so references to them stay valid while the program
 * runs.
 */
#include "features/ai/service/ai_platform_registry.h"

namespace zorv {

namespace {
// Fills one preset from plain literals. The texts are read as UTF-8, which the Chinese names need,
// and optional values are moved in.
AIPlatformPreset aiPreset(const char *id, const char *name, const char *description, AIProviderType type,
                          std::optional<QString> baseUrl, const char *defaultModel, QStringList models,
                          bool requiresApiKey, const char *hint, unsigned int color, const char *icon,
                          bool recommended, std::optional<QString> topUp) {
    AIPlatformPreset p;
    p.id = QString::fromUtf8(id);
    p.name = QString::fromUtf8(name);
    p.description = QString::fromUtf8(description);
    p.providerType = type;
    p.baseUrl = std::move(baseUrl);
    p.defaultModel = QString::fromUtf8(defaultModel);
    p.models = std::move(models);
    p.requiresApiKey = requiresApiKey;
    p.apiKeyHint = QString::fromUtf8(hint);
    p.color = color;
    p.icon = QString::fromUtf8(icon);
    p.isRecommended = recommended;
    // The custom flag is derived from the id, so it is not passed in and exactly the id "custom"
    // sets it. getMore, custom and matchPreset all depend on this flag.
    p.isCustom = QLatin1String(id) == QLatin1String("custom");
    p.topUpUrl = std::move(topUp);
    return p;
}

// List order is the order in which getRecommended and getMore return their entries, and
// matchPreset takes the first hit. Of the 14 entries, 8 are recommended, 5 go to getMore and 1 is
// the custom one. The connection tester looks up "deepseek" by id, so that id must stay.
QList<AIPlatformPreset> aiBuildPresets() {
    using T = AIProviderType;
    // Wraps a literal as a filled optional. Entries without an address or a top-up page pass
    // std::nullopt instead.
    const auto s = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
    return {
        aiPreset("deepseek", "DeepSeek", "DeepSeek V4 高性价比模型", T::deepseek, s("https://api.deepseek.com"),
                 "deepseek-v4-flash", {"deepseek-v4-flash", "deepseek-v4-pro"}, true, "sk-...", 0xFF4D6BFE,
                 "chart-no-axes-combined", true, s("https://platform.deepseek.com/top_up")),
        aiPreset("zhipu", "智谱", "GLM-5 系列国产大模型", T::anthropic, s("https://open.bigmodel.cn/api/anthropic/v1"),
                 "glm-5.1", {"glm-5.1", "glm-5.0", "glm-5-turbo", "glm-4.7"}, true, "输入智谱 API Key", 0xFF4F6EF7,
                 "network", true, s("https://open.bigmodel.cn/glm-coding")),
        aiPreset("volcengine", "字节·火山方舟", "多模型聚合 Coding Plan", T::anthropic,
                 s("https://ark.cn-beijing.volces.com/api/coding"), "doubao-seed-2.0-code",
                 {"doubao-seed-2.0-code", "doubao-seed-2.0-pro", "doubao-seed-2.0-lite", "doubao-seed-code",
                  "minimax-latest", "glm-5.1", "glm-4.7", "deepseek-v3.2", "kimi-k2.6", "kimi-k2.5"},
                 true, "输入火山方舟 API Key", 0xFF3370FF, "rocket", true,
                 s("https://www.volcengine.com/activity/codingplan")),
        aiPreset("tencent_cloud", "腾讯云", "Token Plan 多模型选择", T::openai,
                 s("https://api.lkeap.cloud.tencent.com/plan/v3"), "Tencent HY 2.0 Instruct",
                 {"Tencent Hy 2.0 Instruct", "Kimi-K2.5", "GLM-5.1", "GLM-5", "MiniMax-M2.7", "MiniMax-M2.5"}, true,
                 "输入腾讯云 API Key", 0xFF006EFF, "cloud", true, s("https://cloud.tencent.com/act/pro/tokenplan")),
        aiPreset("xfyun", "讯飞星辰", "Astron Code 编程模型", T::anthropic,
                 s("https://maas-coding-api.cn-huabei-1.xf-yun.com/anthropic/v1"), "astron-code-latest",
                 {"astron-code-latest"}, true, "输入讯飞星辰 API Key", 0xFFE63946, "mic", true,
                 s("https://www.xfyun.cn/packageSubscription")),
        aiPreset("xiaomi", "小米", "MiMo V2 Pro 编程模型", T::openai, s("https://api.xiaomimimo.com/v1"), "mimo-v2-pro",
                 {"mimo-v2-pro"}, true, "输入小米 API Key", 0xFFFF6900, "smartphone", true,
                 s("https://platform.xiaomimimo.com/token-plan")),
        aiPreset("kimi", "Kimi", "Kimi for Coding", T::anthropic, s("https://api.kimi.com/coding/v1"),
                 "kimi-for-coding", {"kimi-for-coding"}, true, "输入 Kimi API Key", 0xFF1A1A2E, "moon", true,
                 s("https://www.kimi.com/membership/pricing")),
        aiPreset("minimax", "MiniMax", "MiniMax M2.7 模型", T::anthropic, s("https://api.minimaxi.com/anthropic/v1"),
                 "MiniMax-M2.7", {"MiniMax-M2.7"}, true, "输入 MiniMax API Key", 0xFF7C3AED, "shapes", true,
                 s("https://platform.minimaxi.com/subscribe/token-plan")),
        aiPreset("baidu_qianfan", "百度千帆", "千帆 Coding Plan 多模型", T::anthropic,
                 s("https://qianfan.baidubce.com/anthropic/coding/v1"), "Kimi-K2.5",
                 {"Kimi-K2.5", "DeepSeek-V3.2", "GLM-5", "MiniMax-M2.5", "ERNIE-4.5-Turbo-20260402"}, true,
                 "输入百度千帆 API Key", 0xFF2932E1, "search", false, s("https://cloud.baidu.com/product/codingplan.html")),
        aiPreset("jdcloud", "京东云", "京东云 Coding Plan", T::anthropic,
                 s("https://modelservice.jdcloud.com/coding/anthropic/v1"), "DeepSeek-V3.2",
                 {"DeepSeek-V3.2", "GLM-5", "GLM-4.7", "MiniMax-M2.5", "Kimi-K2.5", "Kimi-K2-Turbo", "Qwen3-Coder"}, true,
                 "输入京东云 API Key", 0xFFE23D3D, "truck", false, s("https://www.jdcloud.com/cn/pages/codingplan")),
        aiPreset("infini_ai", "无问芯穹", "Infini AI 多模型平台", T::anthropic,
                 s("https://cloud.infini-ai.com/maas/coding/v1"), "deepseek-v3.2",
                 {"deepseek-v3.2", "deepseek-v3.2-thinking", "kimi-k2.5", "minimax-m2.1", "minimax-m2.5", "minimax-m2.7",
                  "glm-4.7", "glm-5", "glm-5.1"},
                 true, "输入无问芯穹 API Key", 0xFF00BFA5, "infinity", false, s("https://cloud.infini-ai.com/platform/ai")),
        aiPreset("aliyun_bailian", "阿里云百炼", "百炼 Coding Plan", T::openai, s("https://coding.dashscope.aliyuncs.com/v1"),
                 "qwen3.6-plus", {"qwen3.6-plus", "kimi-k2.5", "glm-5", "MiniMax-M2.5"}, true,
                 "输入阿里云 DashScope API Key", 0xFF6F42C1, "cloud", false, std::nullopt),
        aiPreset("ollama", "Ollama", "本地部署开源模型", T::ollama, s("http://localhost:11434"), "llama3",
                 {"llama3", "qwen2", "glm4", "mistral", "codellama"}, false, "", 0xFF336791, "monitor", false,
                 std::nullopt),
        aiPreset("custom", "自定义平台", "自由配置任意 OpenAI 兼容 API", T::openai, std::nullopt, "", {}, true,
                 "输入 API Key", 0xFF9E9E9E, "settings", false, std::nullopt),
    };
}
} // namespace

const QList<AIPlatformPreset> &AIPlatformRegistry::allPresets() {
    // A function-local static is built on the first call, and C++ guarantees that this happens
    // once even when threads call together. Later calls return the same list.
    static const QList<AIPlatformPreset> presets = aiBuildPresets();
    return presets;
}

QList<AIPlatformPreset> AIPlatformRegistry::getRecommended() {
    QList<AIPlatformPreset> out;
    for (const auto &p : allPresets())
        if (p.isRecommended)
            out.append(p);
    return out;
}

// Together with getRecommended this covers the catalogue except for the custom entry, which a
// caller gets from custom().
QList<AIPlatformPreset> AIPlatformRegistry::getMore() {
    QList<AIPlatformPreset> out;
    for (const auto &p : allPresets())
        if (!p.isRecommended && !p.isCustom)
            out.append(p);
    return out;
}

// The reference points into the static list, so the caller may keep it but does not own it.
const AIPlatformPreset &AIPlatformRegistry::custom() {
    for (const auto &p : allPresets())
        if (p.isCustom)
            return p;
    // The fallback needs a list that is not empty. With the present catalogue the loop has already
    // returned, and the last entry is the custom one anyway.
    return allPresets().last();
}

// Used only for comparison, since the path is lowered as well: " Host/V1// " becomes "host/v1". An
// empty text stays empty and ends the loop at once.
QString AIPlatformRegistry::normalizeUrl(const QString &url) {
    QString u = url.trimmed().toLower();
    while (u.endsWith(u'/'))
        u.chop(1);
    return u;
}

// Tries the address first and falls back to the provider type for Ollama alone. The result is a
// copy of the preset, or nothing when the platform is not recognised.
std::optional<AIPlatformPreset> AIPlatformRegistry::matchPreset(const AIConfigInfo &info) {
    if (info.baseUrl && !info.baseUrl->isEmpty()) {
        const QString wanted = normalizeUrl(*info.baseUrl);
        for (const auto &p : allPresets()) {
            // The provider type must agree as well as the address, so a preset's address saved
            // under another type does not match. The custom entry has no address and is left to
            // matchPresetOrCustom.
            if (p.isCustom || p.providerType != info.providerType || !p.baseUrl)
                continue;
            // Both sides are normalised, so a saved address that differs only in case, outer
            // spaces or closing slashes is still recognised.
            if (normalizeUrl(*p.baseUrl) == wanted)
                return p;
        }
    }
    // Ollama is one platform whatever address its server has.
    if (info.providerType == AIProviderType::ollama)
        for (const auto &p : allPresets())
            if (!p.isCustom && p.providerType == AIProviderType::ollama)
                return p;
    // Reached for types other than Ollama when the address is missing, empty or unlisted.
    return std::nullopt;
}

// Always gives a preset, for callers that need one to show. The custom entry has an empty default
// model and no address, so those values must still come from the configuration.
AIPlatformPreset AIPlatformRegistry::matchPresetOrCustom(const AIConfigInfo &info) {
    auto found = matchPreset(info);
    return found ? *found : custom();
}

} // namespace zorv
