#pragma once

#include <json/value.h>

#include <string_view>

namespace kt9 {

// A JSON object keeps its members sorted bytewise by name, as std::string
// and a std::map keyed by it sort. Walking the object once beside names in
// that order finds each of them in a step or two, where a lookup per name
// descends the tree with a string comparison per level.

inline std::string_view MemberName(const Json::ValueIteratorBase& member) {
    const char* end = nullptr;
    const char* begin = member.memberName(&end);
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// The name of a std::map entry keyed by name.
struct KeyOfEntry {
    template <typename Entry>
    std::string_view operator()(const Entry& entry) const {
        return entry.first;
    }
};

// Calls visit(item, member) for each item of [first, last) in turn. The
// items' names, nameOf(item), must ascend strictly in that order; `member`
// points to the member of that name, or is nullptr when the walk found none.
// Callers treat nullptr as "look it up the usual way", so a result never
// rests on the order alone. `object` must be a JSON object; `visit` may add
// members to it.
template <typename Object, typename It, typename NameOf, typename Visit>
void ForSortedMembers(Object& object, It first, It last, NameOf nameOf, Visit visit) {
    auto member = object.begin();
    const auto end = object.end();
    bool more = member != end;
    std::string_view current = more ? MemberName(member) : std::string_view();
    for (; first != last; ++first) {
        const std::string_view name = nameOf(*first);
        int order = 1;
        while (more && (order = current.compare(name)) < 0) {
            ++member;
            more = member != end;
            if (more) {
                current = MemberName(member);
            }
        }
        visit(*first, more && order == 0 ? &*member : nullptr);
    }
}

}  // namespace kt9
