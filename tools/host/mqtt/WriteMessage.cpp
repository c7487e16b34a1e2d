/*
 * Turns the text of a write message into a request ready to send or a reason for refusing it.
 * Checks on the raw bytes come first, then JSON parsing, then the fields and the writable ranges;
 * the first check that fails sets the reason and ends the work. The three fields are copied into
 * the result before they are judged, so a refusal over a field still carries what was asked, while
 * one over the raw text leaves them null.
 */
#include "tools/host/mqtt/WriteMessage.h"

#include "present/RequestCodes.h"
#include "tools/host/sinks/ValidUtf8.h"

#include <json/reader.h>

#include <algorithm>
#include <memory>

namespace kt9::host {
namespace {

constexpr std::size_t kMaxPayload = 16384;
constexpr std::size_t kMaxId = 256;
// A Modbus write of several registers carries at most 123.
constexpr Json::ArrayIndex kMaxValues = 123;
constexpr Json::Int kMaxWord = 0xFFFF;

// JsonCpp counts a real without a fraction as integral, so 230.0 passes and 230.5 does not.
bool IsWord(const Json::Value& value) {
    return value.isIntegral() && !value.isBool() && value.asLargestInt() >= 0 &&
           value.asLargestInt() <= kMaxWord;
}

// One range must hold the whole span: with 100-109 and 110-119 listed, 105-112 is refused although
// each register is covered. An empty list permits nothing.
bool Writable(const std::vector<RegisterRange>& writable, unsigned first, unsigned last) {
    return std::any_of(writable.begin(), writable.end(), [&](const RegisterRange& range) {
        return range.first <= first && last <= range.last;
    });
}

std::optional<Json::Value> ParseObject(const std::string& payload) {
    Json::CharReaderBuilder builder;
    // Strict mode also refuses comments, text after the object and repeated keys, so a message
    // cannot name two registers.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(payload.data(), payload.data() + payload.size(), &root, &errors) ||
        !root.isObject()) {
        return std::nullopt;
    }
    return root;
}

// Why the message cannot be written; empty when it can.
std::string Refusal(WriteMessage& message, const std::vector<RegisterRange>& writable) {
    if (!message.id.isString() || message.id.asString().empty() ||
        message.id.asString().size() > kMaxId) {
        return "\"id\" must be a text of 1 to 256 bytes";
    }
    if (!IsWord(message.reg)) {
        return "\"register\" must be a whole number from 0 to 65535";
    }
    const Json::Value& values = message.values;
    // std::all_of is true for an empty list, so emptiness needs its own test; it also keeps the
    // size() - 1 below from wrapping.
    if (!values.isArray() || values.empty() || values.size() > kMaxValues ||
        !std::all_of(values.begin(), values.end(), IsWord)) {
        return "\"values\" must be a list of 1 to 123 whole numbers from 0 to 65535";
    }
    const unsigned first = message.reg.asUInt();
    // The last register is inclusive: 768 with three values gives 770. Register 65535 with two
    // values gives 65536, which the next test refuses.
    const unsigned last = first + values.size() - 1;
    if (last > static_cast<unsigned>(kMaxWord) || !Writable(writable, first, last)) {
        return "register" +
               (first == last ? " " + std::to_string(first)
                              : "s " + std::to_string(first) + "-" + std::to_string(last)) +
               " not writable on this unit";
    }
    return {};
}

}  // namespace

WriteMessage ParseWriteMessage(const std::string& payload,
                               const std::vector<RegisterRange>& writable) {
    WriteMessage message;
    if (payload.size() > kMaxPayload) {
        message.reason = "the message is longer than 16384 bytes";
        return message;
    }
    if (ValidUtf8(payload) != payload) {
        message.reason = "the message is not UTF-8";
        return message;
    }
    const auto root = ParseObject(payload);
    if (!root) {
        message.reason = "the message is not a JSON object";
        return message;
    }
    // The parsed object is const, so looking up a missing key gives null and adds nothing; Refusal
    // then treats it like a value of the wrong type.
    message.id = (*root)["id"];
    message.reg = (*root)["register"];
    message.values = (*root)["values"];
    message.reason = Refusal(message, writable);
    if (!message.reason.empty()) {
        return message;
    }
    WriteRequest request;
    request.code = message.values.size() == 1 ? kWriteSingleRequest : kWriteMultipleRequest;
    // The register goes first and the values follow, as in {768, 230}. Refusal has already bounded
    // them all to 16 bits, so the casts lose nothing.
    request.words.push_back(static_cast<std::uint16_t>(message.reg.asUInt()));
    for (const auto& value : message.values) {
        request.words.push_back(static_cast<std::uint16_t>(value.asUInt()));
    }
    message.request = std::move(request);
    return message;
}

}  // namespace kt9::host
