/*
 * Holds the built-in colour presets of the phone and desktop themes and turns a preset id, or a
 * user's six chosen colours, into full palettes. Tables written by position are copied through the
 * member-pointer lists that fields() returns, so table order and list order must agree. Most
 * desktop presets derive from phone ones: accents carry over, while backgrounds come from a fixed
 * light or dark set. Lists are built on first use, then kept and handed out by reference. The
 * public lookups answer an unknown id with the classic preset, and saved custom colours fall back
 * to defaults.
 */
#include "kit/theme/theme_presets.h"

#include "zorvline_shared/json.h"

using namespace Qt::StringLiterals;

namespace zorv {
namespace {

// The alpha byte is part of the number and has to be written out: 0xFF2F7ED8 is opaque, while
// 0x242F7ED8 is the same blue at 36/255, about 0.14. A six-digit value passed here would carry
// alpha 0.
ArgbColor presetColor(std::uint32_t argb) { return ArgbColor::fromArgb32(argb); }
// Takes six digits and a separate alpha from 0 to 1, as in cf(0x233042, 0.12). The desktop tables
// put the alpha in the number instead: 0.12 of 255 is about 31, written there as a leading 0x1F.
ArgbColor cf(std::uint32_t rgb, double alpha) { return ArgbColor::fromRgbWithAlpha(rgb, alpha); }
// Lets a row derive a soft tint from one of its own opaque colours. The base value is repeated in
// the call, so a change to the opaque entry has to be made in its tint as well.
ArgbColor withAlpha(const ArgbColor &color, double alpha) { return color.withAlpha(alpha); }

// One phone preset as plain data. The colours have no names here, so their meaning comes from
// their position alone: index 0 is bg, 6 is primary and 20 is onDanger, as in
// MobileThemePalette::fields().
struct PhonePresetRow {
    QString id, name, description;
    // Too many colours in a row fail to compile, but too few do not: the missing ones at the end
    // are default-constructed. When a palette field is added, both arrays of each row need the new
    // entry at the matching position.
    ArgbColor light[21], dark[21];
};
// One desktop preset whose accents are written out instead of being derived from a phone preset.
// It holds 20 colours, not the 26 of a desktop palette, because the six backgrounds depend on
// brightness alone and are added by fixedPalette().
struct FixedDesktopRow {
    QString id, title, description;
    // Index 0 is text, 4 is popupShadow, 5 is primary and 19 is onDanger. The popup shadow has a
    // place here that the phone rows lack, so the two kinds of row can't be copied into each other
    // by position.
    ArgbColor light[20], dark[20];
};

// Generated colour tables of the built-in presets.
// Phone presets in catalogue order: id, name, description, light and dark palettes (field order of MobileThemePalette).
const PhonePresetRow kPhonePresetRows[] = {
    {u"classic"_s, u"默认配色"_s, u"蓝色主色，保留功能语义色"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF162232), presetColor(0xFF5F6B7A), presetColor(0xFF9AA4B2), cf(0x233042, 0.12), presetColor(0xFF2F7ED8), presetColor(0xFF2366B6), withAlpha(presetColor(0xFF2F7ED8), 0.14), presetColor(0xFFFFFFFF), presetColor(0xFF3293E6), withAlpha(presetColor(0xFF3293E6), 0.13), presetColor(0xFFA87831), withAlpha(presetColor(0xFFA87831), 0.14), presetColor(0xFF7163A5), withAlpha(presetColor(0xFF7163A5), 0.13), presetColor(0xFFA85469), withAlpha(presetColor(0xFFA85469), 0.13), presetColor(0xFFBF3F3F), withAlpha(presetColor(0xFFBF3F3F), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFF2F6FA), presetColor(0xFFA6AFBA), presetColor(0xFF737D8A), cf(0xE2E8F0, 0.11), presetColor(0xFF6EADF5), presetColor(0xFFA9D3FF), withAlpha(presetColor(0xFF6EADF5), 0.18), presetColor(0xFF071B31), presetColor(0xFF79C7EA), withAlpha(presetColor(0xFF79C7EA), 0.16), presetColor(0xFFD8B46F), withAlpha(presetColor(0xFFD8B46F), 0.15), presetColor(0xFFB6A5E8), withAlpha(presetColor(0xFFB6A5E8), 0.14), presetColor(0xFFE29AAF), withAlpha(presetColor(0xFFE29AAF), 0.14), presetColor(0xFFFF8585), withAlpha(presetColor(0xFFFF8585), 0.15), presetColor(0xFF300707)}},
    {u"mono"_s, u"黑白主题"_s, u"去除彩色倾向，只保留明暗层级"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF121212), presetColor(0xFF5F5F63), presetColor(0xFF8E8E93), cf(0x000000, 0.1), presetColor(0xFF111111), presetColor(0xFF000000), cf(0x000000, 0.07), presetColor(0xFFFFFFFF), presetColor(0xFF2F2F33), cf(0x000000, 0.065), presetColor(0xFF4B4B4F), cf(0x000000, 0.075), presetColor(0xFF3F3F44), cf(0x000000, 0.07), presetColor(0xFF242426), cf(0x000000, 0.07), presetColor(0xFF2B2B2E), cf(0x000000, 0.08), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFF4F4F5), presetColor(0xFFB6B6BA), presetColor(0xFF7A7A80), cf(0xFFFFFF, 0.1), presetColor(0xFFEDEDEF), presetColor(0xFFFFFFFF), cf(0xFFFFFF, 0.11), presetColor(0xFF101012), presetColor(0xFFD7D7DA), cf(0xFFFFFF, 0.095), presetColor(0xFFC7C7CB), cf(0xFFFFFF, 0.095), presetColor(0xFFBEBEC3), cf(0xFFFFFF, 0.09), presetColor(0xFFFFFFFF), withAlpha(presetColor(0xFFFFFFFF), 0.1), presetColor(0xFFE8E8EA), cf(0xFFFFFF, 0.12), presetColor(0xFF101012)}},
    {u"butter"_s, u"晨暮柔金"_s, u"温润的象牙金底色，搭配湖蓝与琥珀辅助色"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF282414), presetColor(0xFF776F54), presetColor(0xFFAAA17E), cf(0x584D18, 0.14), presetColor(0xFF7A6A1E), presetColor(0xFF5F5115), withAlpha(presetColor(0xFF7A6A1E), 0.14), presetColor(0xFFFFFFFF), presetColor(0xFF4F728C), withAlpha(presetColor(0xFF4F728C), 0.13), presetColor(0xFFA77B1F), withAlpha(presetColor(0xFFA77B1F), 0.15), presetColor(0xFF746398), withAlpha(presetColor(0xFF746398), 0.13), presetColor(0xFFA75C67), withAlpha(presetColor(0xFFA75C67), 0.13), presetColor(0xFFB94B3E), withAlpha(presetColor(0xFFB94B3E), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFF7F0CD), presetColor(0xFFC8BD8E), presetColor(0xFF92865D), cf(0xFFF4C4, 0.14), presetColor(0xFFEFD96D), presetColor(0xFFFFF0A2), withAlpha(presetColor(0xFFEFD96D), 0.16), presetColor(0xFF2B240A), presetColor(0xFF9DC6DB), withAlpha(presetColor(0xFF9DC6DB), 0.16), presetColor(0xFFF0C36D), withAlpha(presetColor(0xFFF0C36D), 0.18), presetColor(0xFFC8B3EF), withAlpha(presetColor(0xFFC8B3EF), 0.16), presetColor(0xFFEFA6B0), withAlpha(presetColor(0xFFEFA6B0), 0.16), presetColor(0xFFFF927F), withAlpha(presetColor(0xFFFF927F), 0.16), presetColor(0xFF2A0505)}},
    {u"sea"_s, u"湖光蓝绿"_s, u"清爽的蓝绿主色，适合消息和协作场景"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF132324), presetColor(0xFF617678), presetColor(0xFF96A7A8), cf(0x123439, 0.13), presetColor(0xFF1E6F7E), presetColor(0xFF155969), withAlpha(presetColor(0xFF1E6F7E), 0.13), presetColor(0xFFFFFFFF), presetColor(0xFF356FB4), withAlpha(presetColor(0xFF356FB4), 0.12), presetColor(0xFFAA7028), withAlpha(presetColor(0xFFAA7028), 0.14), presetColor(0xFF7460A8), withAlpha(presetColor(0xFF7460A8), 0.13), presetColor(0xFFA94F69), withAlpha(presetColor(0xFFA94F69), 0.13), presetColor(0xFFC23D3D), withAlpha(presetColor(0xFFC23D3D), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFEDF6F7), presetColor(0xFFA6B9BC), presetColor(0xFF70868A), cf(0xEBF9FA, 0.13), presetColor(0xFF7DD6E3), presetColor(0xFFB6EDF3), withAlpha(presetColor(0xFF7DD6E3), 0.16), presetColor(0xFF0C2A2F), presetColor(0xFF91BDFF), withAlpha(presetColor(0xFF91BDFF), 0.16), presetColor(0xFFE4B675), withAlpha(presetColor(0xFFE4B675), 0.17), presetColor(0xFFC7B0FF), withAlpha(presetColor(0xFFC7B0FF), 0.16), presetColor(0xFFF0A0B1), withAlpha(presetColor(0xFFF0A0B1), 0.16), presetColor(0xFFFF8B8B), withAlpha(presetColor(0xFFFF8B8B), 0.16), presetColor(0xFF2A0505)}},
    {u"moss"_s, u"松苔自然"_s, u"低饱和绿灰，适合长时间阅读和整理"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF1E241C), presetColor(0xFF687362), presetColor(0xFF9BA394), cf(0x2A3A23, 0.13), presetColor(0xFF5D7550), presetColor(0xFF465D3C), withAlpha(presetColor(0xFF5D7550), 0.14), presetColor(0xFFFFFFFF), presetColor(0xFF52778A), withAlpha(presetColor(0xFF52778A), 0.13), presetColor(0xFF9D783A), withAlpha(presetColor(0xFF9D783A), 0.14), presetColor(0xFF706491), withAlpha(presetColor(0xFF706491), 0.13), presetColor(0xFFA35C6B), withAlpha(presetColor(0xFFA35C6B), 0.13), presetColor(0xFFB94646), withAlpha(presetColor(0xFFB94646), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFEFF5EC), presetColor(0xFFAFBCAA), presetColor(0xFF798573), cf(0xEFF7EB, 0.13), presetColor(0xFFB5D39D), presetColor(0xFFD4EABE), withAlpha(presetColor(0xFFB5D39D), 0.16), presetColor(0xFF172113), presetColor(0xFF9EC9D6), withAlpha(presetColor(0xFF9EC9D6), 0.16), presetColor(0xFFE0BD7B), withAlpha(presetColor(0xFFE0BD7B), 0.17), presetColor(0xFFC4B2EA), withAlpha(presetColor(0xFFC4B2EA), 0.16), presetColor(0xFFEDA4B0), withAlpha(presetColor(0xFFEDA4B0), 0.16), presetColor(0xFFFF8D8D), withAlpha(presetColor(0xFFFF8D8D), 0.16), presetColor(0xFF2A0505)}},
    {u"berry"_s, u"莓果暖灰"_s, u"温和的玫紫主色，搭配蓝绿与琥珀辅助色"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF261B22), presetColor(0xFF75616B), presetColor(0xFFA8979F), cf(0x462435, 0.13), presetColor(0xFF8A4F69), presetColor(0xFF6D3B51), withAlpha(presetColor(0xFF8A4F69), 0.14), presetColor(0xFFFFFFFF), presetColor(0xFF4E778B), withAlpha(presetColor(0xFF4E778B), 0.13), presetColor(0xFFA7793A), withAlpha(presetColor(0xFFA7793A), 0.14), presetColor(0xFF7960A4), withAlpha(presetColor(0xFF7960A4), 0.13), presetColor(0xFFAA506D), withAlpha(presetColor(0xFFAA506D), 0.14), presetColor(0xFFBD454F), withAlpha(presetColor(0xFFBD454F), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFF8EDF3), presetColor(0xFFC0ADB7), presetColor(0xFF8C7782), cf(0xFAEBF4, 0.13), presetColor(0xFFDEA0BD), presetColor(0xFFF0C3D7), withAlpha(presetColor(0xFFDEA0BD), 0.16), presetColor(0xFF321523), presetColor(0xFF8EC8D6), withAlpha(presetColor(0xFF8EC8D6), 0.16), presetColor(0xFFE0B577), withAlpha(presetColor(0xFFE0B577), 0.17), presetColor(0xFFC0A3EE), withAlpha(presetColor(0xFFC0A3EE), 0.16), presetColor(0xFFEFA1B4), withAlpha(presetColor(0xFFEFA1B4), 0.16), presetColor(0xFFFF8B92), withAlpha(presetColor(0xFFFF8B92), 0.16), presetColor(0xFF2A0505)}},
    {u"glacier"_s, u"月岩银蓝"_s, u"冷静的银蓝底色，适合文档和长列表浏览"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF17212B), presetColor(0xFF637384), presetColor(0xFF98A7B5), cf(0x22384E, 0.13), presetColor(0xFF416D9C), presetColor(0xFF31557D), withAlpha(presetColor(0xFF416D9C), 0.13), presetColor(0xFFFFFFFF), presetColor(0xFF2F75A8), withAlpha(presetColor(0xFF2F75A8), 0.12), presetColor(0xFFA57936), withAlpha(presetColor(0xFFA57936), 0.14), presetColor(0xFF7467A7), withAlpha(presetColor(0xFF7467A7), 0.13), presetColor(0xFFA65769), withAlpha(presetColor(0xFFA65769), 0.13), presetColor(0xFFBE4343), withAlpha(presetColor(0xFFBE4343), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFEEF5FB), presetColor(0xFFAAB8C6), presetColor(0xFF758393), cf(0xEBF5FF, 0.13), presetColor(0xFF9CC7F2), presetColor(0xFFCBE2FF), withAlpha(presetColor(0xFF9CC7F2), 0.16), presetColor(0xFF10253A), presetColor(0xFF8EC4F0), withAlpha(presetColor(0xFF8EC4F0), 0.16), presetColor(0xFFDFBB7B), withAlpha(presetColor(0xFFDFBB7B), 0.17), presetColor(0xFFC2B5EF), withAlpha(presetColor(0xFFC2B5EF), 0.16), presetColor(0xFFEFA1B4), withAlpha(presetColor(0xFFEFA1B4), 0.16), presetColor(0xFFFF8B8B), withAlpha(presetColor(0xFFFF8B8B), 0.16), presetColor(0xFF2A0505)}},
    {u"jade"_s, u"墨玉青"_s, u"深润的青绿色调，兼顾科技感和阅读舒适度"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF14241F), presetColor(0xFF60756D), presetColor(0xFF91A59D), cf(0x153F35, 0.13), presetColor(0xFF1F6D5F), presetColor(0xFF175648), withAlpha(presetColor(0xFF1F6D5F), 0.13), presetColor(0xFFFFFFFF), presetColor(0xFF3B6F95), withAlpha(presetColor(0xFF3B6F95), 0.12), presetColor(0xFFAA7A2B), withAlpha(presetColor(0xFFAA7A2B), 0.14), presetColor(0xFF77609D), withAlpha(presetColor(0xFF77609D), 0.13), presetColor(0xFFA65064), withAlpha(presetColor(0xFFA65064), 0.13), presetColor(0xFFBD4242), withAlpha(presetColor(0xFFBD4242), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFEFF8F4), presetColor(0xFFA8BEB6), presetColor(0xFF729087), cf(0xE8FAF3, 0.13), presetColor(0xFF7FD8C5), presetColor(0xFFB4F0E2), withAlpha(presetColor(0xFF7FD8C5), 0.16), presetColor(0xFF0E2B25), presetColor(0xFF94C4E3), withAlpha(presetColor(0xFF94C4E3), 0.16), presetColor(0xFFE3BD75), withAlpha(presetColor(0xFFE3BD75), 0.17), presetColor(0xFFC5B0EE), withAlpha(presetColor(0xFFC5B0EE), 0.16), presetColor(0xFFEE9FAD), withAlpha(presetColor(0xFFEE9FAD), 0.16), presetColor(0xFFFF8D8D), withAlpha(presetColor(0xFFFF8D8D), 0.16), presetColor(0xFF2A0505)}},
    {u"coral"_s, u"珊瑚暮影"_s, u"克制的珊瑚暖调，搭配雾蓝与柔金辅助色"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF2A1E1B), presetColor(0xFF7A675F), presetColor(0xFFAB9A93), cf(0x542D22, 0.13), presetColor(0xFF9A5A4A), presetColor(0xFF7B4638), withAlpha(presetColor(0xFF9A5A4A), 0.13), presetColor(0xFFFFFFFF), presetColor(0xFF4F7788), withAlpha(presetColor(0xFF4F7788), 0.12), presetColor(0xFFA77732), withAlpha(presetColor(0xFFA77732), 0.14), presetColor(0xFF7C629D), withAlpha(presetColor(0xFF7C629D), 0.13), presetColor(0xFFAF5961), withAlpha(presetColor(0xFFAF5961), 0.13), presetColor(0xFFC2473E), withAlpha(presetColor(0xFFC2473E), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFFBEFEB), presetColor(0xFFC7B0A8), presetColor(0xFF917C75), cf(0xFFEEE7, 0.13), presetColor(0xFFE5A08C), presetColor(0xFFF4C0B0), withAlpha(presetColor(0xFFE5A08C), 0.16), presetColor(0xFF3B170F), presetColor(0xFF98C8D6), withAlpha(presetColor(0xFF98C8D6), 0.16), presetColor(0xFFE4BB75), withAlpha(presetColor(0xFFE4BB75), 0.17), presetColor(0xFFC7B0EC), withAlpha(presetColor(0xFFC7B0EC), 0.16), presetColor(0xFFF0A2AE), withAlpha(presetColor(0xFFF0A2AE), 0.16), presetColor(0xFFFF8E82), withAlpha(presetColor(0xFFFF8E82), 0.16), presetColor(0xFF2A0505)}},
    {u"iris"_s, u"星槿暮紫"_s, u"低饱和紫灰主色，适合夜间整理和创作"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF211D2A), presetColor(0xFF696078), presetColor(0xFF9D95AA), cf(0x2E2447, 0.13), presetColor(0xFF67579A), presetColor(0xFF50427C), withAlpha(presetColor(0xFF67579A), 0.13), presetColor(0xFFFFFFFF), presetColor(0xFF4F7691), withAlpha(presetColor(0xFF4F7691), 0.12), presetColor(0xFFA77939), withAlpha(presetColor(0xFFA77939), 0.14), presetColor(0xFF7C61A8), withAlpha(presetColor(0xFF7C61A8), 0.13), presetColor(0xFFA55773), withAlpha(presetColor(0xFFA55773), 0.13), presetColor(0xFFBD4650), withAlpha(presetColor(0xFFBD4650), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFF5F0FB), presetColor(0xFFB8ADC8), presetColor(0xFF80748F), cf(0xF5EEFF, 0.13), presetColor(0xFFC1B0F4), presetColor(0xFFDDD1FF), withAlpha(presetColor(0xFFC1B0F4), 0.16), presetColor(0xFF241740), presetColor(0xFF98C6DF), withAlpha(presetColor(0xFF98C6DF), 0.16), presetColor(0xFFE0B977), withAlpha(presetColor(0xFFE0B977), 0.17), presetColor(0xFFC7AEF5), withAlpha(presetColor(0xFFC7AEF5), 0.16), presetColor(0xFFEEA0BC), withAlpha(presetColor(0xFFEEA0BC), 0.16), presetColor(0xFFFF8B94), withAlpha(presetColor(0xFFFF8B94), 0.16), presetColor(0xFF2A0505)}},
    {u"crimson"_s, u"赤霞绯红"_s, u"红色主调，底色克制，适合重点提醒与聚焦内容"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF2A1C20), presetColor(0xFF7A626A), presetColor(0xFFAD98A0), cf(0x5C2330, 0.13), presetColor(0xFFA23D54), presetColor(0xFF803042), withAlpha(presetColor(0xFFA23D54), 0.13), presetColor(0xFFFFFFFF), presetColor(0xFF4F7890), withAlpha(presetColor(0xFF4F7890), 0.12), presetColor(0xFFA87532), withAlpha(presetColor(0xFFA87532), 0.14), presetColor(0xFF7B609E), withAlpha(presetColor(0xFF7B609E), 0.13), presetColor(0xFFB84861), withAlpha(presetColor(0xFFB84861), 0.14), presetColor(0xFFC73838), withAlpha(presetColor(0xFFC73838), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFFBEDF0), presetColor(0xFFC8ADB5), presetColor(0xFF927880), cf(0xFFECF2, 0.13), presetColor(0xFFEF91A6), presetColor(0xFFF8BCC9), withAlpha(presetColor(0xFFEF91A6), 0.16), presetColor(0xFF3B101C), presetColor(0xFF98C9DC), withAlpha(presetColor(0xFF98C9DC), 0.16), presetColor(0xFFE4B879), withAlpha(presetColor(0xFFE4B879), 0.17), presetColor(0xFFC8B0EF), withAlpha(presetColor(0xFFC8B0EF), 0.16), presetColor(0xFFF09AAD), withAlpha(presetColor(0xFFF09AAD), 0.16), presetColor(0xFFFF8989), withAlpha(presetColor(0xFFFF8989), 0.16), presetColor(0xFF2A0505)}},
    {u"azure"_s, u"澄空蔚蓝"_s, u"蓝色主调，层级清晰，适合文档浏览和协作场景"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF162231), presetColor(0xFF607287), presetColor(0xFF95A5B6), cf(0x1C5286, 0.13), presetColor(0xFF2F7ED8), presetColor(0xFF2366B6), withAlpha(presetColor(0xFF2F7ED8), 0.14), presetColor(0xFFFFFFFF), presetColor(0xFF3293E6), withAlpha(presetColor(0xFF3293E6), 0.13), presetColor(0xFFA87831), withAlpha(presetColor(0xFFA87831), 0.14), presetColor(0xFF7163A5), withAlpha(presetColor(0xFF7163A5), 0.13), presetColor(0xFFA85469), withAlpha(presetColor(0xFFA85469), 0.13), presetColor(0xFFBF3F3F), withAlpha(presetColor(0xFFBF3F3F), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFF2F6FA), presetColor(0xFFA8B3C0), presetColor(0xFF718092), cf(0xE2ECF7, 0.12), presetColor(0xFF6EADF5), presetColor(0xFFA9D3FF), withAlpha(presetColor(0xFF6EADF5), 0.18), presetColor(0xFF071B31), presetColor(0xFF79C7EA), withAlpha(presetColor(0xFF79C7EA), 0.16), presetColor(0xFFD8B46F), withAlpha(presetColor(0xFFD8B46F), 0.15), presetColor(0xFFB6A5E8), withAlpha(presetColor(0xFFB6A5E8), 0.14), presetColor(0xFFE29AAF), withAlpha(presetColor(0xFFE29AAF), 0.14), presetColor(0xFFFF8585), withAlpha(presetColor(0xFFFF8585), 0.15), presetColor(0xFF300707)}},
    {u"ember"_s, u"橙曜琥珀"_s, u"橙色主调，温暖明快，适合任务和行动入口"_s,
     {presetColor(0xFFF7F7F7), presetColor(0xFFEEEEEE), presetColor(0xFF2B2117), presetColor(0xFF7B6A56), presetColor(0xFFAD9D88), cf(0x593712, 0.13), presetColor(0xFFA96022), presetColor(0xFF884A19), withAlpha(presetColor(0xFFA96022), 0.14), presetColor(0xFFFFFFFF), presetColor(0xFF4F778E), withAlpha(presetColor(0xFF4F778E), 0.12), presetColor(0xFFB8761F), withAlpha(presetColor(0xFFB8761F), 0.15), presetColor(0xFF7A639A), withAlpha(presetColor(0xFF7A639A), 0.13), presetColor(0xFFAD5D61), withAlpha(presetColor(0xFFAD5D61), 0.13), presetColor(0xFFC44838), withAlpha(presetColor(0xFFC44838), 0.12), presetColor(0xFFFFFFFF)},
     {presetColor(0xFF111111), presetColor(0xFF202020), presetColor(0xFFFBF0E3), presetColor(0xFFC7B49B), presetColor(0xFF907D63), cf(0xFFEFDA, 0.13), presetColor(0xFFF0AC61), presetColor(0xFFF8CC93), withAlpha(presetColor(0xFFF0AC61), 0.16), presetColor(0xFF351B05), presetColor(0xFF9BC9DF), withAlpha(presetColor(0xFF9BC9DF), 0.16), presetColor(0xFFF0BD6A), withAlpha(presetColor(0xFFF0BD6A), 0.18), presetColor(0xFFC8B1EC), withAlpha(presetColor(0xFFC8B1EC), 0.16), presetColor(0xFFEEA2AA), withAlpha(presetColor(0xFFEEA2AA), 0.16), presetColor(0xFFFF8F7F), withAlpha(presetColor(0xFFFF8F7F), 0.16), presetColor(0xFF2A0505)}},
};
// Fixed desktop presets: id, title, description, light and dark colours from text to onDanger.
const FixedDesktopRow kFixedDesktopRows[] = {
    {u"teal_workbench"_s, u"松石微光"_s, u"柔和的青绿色强调，安静、专注且不抢眼。"_s,
     {presetColor(0xFF17202B), presetColor(0xFF637083), presetColor(0xFF98A2B3), presetColor(0x1F182639), presetColor(0x24182639), presetColor(0xFF16897A), presetColor(0xFF0F6D61), presetColor(0x1F16897A), presetColor(0xFFFFFFFF), presetColor(0xFF3478D4), presetColor(0x213478D4), presetColor(0xFFB47916), presetColor(0x24B47916), presetColor(0xFF7259B7), presetColor(0x217259B7), presetColor(0xFFC95B68), presetColor(0x21C95B68), presetColor(0xFFC24141), presetColor(0x1FC24141), presetColor(0xFFFFFFFF)},
     {presetColor(0xFFF2F6FA), presetColor(0xFFA6AFBA), presetColor(0xFF737D8A), presetColor(0x1CE2E8F0), presetColor(0x8A000000), presetColor(0xFF6ED7C7), presetColor(0xFFA7F1E5), presetColor(0x2E6ED7C7), presetColor(0xFF062622), presetColor(0xFF80B8F2), presetColor(0x2980B8F2), presetColor(0xFFE3BB70), presetColor(0x29E3BB70), presetColor(0xFFB5A6EC), presetColor(0x24B5A6EC), presetColor(0xFFEF9FB0), presetColor(0x24EF9FB0), presetColor(0xFFFF8585), presetColor(0x26FF8585), presetColor(0xFF300707)}},
    {u"graphite"_s, u"中性石墨"_s, u"低饱和灰蓝，适合长时间办公。"_s,
     {presetColor(0xFF17212A), presetColor(0xFF61707C), presetColor(0xFF95A2AD), presetColor(0x2132475A), presetColor(0x2432475A), presetColor(0xFF516D7A), presetColor(0xFF3D5562), presetColor(0x1F516D7A), presetColor(0xFFFFFFFF), presetColor(0xFF466F9E), presetColor(0x1F466F9E), presetColor(0xFF9A783E), presetColor(0x249A783E), presetColor(0xFF746891), presetColor(0x21746891), presetColor(0xFFA15C67), presetColor(0x21A15C67), presetColor(0xFFB94B4B), presetColor(0x1FB94B4B), presetColor(0xFFFFFFFF)},
     {presetColor(0xFFEFF4F7), presetColor(0xFFA8B4BD), presetColor(0xFF77848E), presetColor(0x1FEAF2F8), presetColor(0x8A000000), presetColor(0xFFA7C4D1), presetColor(0xFFD0E6EF), presetColor(0x29A7C4D1), presetColor(0xFF10242D), presetColor(0xFF9FC4EC), presetColor(0x299FC4EC), presetColor(0xFFE0BF7E), presetColor(0x29E0BF7E), presetColor(0xFFC3B5E8), presetColor(0x24C3B5E8), presetColor(0xFFEAA1AD), presetColor(0x24EAA1AD), presetColor(0xFFFF8E8E), presetColor(0x26FF8E8E), presetColor(0xFF2A0606)}},
    {u"ocean"_s, u"蓝色专业"_s, u"清晰冷静的蓝色主调，适合文档和协作。"_s,
     {presetColor(0xFF162231), presetColor(0xFF607287), presetColor(0xFF95A5B6), presetColor(0x211C5286), presetColor(0x241C5286), presetColor(0xFF2F7ED8), presetColor(0xFF2366B6), presetColor(0x242F7ED8), presetColor(0xFFFFFFFF), presetColor(0xFF3293E6), presetColor(0x213293E6), presetColor(0xFFA87831), presetColor(0x24A87831), presetColor(0xFF7163A5), presetColor(0x217163A5), presetColor(0xFFA85469), presetColor(0x21A85469), presetColor(0xFFBF3F3F), presetColor(0x1FBF3F3F), presetColor(0xFFFFFFFF)},
     {presetColor(0xFFF2F6FA), presetColor(0xFFA8B3C0), presetColor(0xFF718092), presetColor(0x1FE2ECF7), presetColor(0x8A000000), presetColor(0xFF6EADF5), presetColor(0xFFA9D3FF), presetColor(0x2E6EADF5), presetColor(0xFF071B31), presetColor(0xFF79C7EA), presetColor(0x2979C7EA), presetColor(0xFFD8B46F), presetColor(0x26D8B46F), presetColor(0xFFB6A5E8), presetColor(0x24B6A5E8), presetColor(0xFFE29AAF), presetColor(0x24E29AAF), presetColor(0xFFFF8585), presetColor(0x26FF8585), presetColor(0xFF300707)}},
    {u"forest"_s, u"青绿工作台"_s, u"沉稳青绿主色，兼顾科技感和阅读舒适度。"_s,
     {presetColor(0xFF14241F), presetColor(0xFF60756D), presetColor(0xFF91A59D), presetColor(0x21153F35), presetColor(0x24153F35), presetColor(0xFF1F6D5F), presetColor(0xFF175648), presetColor(0x211F6D5F), presetColor(0xFFFFFFFF), presetColor(0xFF3B6F95), presetColor(0x1F3B6F95), presetColor(0xFFAA7A2B), presetColor(0x24AA7A2B), presetColor(0xFF77609D), presetColor(0x2177609D), presetColor(0xFFA65064), presetColor(0x21A65064), presetColor(0xFFBD4242), presetColor(0x1FBD4242), presetColor(0xFFFFFFFF)},
     {presetColor(0xFFEFF8F4), presetColor(0xFFA8BEB6), presetColor(0xFF729087), presetColor(0x21E8FAF3), presetColor(0x8A000000), presetColor(0xFF7FD8C5), presetColor(0xFFB4F0E2), presetColor(0x297FD8C5), presetColor(0xFF0E2B25), presetColor(0xFF94C4E3), presetColor(0x2994C4E3), presetColor(0xFFE3BD75), presetColor(0x2BE3BD75), presetColor(0xFFC5B0EE), presetColor(0x29C5B0EE), presetColor(0xFFEE9FAD), presetColor(0x29EE9FAD), presetColor(0xFFFF8D8D), presetColor(0x26FF8D8D), presetColor(0xFF2A0505)}},
    {u"amber"_s, u"暖金"_s, u"温和暖金主色，适合任务和行动入口。"_s,
     {presetColor(0xFF2B2117), presetColor(0xFF7B6A56), presetColor(0xFFAD9D88), presetColor(0x21593712), presetColor(0x24593712), presetColor(0xFFA96022), presetColor(0xFF884A19), presetColor(0x24A96022), presetColor(0xFFFFFFFF), presetColor(0xFF4F778E), presetColor(0x1F4F778E), presetColor(0xFFB8761F), presetColor(0x26B8761F), presetColor(0xFF7A639A), presetColor(0x217A639A), presetColor(0xFFAD5D61), presetColor(0x21AD5D61), presetColor(0xFFC44838), presetColor(0x1FC44838), presetColor(0xFFFFFFFF)},
     {presetColor(0xFFFBF0E3), presetColor(0xFFC7B49B), presetColor(0xFF907D63), presetColor(0x21FFEEDA), presetColor(0x8A000000), presetColor(0xFFF0AC61), presetColor(0xFFF8CC93), presetColor(0x29F0AC61), presetColor(0xFF351B05), presetColor(0xFF9BC9DF), presetColor(0x299BC9DF), presetColor(0xFFF0BD6A), presetColor(0x2EF0BD6A), presetColor(0xFFC8B1EC), presetColor(0x29C8B1EC), presetColor(0xFFEEA2AA), presetColor(0x29EEA2AA), presetColor(0xFFFF8F7F), presetColor(0x29FF8F7F), presetColor(0xFF2A0505)}},
    {u"violet"_s, u"紫色辅助"_s, u"低饱和紫灰主色，适合夜间整理和创作。"_s,
     {presetColor(0xFF211D2A), presetColor(0xFF696078), presetColor(0xFF9D95AA), presetColor(0x212E2447), presetColor(0x242E2447), presetColor(0xFF67579A), presetColor(0xFF50427C), presetColor(0x2167579A), presetColor(0xFFFFFFFF), presetColor(0xFF4F7691), presetColor(0x1F4F7691), presetColor(0xFFA77939), presetColor(0x24A77939), presetColor(0xFF7C61A8), presetColor(0x217C61A8), presetColor(0xFFA55773), presetColor(0x21A55773), presetColor(0xFFBD4650), presetColor(0x1FBD4650), presetColor(0xFFFFFFFF)},
     {presetColor(0xFFF5F0FB), presetColor(0xFFB8ADC8), presetColor(0xFF80748F), presetColor(0x21F5EEFF), presetColor(0x8A000000), presetColor(0xFFC1B0F4), presetColor(0xFFDDD1FF), presetColor(0x29C1B0F4), presetColor(0xFF241740), presetColor(0xFF98C6DF), presetColor(0x2998C6DF), presetColor(0xFFE0B977), presetColor(0x2BE0B977), presetColor(0xFFC7AEF5), presetColor(0x29C7AEF5), presetColor(0xFFEEA0BC), presetColor(0x29EEA0BC), presetColor(0xFFFF8B94), presetColor(0x26FF8B94), presetColor(0xFF2A0505)}},
};

