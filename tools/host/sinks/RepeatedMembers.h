#pragma once

#include "tools/host/sinks/TextBuffer.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kt9::host {

// The JSON text of an object that comes again and again with few of its
// members changed, as a device's snapshot does every cycle: a member whose
// key and value are those of the member in its place the last time is
// copied from the last text instead of written again; members that are
// objects are written the same way. Only the last texts and where their
// members stand are kept, no copy of the object.
class RepeatedMembers {
public:
    // Appends `value`'s text to `out`: the same as json_text::AppendValue.
    void Append(TextBuffer& out, const Json::Value& value);

private:
    struct Member {
        std::uint32_t at = 0;  // its "key":value in text_
        std::uint32_t size = 0;
        // The key's size; 0 when it was escaped: then it is never taken.
        std::uint16_t keySize = 0;
        std::uint8_t type = Json::nullValue;
        bool plainText = false;  // a string value written as it is
        std::uint64_t bits = 0;  // a number's or a bool's value
    };

    bool SameKey(const Member& member, std::string_view key, const Json::Value& value) const;
    bool Same(const Member& member, std::string_view key, const Json::Value& value) const;
    RepeatedMembers& Nested(std::size_t place);

    TextBuffer text_;
    std::vector<Member> members_;  // in the order of text_
    // What is kept of members that are objects, by place.
    std::vector<std::unique_ptr<RepeatedMembers>> nested_;
};

}  // namespace kt9::host
