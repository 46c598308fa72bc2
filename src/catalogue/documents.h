#pragma once

#include <QtCore/QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace quillfern {

using json = nlohmann::json;

// Deepest nesting of arrays and objects a catalogue document may have.
inline constexpr int kMaxJsonDepth = 64;

// Parses any JSON value (scalars at the top level included); nothing when the text is not JSON
// or is nested deeper than kMaxJsonDepth, with the reason in `error` (and `too_deep` set for the
// latter). Integers beyond 64 bits are kept as strings of their digits, so ids never turn into
// rounded floats.
std::optional<json> parse_json(const QByteArray& bytes, QString* error = nullptr, bool* too_deep = nullptr);

// A value's text form: strings as they are, integers as their exact decimal digits.
QString text_form(const json& value);
// A member's text form; `fallback` when the member is absent (or the value is not an object).
QString member_text(const json& object, const char* name, const QString& fallback = {});
bool has_member(const json& object, const char* name);

// null, false, 0, "", [] and {}.
bool is_empty_value(const json& value);

// The version-info id: a JSON integer, or a text holding a decimal integer (blanks around it
// allowed), as canonical decimal digits.
std::optional<QString> integer_id(const json& value);

// A versions page as the pager uses it.
struct VersionsPage {
    json versions = json::array();  // always an array
    bool has_more = false;
    json total = 0;
};
// Nothing when the document is neither an object nor one of the values that count as one.
std::optional<VersionsPage> read_versions_page(const json& document);

}  // namespace quillfern