// Gives a phone row's nameless colours their fields. The parameter is a reference to an array of
// exactly 21, so passing a 20-colour desktop array is a compile error rather than a palette
// shifted by one.
MobileThemePalette phonePalette(const ArgbColor (&colors)[21]) {
    MobileThemePalette p;
    const auto &f = MobileThemePalette::fields();
    // The bound is the length of the field list, not of the array, so that list must not grow past
    // 21 unless the array size here and in PhonePresetRow grows with it. For the classic light
    // row, i = 6 stores 0xFF2F7ED8 in primary.
    for (size_t i = 0; i < f.size(); ++i)
        p.*f[i] = colors[i];
    return p;
}

// Holds the phone presets in table order, as the source from which presets() and
// DesktopThemePresets::all() pick by id. The table has objects built at start-up, so this must not
// be called from another source file's static initialiser: the rows might not exist yet, and the
// list would be built just once from them.
const QList<MobileThemePreset> &presetCatalog() {
    static const QList<MobileThemePreset> catalog = [] {
        QList<MobileThemePreset> out;
        // Both arrays of a row go through the same conversion; nothing in a phone palette depends
        // on brightness apart from the numbers in the table.
        for (const auto &row : kPhonePresetRows)
            out.append({row.id, row.name, row.description, phonePalette(row.light), phonePalette(row.dark)});
        // The custom entry joins the catalogue so that catalogPreset() finds its id like the
        // others. It is built while this static is still being initialised, so customPreset() and
        // what it calls must not ask for presetCatalog() or presets(): entering the same
        // initialiser again is undefined behaviour.
        out.append(MobileThemePresets::customPreset());
        return out;
    }();
    return catalog;
}

