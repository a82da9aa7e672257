#include "json_text_decoder.h"

#include "zorvline_shared/outside_simdjson.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorv::draw::detail {

namespace {

// Objects of more keys than this find a repeated key through a table, not by scanning,
// so an object of many keys costs no quadratic time.
constexpr std::size_t kScannedKeys = 32;

// An object being filled: its slots, found again for a repeated key.
class ObjectSlots {
public:
    explicit ObjectSlots(Json &object, std::size_t expected) : _items(object.get_ref<Json::object_t &>()) {
        _items.reserve(expected);
    }
    // The slot of the key: a new one appended, or the first place of a repeated key.
    Json &slot(std::string_view key) {
        if (_items.size() >= kScannedKeys && _table.empty()) {
            for (auto &item : _items)
                _table.emplace(item.first, &item.second);
        }
        if (!_table.empty()) {
            const auto found = _table.find(std::string(key));
            if (found != _table.end())
                return *found->second;
        } else {
            const auto same = std::find_if(_items.begin(), _items.end(), [&](const auto &item) { return item.first == key; });
            if (same != _items.end())
                return same->second;
        }
        const bool grows = _items.size() == _items.capacity();
        static_cast<Json::object_t::Container &>(_items).emplace_back(std::string(key), Json());
        if (grows) // the slots moved
            _table.clear();
        else if (!_table.empty())
            _table.emplace(_items.back().first, &_items.back().second);
        return _items.back().second;
    }

private:
    Json::object_t &_items;
    std::unordered_map<std::string, Json *> _table;
};

// A scalar as the JSON library holds it.
Json scalarOf(simdjson::dom::element e) {
    switch (e.type()) {
    case simdjson::dom::element_type::INT64: {
        const std::int64_t v = int64_t(e);
        return v >= 0 ? Json(static_cast<std::uint64_t>(v)) : Json(v);
    }
    case simdjson::dom::element_type::UINT64: return Json(uint64_t(e));
    case simdjson::dom::element_type::DOUBLE: return Json(double(e));
    case simdjson::dom::element_type::STRING: return Json(std::string(std::string_view(e)));
    case simdjson::dom::element_type::BOOL: return Json(bool(e));
    default: return Json(nullptr);
    }
}

} // namespace

std::optional<Json> decodeWithSimdjson(std::string_view text, int maxDepth) {
    OutsideJsonParser parser(static_cast<std::size_t>(maxDepth));
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    Json out;
    struct Pending {
        simdjson::dom::element from;
        Json *to;
    };
    // Members are filled in their order, so the last value of a repeated key wins.
    std::vector<Pending> pending{{root, &out}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        const std::size_t first = pending.size();
        if (p.from.type() == simdjson::dom::element_type::OBJECT) {
            const simdjson::dom::object object = p.from.get_object().value_unsafe();
            *p.to = Json::object();
            // Room for every member: the slots never move.
            ObjectSlots slots(*p.to, object.size());
            for (const auto field : object)
                pending.push_back({field.value, &slots.slot(field.key)});
        } else if (p.from.type() == simdjson::dom::element_type::ARRAY) {
            const simdjson::dom::array array = p.from.get_array().value_unsafe();
            *p.to = Json::array();
            auto &items = p.to->get_ref<Json::array_t &>();
            items.resize(array.size());
            std::size_t i = 0;
            for (const simdjson::dom::element item : array)
                pending.push_back({item, &items[i++]});
        } else {
            *p.to = scalarOf(p.from);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
    return out;
}

} // namespace zorv::draw::detail
