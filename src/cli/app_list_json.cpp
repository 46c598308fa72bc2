#include "cli/app_list_json.h"

#include "catalogue/documents.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillfern::cli {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// A container's view, held by value: a range over the temporary result would outlive it.
simdjson::dom::object object_of(const element& e) { return e.get_object().value_unsafe(); }
simdjson::dom::array array_of(const element& e) { return e.get_array().value_unsafe(); }

// Whether the fast way writes a value as the usual parse would: nesting within the program's
// limit.
bool takes(const element& e, int depth) {
    switch (e.type()) {
        case element_type::OBJECT:
            if (depth >= kMaxJsonDepth) return false;
            for (const auto field : object_of(e)) {
                if (!takes(field.value, depth + 1)) return false;
            }
            return true;
        case element_type::ARRAY:
            if (depth >= kMaxJsonDepth) return false;
            for (const element item : array_of(e)) {
                if (!takes(item, depth + 1)) return false;
            }
            return true;
        default: return true;
    }
}

// Compact JSON as nlohmann's dump() writes it, into a buffer handed to the stream in pieces.
class Writer final {
public:
    explicit Writer(std::FILE* out) : out_(out) { text_.reserve(kFlushAt + 4096); }

    void value(const element& e, size_t depth = 0) {
        switch (e.type()) {
            case element_type::OBJECT: object(e, depth); break;
            case element_type::ARRAY: array(e, depth); break;
            case element_type::STRING: string(e.get_string().value_unsafe()); break;
            case element_type::INT64: integer(e.get_int64().value_unsafe()); break;
            case element_type::UINT64: integer(e.get_uint64().value_unsafe()); break;
            case element_type::DOUBLE: floating(e.get_double().value_unsafe()); break;
            case element_type::BOOL: text_ += e.get_bool().value_unsafe() ? "true" : "false"; break;
            case element_type::NULL_VALUE: text_ += "null"; break;
        }
    }

    void raw(std::string_view text) { text_ += text; }

    // Hands what is written so far to the stream once enough has gathered (or at the end).
    void flush(bool all) {
        if (!all && text_.size() < kFlushAt) return;
        std::fwrite(text_.data(), 1, text_.size(), out_);
        text_.clear();
    }

private:
    static constexpr size_t kFlushAt = 64 * 1024;

    void object(const element& e, size_t depth) {
        // Members by name, as the parsed document keeps them; of a repeated name the last one.
        // One list per depth, reused: no allocation per object.
        // A nested object may grow members_ and move every list: each list is reached through
        // its index, and a member is copied out before its value is written.
        if (members_.size() <= depth) members_.resize(depth + 1);
        {
            auto& members = members_[depth];
            members.clear();
            for (const auto field : object_of(e)) members.emplace_back(field.key, field.value);
            if (!std::is_sorted(members.begin(), members.end(), by_name)) std::stable_sort(members.begin(), members.end(), by_name);
        }
        text_ += '{';
        bool first = true;
        const size_t count = members_[depth].size();
        for (size_t i = 0; i < count; ++i) {
            if (i + 1 < count && members_[depth][i + 1].first == members_[depth][i].first) continue;
            const auto [name, member] = members_[depth][i];
            if (!first) text_ += ',';
            first = false;
            string(name);
            text_ += ':';
            value(member, depth + 1);
            flush(false);
        }
        text_ += '}';
    }

    static bool by_name(const std::pair<std::string_view, element>& a, const std::pair<std::string_view, element>& b) {
        return a.first < b.first;
    }

    void array(const element& e, size_t depth) {
        text_ += '[';
        bool first = true;
        for (const element item : array_of(e)) {
            if (!first) text_ += ',';
            first = false;
            value(item, depth + 1);
            flush(false);
        }
        text_ += ']';
    }

    template <typename Integer>
    void integer(Integer number) {
        std::array<char, 24> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
        text_.append(digits.data(), static_cast<size_t>(end - digits.data()));
    }

    void floating(double number) {
        std::array<char, 64> digits{};
        const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), number);
        text_.append(digits.data(), static_cast<size_t>(end - digits.data()));
    }

    // Quotes and escapes as dump() without ensure_ascii: control characters escaped, the rest
    // as the (already validated) UTF-8 it is.
    void string(std::string_view s) {
        text_ += '"';
        // Eight bytes at a time while none needs escaping: most strings need none at all.
        size_t i = 0;
        for (std::uint64_t word; i + 8 <= s.size(); i += 8) {
            std::memcpy(&word, s.data() + i, 8);
            if (needs_escape(word)) break;
        }
        size_t plain_from = 0;
        for (; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            text_.append(s.data() + plain_from, i - plain_from);
            plain_from = i + 1;
            switch (c) {
                case '"': text_ += "\\\""; break;
                case '\\': text_ += "\\\\"; break;
                case '\b': text_ += "\\b"; break;
                case '\f': text_ += "\\f"; break;
                case '\n': text_ += "\\n"; break;
                case '\r': text_ += "\\r"; break;
                case '\t': text_ += "\\t"; break;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                    text_.append(escaped, sizeof escaped);
                }
            }
        }
        text_.append(s.data() + plain_from, s.size() - plain_from);
        text_ += '"';
    }

    // Whether any of 8 bytes needs escaping: below 0x20, '"' or '\\'.
    static bool needs_escape(std::uint64_t word) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
        const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
        const std::uint64_t quote = word ^ (kOnes * '"'), backslash = word ^ (kOnes * '\\');
        const std::uint64_t is_quote = (quote - kOnes) & ~quote, is_backslash = (backslash - kOnes) & ~backslash;
        return ((below_space | is_quote | is_backslash) & kHighs) != 0;
    }

    std::FILE* out_;
    std::string text_;
    std::vector<std::vector<std::pair<std::string_view, element>>> members_;
};

}  // namespace