// Only called with the built-in ids.
const MobileThemePreset &catalogPreset(const QString &id) {
    // The loop variable is a reference into the static list, so the returned reference stays valid
    // after the call. Iterating over a copy of the list would leave it dangling.
    for (const auto &p : presetCatalog())
        if (p.id == id)
            return p;
    // An unknown id is a mistake in this file's own id lists, so it throws instead of falling
    // back. Thrown while presets() or all() is filling its static list, it leaves that list
    // unbuilt, and the next call tries again and throws again.
    throw std::logic_error("no built-in phone preset " + id.toStdString());
}

// The six background shades that open a desktop palette. They are kept apart from the accents
// because all desktop presets share them, so switching presets at the same brightness changes
// accents but not backgrounds.
struct Neutrals {
    ArgbColor background, surface, surfaceRaised, surfaceSoft, surfaceHover, surfacePressed;
};
// The single source of desktop backgrounds, for fixed and phone-derived presets alike. A change
// here shows in all desktop presets at once.
Neutrals neutralsFor(Brightness b) {
    // Dark has six distinct greys, with the raised surface lighter than the plain one.
    if (b == Brightness::dark)
        return {presetColor(0xFF111111), presetColor(0xFF1A1A1A), presetColor(0xFF242424), presetColor(0xFF202020), presetColor(0xFF2A2A2A), presetColor(0xFF303030)};
    // Whatever is not dark gets the light set. Here surface and surfaceRaised are both white, so a
    // raised view can't be told from a plain one by its fill and needs a line or a shadow to stand
    // out.
    return {presetColor(0xFFF6F6F6), presetColor(0xFFFFFFFF), presetColor(0xFFFFFFFF), presetColor(0xFFEEEEEE), presetColor(0xFFF3F3F3), presetColor(0xFFE5E5E5)};
}

