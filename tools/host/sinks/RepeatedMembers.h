#pragma once

#include "tools/host/sinks/TextBuffer.h"

#include <json/value.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kt9::host {

// The JSON text of an object that comes again and again with few of its
// members changed, as a device's snapshot does every cycle: a member whose
// key and value are those of the member in its place the last time is
// copied from the last text instead of written again; members that are
// objects are written the same way. Only the last text and where its
// members stand are kept, no copy of the object.
class RepeatedMembers {
public:
    // Appends `value`'s text to `out`: the same as json_text::AppendValue.
    void Append(TextBuffer& out, const Json::Value& value);

private:
    struct Member {
        std::uint32_t at = 0;  // its "key":value in its object's last text
        std::uint32_t size = 0;
        // The key's size; 0 when it was escaped: then it is never taken.
        std::uint16_t keySize = 0;
        std::uint8_t type = Json::nullValue;
        bool plainText = false;  // a string value written as it is
        std::uint64_t bits = 0;  // a number's or a bool's value
    };
    // Where an object's members stood in its last text, and the same of
    // those members that are objects, by place.
    struct Layout {
        std::vector<Member> members;
        std::vector<Layout> nested;

        Layout& Nested(std::size_t place);
    };

    // Whether `member` of the text `last` has `key` (and `value`'s type),
    // and whether it has `value` too: then its text is `value`'s.
    static bool SameKey(std::string_view last, const Member& member, std::string_view key,
                        const Json::Value& value);
    static bool Same(std::string_view last, const Member& member, std::string_view key,
                     const Json::Value& value);
    // Appends `value`'s text to `out`; `last` is the text written for it the
    // last time, as `layout` says, or empty.
    static void Write(TextBuffer& out, const Json::Value& value, std::string_view last,
                      Layout& layout);

    TextBuffer text_;  // the last text; nested objects' texts are parts of it
    Layout layout_;
};

}  // namespace kt9::host