// Each app is parsed on its own (once to check it, once to write it) instead of the whole
// catalogue at once: the parser's tree then takes the memory of one app, not of a tree as large
// as the body several times over.
struct AppListJson::Parsed {
    simdjson::dom::parser parser;
    std::vector<std::string_view> apps;  // each app's text within the body
    simdjson::padded_string copy;        // the body, where it had no room after its end
};

namespace {

// Splits the body's top object into its members and the "apps" list into its items, following
// the JSON grammar between them; what lies inside each piece is left to the parser.
class Splitter final {
public:
    Splitter(const char* begin, const char* end) : at_(begin), end_(end) {}

    void space() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    }
    bool take(char c) {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    bool peek(char c) const { return at_ < end_ && *at_ == c; }
    bool at_end() const { return at_ == end_; }

    // A string with its quotes.
    bool string(std::string_view& text) {
        const char* begin = at_;
        if (!take('"')) return false;
        for (;;) {
            const auto* quote = static_cast<const char*>(std::memchr(at_, '"', static_cast<size_t>(end_ - at_)));
            if (!quote) return false;
            at_ = quote + 1;
            // Escaped when an odd number of backslashes stands before it.
            const char* before = quote;
            while (before > begin + 1 && before[-1] == '\\') --before;
            if ((quote - before) % 2 == 0) break;
        }
        text = std::string_view(begin, static_cast<size_t>(at_ - begin));
        return true;
    }

    // One value: a string, a bracketed whole (strings inside skipped), or a literal or number
    // up to the next delimiter.
    bool value(std::string_view& text) {
        const char* begin = at_;
        if (peek('"')) return string(text);
        if (peek('{') || peek('[')) {
            int depth = 0;
            while (at_ < end_) {
                const char c = *at_;
                if (c == '"') {
                    std::string_view skipped;
                    if (!string(skipped)) return false;
                    continue;
                }
                ++at_;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    text = std::string_view(begin, static_cast<size_t>(at_ - begin));
                    return true;
                }
            }
            return false;
        }
        while (at_ < end_ && !std::strchr(",:{}[]\" \t\n\r", *at_)) ++at_;
        text = std::string_view(begin, static_cast<size_t>(at_ - begin));
        return at_ > begin;
    }

private:
    const char* at_;
    const char* end_;
};

}  // namespace

AppListJson::AppListJson(const QByteArray& body) : parsed_(std::make_unique<Parsed>()) {
    // The parser reads a little past the end of what it parses; a body without that room is
    // copied.
    const char* data = body.constData();
    size_t size = static_cast<size_t>(body.size());
    if (body.capacity() - body.size() < static_cast<qsizetype>(simdjson::SIMDJSON_PADDING)) {
        parsed_->copy = simdjson::padded_string(data, size);
        data = parsed_->copy.data();
    }
    simdjson::dom::parser& parser = parsed_->parser;
    // A piece is taken as the usual parse takes it (nesting counted from `depth`, where it lies
    // in the document; -1: not counted).
    auto check = [&](std::string_view text, int depth, element* parsed = nullptr) {
        element value;
        if (parser.parse(text.data(), text.size(), false).get(value) != simdjson::SUCCESS) return false;
        if (parsed) *parsed = value;
        return depth < 0 || takes(value, depth);
    };

    Splitter split(data, data + size);
    split.space();
    if (!split.take('{')) return;
    split.space();
    // Of repeated "apps" members the last counts, as in the parsed document; every member is
    // checked, so a body the usual parse refuses is declined.
    bool apps_seen = false, apps_is_list = false;
    std::vector<std::string_view> apps;
    for (bool more = !split.peek('}'); more;) {
        std::string_view key_text;
        element key;
        if (!split.string(key_text) || !check(key_text, -1, &key)) return;
        split.space();
        if (!split.take(':')) return;
        split.space();
        const bool is_apps = key.get_string().value_unsafe() == "apps";
        const bool is_list = split.peek('[');
        if (is_apps && is_list) {
            split.take('[');
            split.space();
            apps.clear();
            for (bool more_apps = !split.peek(']'); more_apps;) {
                std::string_view app;
                if (!split.value(app) || !check(app, 2)) return;
                apps.push_back(app);
                split.space();
                more_apps = split.take(',');
                split.space();
            }
            if (!split.take(']')) return;
        } else {
            // Nested as deep as the usual parse counts it: a member of the top object.
            std::string_view value;
            if (!split.value(value) || !check(value, 1)) return;
        }
        if (is_apps) {
            apps_seen = true;
            apps_is_list = is_list;
        }
        split.space();
        more = split.take(',');
        split.space();
    }
    if (!split.take('}')) return;
    split.space();
    // Checked whole before the first byte goes out: a body left to the usual parse leaves no
    // half document behind.
    if (!split.at_end() || !apps_seen || !apps_is_list) return;
    parsed_->apps = std::move(apps);
    size_ = static_cast<qsizetype>(parsed_->apps.size());
    usable_ = true;
}

AppListJson::~AppListJson() = default;

void AppListJson::write(std::FILE* out) const {
    Writer writer(out);
    writer.raw("{\"apps\":[");
    bool first = true;
    for (const std::string_view text : parsed_->apps) {
        element app;
        // Checked in the constructor: the same text parses again.
        if (parsed_->parser.parse(text.data(), text.size(), false).get(app) != simdjson::SUCCESS) continue;
        if (!first) writer.raw(",");
        first = false;
        writer.value(app, 1);
        writer.flush(false);
    }
    writer.raw("]}\n");
    writer.flush(true);
    std::fflush(out);
}

}  // namespace quillfern::cli