// Starts a desktop palette with its backgrounds. The other 20 fields are left as
// DesktopThemePalette constructs them, so the result is unfinished until fixedPalette() or
// fromMobilePalette() has filled in the rest.
DesktopThemePalette withNeutrals(Brightness b) {
    const Neutrals n = neutralsFor(b);
    DesktopThemePalette p;
    p.background = n.background;
    p.surface = n.surface;
    p.surfaceRaised = n.surfaceRaised;
    p.surfaceSoft = n.surfaceSoft;
    p.surfaceHover = n.surfaceHover;
    p.surfacePressed = n.surfacePressed;
    return p;
}

// Joins the six shared backgrounds with a row's 20 accents to make the 26 fields of a desktop
// palette.
DesktopThemePalette fixedPalette(const ArgbColor (&colors)[20], Brightness b) {
    DesktopThemePalette p = withNeutrals(b);
    const auto &f = DesktopThemePalette::fields();
    // The offset of 6 skips the backgrounds that withNeutrals() has already set, so those must
    // stay the first six entries of DesktopThemePalette::fields(). Index 0 goes to field 6, text;
    // index 5 to field 11, primary; index 19 to field 25, onDanger, the last one.
    for (size_t i = 0; i < 20; ++i)
        p.*f[i + 6] = colors[i];
    return p;
}

