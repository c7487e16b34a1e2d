/*
 * Writes a JSON value as text, copying from the previous text each member that has not changed.
 * Append keeps the last text in text_ and the place of its members in layout_; Write walks the new
 * value against both, updates the layout on the way and calls itself for nested objects. Positions
 * count from the start of their own object, so a nested layout stays right when the object moves.
 */
#include "tools/host/sinks/RepeatedMembers.h"

#include "tools/host/sinks/JsonText.h"

#include <cstring>
#include <limits>

namespace kt9::host {
namespace {

// A scalar's value as bits (a real's by its bits: -0.0 is written apart from
// 0.0); false for what has text or members instead.
bool ValueBits(const Json::Value& value, std::uint64_t& bits) {
    // Null, false and the integer 0 all give 0 here, so bits are comparable only between values of
    // the same type. SameKey checks the type first.
    switch (value.type()) {
        case Json::nullValue: bits = 0; return true;
        case Json::intValue: bits = static_cast<std::uint64_t>(value.asLargestInt()); return true;
        case Json::uintValue: bits = value.asLargestUInt(); return true;
        case Json::realValue: {
            const double real = value.asDouble();
            std::memcpy(&bits, &real, sizeof bits);
            return true;
        }
        case Json::booleanValue: bits = value.asBool() ? 1 : 0; return true;
        case Json::stringValue:
        case Json::arrayValue:
        case Json::objectValue: return false;
    }
    return false;
}

// For string values only. The view points into `value` and keeps embedded zero bytes.
std::string_view TextOf(const Json::Value& value) {
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

// A key or string value is only ever taken from a text where it was written
// as it is: escaping makes a text longer, so equal bytes there mean the same
// text would be written again.
bool RepeatedMembers::SameKey(std::string_view last, const Member& member, std::string_view key,
                              const Json::Value& value) {
    // A keySize of 0 marks a key that cannot be copied. The 1 steps over the opening quote.
    return member.keySize != 0 && member.keySize == key.size() && member.type == value.type() &&
           last.compare(member.at + 1, key.size(), key) == 0;
}

bool RepeatedMembers::Same(std::string_view last, const Member& member, std::string_view key,
                           const Json::Value& value) {
    if (!SameKey(last, member, key, value)) {
        return false;
    }
    const std::string_view old = last.substr(member.at, member.size);
    if (value.type() == Json::stringValue) {
        const std::string_view text = TextOf(value);
        // For the key ab and the value on, the member "ab":"on" has 9 bytes: the value starts at
        // 5, its text at 6, and 5 + 2 + 2 gives the full size.
        const std::size_t valueAt = key.size() + 3;  // "key":
        return member.plainText && old.size() == valueAt + text.size() + 2 &&
               old.compare(valueAt + 1, text.size(), text) == 0;
    }
    std::uint64_t bits = 0;
    // Arrays have no bits, so they are written anew each time.
    return ValueBits(value, bits) && bits == member.bits;
}

void RepeatedMembers::Append(TextBuffer& out, const Json::Value& value) {
    const std::size_t start = out.Size();
    Write(out, value, text_.View(), layout_);
    // Only now may text_ change: Write was reading the last text through a view of it.
    text_.Clear();
    text_.Append(out.View().substr(start));
}

// Indexed by the member's place, so scalar members leave unused entries between the nested ones.
RepeatedMembers::Layout& RepeatedMembers::Layout::Nested(std::size_t place) {
    if (nested.size() <= place) {
        nested.resize(place + 1);
    }
    return nested[place];
}

void RepeatedMembers::Write(TextBuffer& out, const Json::Value& value, std::string_view last,
                            Layout& layout) {
    if (!value.isObject()) {
        // The text kept next is no object, so old positions must not be applied to it.
        layout.members.clear();
        json_text::AppendValue(out, value);
        return;
    }
    // No earlier text for this object, though the layout may still describe another one that stood
    // in this place.
    if (last.empty()) {
        layout.members.clear();
    }
    std::vector<Member>& members = layout.members;
    const std::size_t start = out.Size();
    const auto offset = [&out, start] { return static_cast<std::uint32_t>(out.Size() - start); };
    out.Append('{');
    std::size_t place = 0;
    const auto end = value.end();
    // JsonCpp walks members in key order, so equal sets of keys meet at equal places. A new key
    // shifts those behind it, and they are written anew once.
    for (auto it = value.begin(); it != end; ++it, ++place) {
        if (place > 0) {
            out.Append(',');
        }
        const char* keyEnd = nullptr;
        const char* keyBegin = it.memberName(&keyEnd);
        const std::string_view key(keyBegin, static_cast<std::size_t>(keyEnd - keyBegin));
        const Json::Value& member = *it;
        const bool object = member.isObject();
        const bool had = place < members.size();
        if (had && !object && Same(last, members[place], key, member)) {
            Member& same = members[place];
            const std::uint32_t at = offset();
            out.Append(last.substr(same.at, same.size));
            // An earlier member may have changed length: when {"a":9,"b":1} becomes
            // {"a":10,"b":1}, b moves from 7 to 8.
            same.at = at;
            continue;
        }
        Member written;
        written.at = offset();
        std::string_view lastObject;
        // The object may differ inside, so only its key is copied here, and its old text goes down
        // to the nested call.
        if (had && object && SameKey(last, members[place], key, member)) {
            const Member& old = members[place];
            const std::size_t keyText = key.size() + 3;  // "key":
            out.Append(last.substr(old.at, keyText));
            lastObject = last.substr(old.at + keyText, old.size - keyText);
            written.keySize = old.keySize;
        } else {
            json_text::AppendString(out, key);
            // Two bytes more than the key are just the quotes, so nothing was escaped.
            if (offset() - written.at == key.size() + 2 &&
                key.size() <= std::numeric_limits<std::uint16_t>::max()) {
                written.keySize = static_cast<std::uint16_t>(key.size());
            }
            out.Append(':');
        }
        const std::uint32_t valueAt = offset();
        if (object) {
            Write(out, member, lastObject, layout.Nested(place));
        } else {
            json_text::AppendValue(out, member);
        }
        written.type = static_cast<std::uint8_t>(member.type());
        if (member.type() == Json::stringValue) {
            written.plainText = offset() - valueAt == TextOf(member).size() + 2;
        } else {
            ValueBits(member, written.bits);
        }
        written.size = offset() - written.at;
        if (had) {
            members[place] = written;
        } else {
            members.push_back(written);
        }
    }
    out.Append('}');
    // Drops entries beyond the last member, whose positions belong to the previous text.
    members.resize(place);
}

}  // namespace kt9::host
