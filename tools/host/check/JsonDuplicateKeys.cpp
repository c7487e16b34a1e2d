/*
 * Walks a JSON text once by recursive descent and records keys that their object has already used,
 * with both line numbers. Value picks Object, Array, String or Scalar by the next character, and
 * these move the shared at_ and line_ forward. No tree is built: values are passed over and only
 * the keys of the open objects are remembered. A failure travels up through the callers and ends
 * the scan, and Run returns what found_ holds by then.
 */
#include "tools/host/check/DuplicateKeys.h"

#include "tools/host/check/ConfigProblem.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kt9::host {
namespace {

// jsoncpp's own limit on nesting.
constexpr int kMaxDepth = 1000;

// The lead byte holds the top bits and each byte after it six more. 0xE9 gives C3 A9: 0xE9 >> 6 is
// 3, and 0xE9 & 0x3F is 0x29.
void AppendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6U));
        out += static_cast<char>(0x80 | (code & 0x3FU));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12U));
        out += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
        out += static_cast<char>(0x80 | (code & 0x3FU));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18U));
        out += static_cast<char>(0x80 | ((code >> 12U) & 0x3FU));
        out += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
        out += static_cast<char>(0x80 | (code & 0x3FU));
    }
}

class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    std::vector<DuplicateKey> Run() {
        SkipBlank();
        Value("", 0);
        return found_;
    }

private:
    bool AtEnd() const { return at_ >= text_.size(); }
    // The '\0' at the end lets callers compare without a bounds check; Value stops on it.
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

    // Needs a character to be left. Line breaks are counted only here, so code that moves at_
    // directly must not step over one and go on.
    void Advance() {
        if (text_[at_] == '\n') {
            ++line_;
        }
        ++at_;
    }

    // White space and both kinds of comments.
    void SkipBlank() {
        while (!AtEnd()) {
            const char c = Peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                Advance();
            } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
                while (!AtEnd() && Peek() != '\n') {
                    Advance();
                }
            } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
                Advance();
                Advance();
                while (!AtEnd() &&
                       !(Peek() == '*' && at_ + 1 < text_.size() && text_[at_ + 1] == '/')) {
                    Advance();
                }
                if (!AtEnd()) {
                    Advance();
                    Advance();
                }
            } else {
                return;
            }
        }
    }

    std::optional<std::uint32_t> Hex4() {
        // at_ never exceeds the size, so this unsigned subtraction cannot wrap.
        if (text_.size() - at_ < 4) {
            return std::nullopt;
        }
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4U;
            if (c >= '0' && c <= '9') {
                code |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return code;
    }

    // A string at the opening quote, decoded as jsoncpp decodes it.
    std::optional<std::string> String() {
        Advance();
        std::string text;
        while (!AtEnd()) {
            const char c = Peek();
            Advance();
            if (c == '"') {
                return text;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            if (AtEnd()) {
                break;
            }
            const char escape = Peek();
            Advance();
            switch (escape) {
                case 'b': text += '\b'; break;
                case 'f': text += '\f'; break;
                case 'n': text += '\n'; break;
                case 'r': text += '\r'; break;
                case 't': text += '\t'; break;
                case 'u': {
                    auto code = Hex4();
                    if (!code) {
                        return std::nullopt;
                    }
                    if (*code >= 0xD800 && *code <= 0xDBFF && text_.compare(at_, 2, "\\u") == 0) {
                        at_ += 2;
                        const auto low = Hex4();
                        if (!low) {
                            return std::nullopt;
                        }
                        *code = 0x10000 + ((*code & 0x3FFU) << 10U) + (*low & 0x3FFU);
                    }
                    AppendUtf8(*code, text);
                    break;
                }
                // Covers the quote, the backslash and the slash, which stand for themselves.
                default: text += escape; break;
            }
        }
        return std::nullopt;
    }

    // Numbers, true, false, null: up to the next delimiter. False when
    // there is nothing before it, so that every step makes progress.
    bool Scalar() {
        const std::size_t start = at_;
        while (!AtEnd()) {
            const char c = Peek();
            if (c == ',' || c == '}' || c == ']' || c == ':' || c == ' ' || c == '\t' ||
                c == '\r' || c == '\n' || c == '/') {
                break;
            }
            Advance();
        }
        return at_ > start;
    }

    bool Value(const std::string& path, int depth) {
        // Bounds the recursion, as each nested object or array adds stack frames. The outermost
        // value has depth 0.
        if (depth > kMaxDepth) {
            return false;
        }
        switch (Peek()) {
            case '{': return Object(path, depth);
            case '[': return Array(path, depth);
            case '"': return String().has_value();
            case '\0': return false;
            default: return Scalar();
        }
    }

    bool Object(const std::string& path, int depth) {
        Advance();
        // One map per object, so the same key in a sibling or nested object is no repetition.
        std::map<std::string, int> seen;  // key -> line of its first occurrence
        for (;;) {
            SkipBlank();
            if (Peek() == '}') {
                Advance();
                return true;
            }
            if (Peek() != '"') {
                return false;
            }
            // Taken before String() moves on, so it is the line where the key starts.
            const int keyLine = line_;
            const auto key = String();
            if (!key) {
                return false;
            }
            const std::string keyPath = KeyPath(path, *key);
            const auto [first, added] = seen.emplace(*key, keyLine);
            if (!added) {
                found_.push_back(DuplicateKey{keyPath, keyLine, first->second});
            }
            SkipBlank();
            if (Peek() != ':') {
                return false;
            }
            Advance();
            SkipBlank();
            if (!Value(keyPath, depth + 1)) {
                return false;
            }
            SkipBlank();
            // The next round accepts a closing brace after the comma, which lets trailing commas
            // through.
            if (Peek() == ',') {
                Advance();
            }
        }
    }

    bool Array(const std::string& path, int depth) {
        Advance();
        for (int index = 0;; ++index) {
            SkipBlank();
            if (Peek() == ']') {
                Advance();
                return true;
            }
            // Elements count from 0: a key "id" in the second element of "items" gets the path
            // "items[1].id".
            if (!Value(path + "[" + std::to_string(index) + "]", depth + 1)) {
                return false;
            }
            SkipBlank();
            if (Peek() == ',') {
                Advance();
            }
        }
    }

    // Only a reference, so the text must outlive the scanner; JsonDuplicateKeys uses both within
    // one expression.
    const std::string& text_;
    std::size_t at_ = 0;
    int line_ = 1;
    std::vector<DuplicateKey> found_;
};

}  // namespace

std::vector<DuplicateKey> JsonDuplicateKeys(const std::string& text) {
    return Scanner(text).Run();
}

}  // namespace kt9::host