// Pairs each colour array with its own brightness. Swapping the two would put dark accents on
// light backgrounds without an error from the compiler.
DesktopThemePreset fixedPreset(const FixedDesktopRow &row) {
    return {row.id, row.title, row.description, fixedPalette(row.light, Brightness::light),
            fixedPalette(row.dark, Brightness::dark)};
}

// Desktop presets of earlier versions, consulted only for ids that all() lacks.
const QList<DesktopThemePreset> &earlierDesktopPresets() {
    // Built from the same table as the fixed preset of all(). It leaves out teal_workbench, which
    // all() offers already, and so holds graphite, ocean, forest, amber and violet. Their ids have
    // to stay as they are, or a choice stored under one of them would resolve to the default.
    static const QList<DesktopThemePreset> list = [] {
        QList<DesktopThemePreset> out;
        for (const auto &row : kFixedDesktopRows)
            if (row.id != u"teal_workbench"_s)
                out.append(fixedPreset(row));
        return out;
    }();
    return list;
}

} // namespace

// Lists the phone palette's colours as member pointers, so that copying from the tables and
// comparing can loop over them. A field left out of this list would be neither filled from the
// tables nor looked at by operator==.
const std::vector<ArgbColor MobileThemePalette::*> &MobileThemePalette::fields() {
    using P = MobileThemePalette;
    // The order is a contract with kPhonePresetRows. All entries have the same type, so swapping
    // two of them compiles and simply paints the wrong colours in all the built-in rows. The order
    // differs from the desktop list: index 6 is primary here and text there.
    static const std::vector<ArgbColor P::*> f = {
        &P::bg,        &P::surface,   &P::text,       &P::muted,      &P::faint,         &P::line,  &P::primary,
        &P::primaryStrong, &P::primarySoft, &P::onPrimary, &P::blue,  &P::blueSoft,      &P::amber, &P::amberSoft,
        &P::violet,    &P::violetSoft, &P::rose,      &P::roseSoft,   &P::danger,        &P::dangerSoft, &P::onDanger};
    return f;
}

// Compares field by field through fields() and stops at the first difference, so a newly listed
// field takes part with no change here.
bool MobileThemePalette::operator==(const MobileThemePalette &o) const {
    for (auto f : fields())
        if (this->*f != o.*f)
            return false;
    return true;
}

// Does for desktop palettes what the phone list does, and also drives lerp(). A field missing here
// would keep its default value in a blended palette.
const std::vector<ArgbColor DesktopThemePalette::*> &DesktopThemePalette::fields() {
    using P = DesktopThemePalette;
    // The first six entries are the shared backgrounds, and the 20 from text onwards follow the
    // column order of kFixedDesktopRows. fixedPalette() relies on both facts, so a new background
    // can't be inserted without changing its offset, nor a new accent without a new table column.
    static const std::vector<ArgbColor P::*> f = {
        &P::background, &P::surface,     &P::surfaceRaised, &P::surfaceSoft, &P::surfaceHover, &P::surfacePressed,
        &P::text,       &P::muted,       &P::faint,         &P::line,        &P::popupShadow,  &P::primary,
        &P::primaryStrong, &P::primarySoft, &P::onPrimary,  &P::blue,        &P::blueSoft,     &P::amber,
        &P::amberSoft,  &P::violet,      &P::violetSoft,    &P::rose,        &P::roseSoft,     &P::danger,
        &P::dangerSoft, &P::onDanger};
    return f;
}

// Same scheme as for phone palettes, over the 26 desktop fields; the backgrounds count too, so
// palettes with equal accents but different brightness are unequal.
bool DesktopThemePalette::operator==(const DesktopThemePalette &o) const {
    for (auto f : fields())
        if (this->*f != o.*f)
            return false;
    return true;
}

// Gives the palette partway between this one and another, for instance during a change of theme.
// Neither input is changed.
DesktopThemePalette DesktopThemePalette::lerp(const DesktopThemePalette *other, double t) const {
    // With no palette to blend towards, the result is a plain copy of this one, whatever t is.
    if (!other)
        return *this;
    DesktopThemePalette out;
    // Each field is blended on its own with the same t. The factor is handed on as given, with no
    // clamping at this level, so a caller whose t can leave the range 0 to 1 depends on what
    // color_math::lerp does with it.
    for (auto f : fields())
        out.*f = color_math::lerp(this->*f, other->*f, t);
    return out;
}

// The phone presets in the order in which they are offered, which differs from the table's order.
// A new table row does not appear here by itself: its id has to be added to the list below too,
// and through this list it reaches the desktop presets as well.
const QList<MobileThemePreset> &MobileThemePresets::presets() {
    static const QList<MobileThemePreset> list = [] {
        QList<MobileThemePreset> out;
        // Classic has to stay first, because resolve() returns the first entry for an unknown id.
        // Each id must exist in the catalogue, since catalogPreset() throws on any other. The
        // strings end in a null character, which is how fromUtf16 finds their length without being
        // given one.
        for (const char16_t *id : {u"classic", u"azure", u"sea", u"glacier", u"jade", u"butter", u"moss", u"berry",
                                   u"coral", u"iris", u"crimson", u"ember", u"mono", u"custom"})
            out.append(catalogPreset(QString::fromUtf16(id)));
        return out;
    }();
    return list;
}

// Finds a preset by exact, case-sensitive id. For custom it returns the entry made when the list
// was built, which doesn't follow the colours a user picks later; those need a preset from
// customPreset().
const MobileThemePreset &MobileThemePresets::resolve(const QString &id) {
    for (const auto &p : presets())
        if (p.id == id)
            return p;
    // An empty id, or one that no longer exists, ends here and gives classic. The list is filled
    // from a fixed set of ids, so first() has an element to return.
    return presets().first();
}

// Wraps a user's colours as a preset with the id custom. It returns a new value on each call,
// unlike the shared presets, because the colours can change while the program runs.
MobileThemePreset MobileThemePresets::customPreset(const std::optional<CustomPalette> &colors) {
    // No colours at all means the default set; a partly filled set is completed one step further
    // on, in customPaletteFromColors().
    const MobileThemePalette palette = customPaletteFromColors(colors ? *colors : defaultCustomPalette());
    // The same palette serves as light and dark, so the user's colours look the same in both
    // modes. A desktop preset made from it would still differ between the two, through its
    // backgrounds and popup shadow.
    return {u"custom"_s, u"自定义星盘"_s, u"自由调整主色、底色、卡片、文字和辅助色"_s, palette, palette};
}

// Expands six chosen colours into the 21 of a phone palette: some are used as they are, some are
// blended from two, and some are a chosen colour with a low alpha.
MobileThemePalette MobileThemePresets::customPaletteFromColors(const CustomPalette &colors) {
    using namespace color_math;
    // Completing the set first is what lets the at() calls below succeed: at() throws for a
    // missing key, and after this step all six keys are present.
    const CustomPalette n = normalizeCustomPalette(colors);
    const ArgbColor P = n.at(u"primary"_s), B = n.at(u"bg"_s), S = n.at(u"surface"_s), T = n.at(u"text"_s),
                    U = n.at(u"blue"_s), A = n.at(u"amber"_s);
    // Violet and rose are not offered to the user, so they are blended from the primary, with the
    // cool accent for violet and a fixed red for rose, and shift as the primary does. Danger is a
    // constant, so no choice of colours can turn a warning into something else.
    const ArgbColor V = mix(P, U, 0.42), R = mix(P, presetColor(0xFFB5485C), 0.3), danger = presetColor(0xFFC93434);
    MobileThemePalette p;
    p.bg = B;
    // The chosen card colour is blended with the background rather than used directly, so the
    // surface on screen is not exactly the colour the user picked unless the two are equal.
    p.surface = mix(S, B, 0.42);
    p.text = T;
    // Muted and faint come from the same pair, text and background, with different weights. If the
    // user picks the same colour for both, text, muted and faint all vanish into the background;
    // nothing here enforces a contrast.
    p.muted = mix(T, B, 0.58);
    p.faint = mix(T, B, 0.34);
    // The separator is the text colour at alpha 0.13, about 33 of 255, so it stays visible on
    // light and dark backgrounds as long as the text does.
    p.line = T.withAlpha(0.13);
    p.primary = P;
    p.primaryStrong = mix(P, T, 0.76);
    // The stronger primary is blended with the text colour, so it moves darker with dark text and
    // lighter with light text. That suits a custom palette, which may be light or dark.
    p.primarySoft = P.withAlpha(0.14);
    // The text drawn on a primary fill is worked out from the primary itself, as the user is never
    // asked for it; white or black alone would not be readable on every choice.
    p.onPrimary = onColor(P);
    p.blue = U;
    p.blueSoft = U.withAlpha(0.13);
    // The alphas of the tints follow those of the built-in light rows closely. For the default
    // primary, 0.14 of 255 is 35.7, which matches the 0x24 in front of the same blue in the ocean
    // row.
    p.amber = A;
    p.amberSoft = A.withAlpha(0.15);
    p.violet = V;
    p.violetSoft = V.withAlpha(0.13);
    p.rose = R;
    p.roseSoft = R.withAlpha(0.13);
    p.danger = danger;
    p.dangerSoft = danger.withAlpha(0.12);
    p.onDanger = onColor(danger);
    return p;
}

// The six editable colours, each with the key it is stored under and its label. Normalising,
// encoding and decoding all loop over this list, so it decides what a custom palette contains.
const QList<MobileCustomColorField> &MobileThemePresets::customFields() {
    // The keys are also the names in the saved JSON: after a rename, colours saved under the old
    // key would no longer be found. A new key needs a value in defaultCustomPalette() too, or the
    // at() calls there would throw. The labels can change freely.
    static const QList<MobileCustomColorField> f = {{u"primary"_s, u"主色"_s}, {u"bg"_s, u"底色"_s},
                                                    {u"surface"_s, u"卡片"_s}, {u"text"_s, u"文字"_s},
                                                    {u"blue"_s, u"冷色辅助"_s}, {u"amber"_s, u"暖色辅助"_s}};
    return f;
}

const CustomPalette &MobileThemePresets::defaultCustomPalette() {
    // Primary, text, blue and amber equal those of the classic light row, while bg and surface
    // have values of their own, so an untouched custom preset is close to classic but not the
    // same.
    static const CustomPalette p = {{u"primary"_s, presetColor(0xFF2F7ED8)}, {u"bg"_s, presetColor(0xFFF7F8FA)},
                                    {u"surface"_s, presetColor(0xFFFFFFFF)}, {u"text"_s, presetColor(0xFF162232)},
                                    {u"blue"_s, presetColor(0xFF3293E6)},    {u"amber"_s, presetColor(0xFFA87831)}};
    return p;
}

// Returns a palette with exactly the keys of customFields(), leaving the input as it was. Applying
// it twice gives the same result as applying it once.
CustomPalette MobileThemePresets::normalizeCustomPalette(const CustomPalette &colors) {
    CustomPalette out;
    // Looping over the known fields rather than over the input is what drops unknown keys. Given
    // just a primary and a key named foo, the result has that primary, five default colours and no
    // foo.
    for (const auto &field : customFields()) {
        auto it = colors.find(field.key);
        out[field.key] = it != colors.end() ? it->second : defaultCustomPalette().at(field.key);
    }
    return out;
}

// Turns a custom palette into the JSON text that decodeCustomPalette() reads back.
QString MobileThemePresets::encodeCustomPalette(const CustomPalette &colors) {
    // All six colours are written, even those the caller left out. The saved text therefore fixes
    // the defaults of that moment, and a later change to defaultCustomPalette() won't alter a
    // palette saved before it.
    const CustomPalette n = normalizeCustomPalette(colors);
    Json object = Json::object();
    for (const auto &field : customFields())
        object[field.key.toStdString()] = colorToHex(n.at(field.key));
    return QString::fromStdString(object.dump());
}

// Reads saved text back into a complete palette. Text that can't be read as a JSON object gives
// the defaults as a whole; within an object each colour falls back by itself.
CustomPalette MobileThemePresets::decodeCustomPalette(const std::optional<QString> &text) {
    // Nothing saved yet, or just white space, is an ordinary state and is answered before the
    // parser would reject it.
    if (!text || text->trimmed().isEmpty())
        return defaultCustomPalette();
    Json decoded;
    // A damaged setting must not stop the theme from being built, so a parse error is turned into
    // the default colours instead of reaching the caller.
    try {
        decoded = Json::parse(text->toStdString()); // own data: our settings
    } catch (const std::exception &) {
        return defaultCustomPalette();
    }
    // Text such as 5 or [1] parses without an error but has no keys to look up.
    if (!decoded.is_object())
        return defaultCustomPalette();
    CustomPalette out;
    for (const auto &field : customFields()) {
        // The fallback is taken per key, so one bad entry costs that colour alone and the others
        // keep their saved values.
        const ArgbColor fallback = defaultCustomPalette().at(field.key);
        const auto it = decoded.find(field.key.toStdString());
        std::optional<QString> value;
        // A null counts the same as a missing key and leaves the value unset. Anything else that
        // is not a string is passed on as its JSON text, so the number 123456 becomes the string
        // 123456 and get<QString>() is never asked to convert a number; parseHexColor() then
        // decides.
        if (it != decoded.end() && !it->is_null())
            value = it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
        // An entry is stored on each pass, set or not, so the result has all six keys and needs no
        // normalising.
        out[field.key] = parseHexColor(value, fallback);
    }
    return out;
}

// Builds a desktop palette from a phone one: six backgrounds by brightness, 19 colours copied and
// one shadow worked out. The phone's bg and surface are left out on purpose of the shared
// backgrounds, so editing them in a phone row has no effect on the desktop. The copies are by
// name, so a field added to both palettes needs its own line here.
DesktopThemePalette DesktopThemePresets::fromMobilePalette(const MobileThemePalette &m, Brightness brightness) {
    DesktopThemePalette p = withNeutrals(brightness);
    p.text = m.text;
    p.muted = m.muted;
    p.faint = m.faint;
    p.line = m.line;
    // Phone palettes have no popup shadow. In dark mode it is black at 0x8A, about 0.54, the value
    // that the fixed desktop rows use in their dark palettes too; a light shadow takes the hue of
    // the line colour, with 0.16 as its alpha.
    p.popupShadow = brightness == Brightness::dark ? presetColor(0x8A000000) : m.line.withAlpha(0.16);
    p.primary = m.primary;
    p.primaryStrong = m.primaryStrong;
    p.primarySoft = m.primarySoft;
    p.onPrimary = m.onPrimary;
    p.blue = m.blue;
    p.blueSoft = m.blueSoft;
    p.amber = m.amber;
    p.amberSoft = m.amberSoft;
    p.violet = m.violet;
    p.violetSoft = m.violetSoft;
    p.rose = m.rose;
    p.roseSoft = m.roseSoft;
    p.danger = m.danger;
    p.dangerSoft = m.dangerSoft;
    p.onDanger = m.onDanger;
    return p;
}

// Makes the desktop counterpart of a phone preset under the same id, so one stored id can name the
// look on both. The brightness passed with each palette has to match it, since it selects the
// backgrounds.
DesktopThemePreset DesktopThemePresets::fromMobilePreset(const MobileThemePreset &preset,
                                                         const std::optional<QString> &title,
                                                         const std::optional<QString> &description) {
    // The phone's wording is used unless an override is present. Presence is what counts: an empty
    // string passed as the title would replace the name with nothing.
    return {preset.id, title.value_or(preset.name), description.value_or(preset.description),
            fromMobilePalette(preset.light, Brightness::light), fromMobilePalette(preset.dark, Brightness::dark)};
}

// The desktop presets on offer, 14 in all: classic, teal_workbench, then the remaining phone
// presets in the order of presets().
const QList<DesktopThemePreset> &DesktopThemePresets::all() {
    static const QList<DesktopThemePreset> list = [] {
        QList<DesktopThemePreset> out;
        // Classic has to be appended first, because defaultPreset() returns the first entry. It is
        // also the one phone preset that gets a desktop title and description of its own.
        out.append(fromMobilePreset(catalogPreset(u"classic"_s), u"默认"_s, u"清爽的蓝色强调，适合日常工作与阅读。"_s));
        // The row is found by id, not by position, so the table can be reordered. If its id
        // changed here but not in earlierDesktopPresets(), the preset would drop out of this list
        // and turn up in the other.
        for (const auto &row : kFixedDesktopRows)
            if (row.id == u"teal_workbench"_s)
                out.append(fixedPreset(row));
        // Classic is skipped because it is in the list already, and custom because its colours
        // belong to the user and can't be held in a list built once. Asking resolve() for custom
        // therefore gives the default desktop preset.
        for (const auto &p : MobileThemePresets::presets())
            if (p.id != u"classic"_s && p.id != u"custom"_s)
                out.append(fromMobilePreset(p));
        return out;
    }();
    return list;
}

// Classic, by virtue of being appended first in all(); that append has no condition, so the list
// is never empty.
const DesktopThemePreset &DesktopThemePresets::defaultPreset() { return all().first(); }

// Turns a stored id into a desktop preset and has an answer for any string. The reference points
// into a static list and can be kept.
const DesktopThemePreset &DesktopThemePresets::resolve(const QString &id) {
    for (const auto &p : all())
        if (p.id == id)
            return p;
    // Searched second, so a current preset wins if an id is ever in both lists. For ocean the
    // first loop finds nothing and this one returns the older palette; such a preset is not in
    // all(), so code that looks for the result's id there has to cope with no match.
    for (const auto &p : earlierDesktopPresets())
        if (p.id == id)
            return p;
    // An empty or unknown id, or custom, passes through both loops and gets classic.
    return defaultPreset();
}

} // namespace zorv
