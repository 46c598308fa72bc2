#include "catalogue/documents.h"

#include "common/bounded_json.h"

#include <QtCore/QCoreApplication>

namespace quillfern {

namespace {

// The bounded builder, with over-long integers kept as their digits.
class CatalogueSax final : public BoundedJsonBuilder<json> {
public:
    explicit CatalogueSax(json& result) : BoundedJsonBuilder(result, kMaxJsonDepth) {}

    bool number_float(json::number_float_t value, const std::string& text) {
        if (text.find_first_of(".eE") == std::string::npos) {
            std::string digits = text;  // an integer the 64-bit types cannot hold
            return json_sax_dom_parser::string(digits);
        }
        return json_sax_dom_parser::number_float(value, text);
    }
};

}  // namespace

std::optional<json> parse_json(const QByteArray& bytes, QString* error, bool* too_deep) {
    json value;
    CatalogueSax sax(value);
    const bool parsed = json::sax_parse(bytes.constBegin(), bytes.constEnd(), &sax);
    if (too_deep) *too_deep = sax.too_deep;
    if (!parsed) {
        if (error) {
            *error = sax.too_deep ? QCoreApplication::translate("Documents", "嵌套超过 %1 层").arg(kMaxJsonDepth) : QCoreApplication::translate("Documents", "不是有效的 JSON");
        }
        return std::nullopt;
    }
    return value;
}

QString text_form(const json& value) {
    switch (value.type()) {
        case json::value_t::string: return QString::fromStdString(value.get_ref<const std::string&>());
        case json::value_t::number_integer: return QString::number(value.get<std::int64_t>());
        case json::value_t::number_unsigned: return QString::number(value.get<std::uint64_t>());
        case json::value_t::null: return QString();
        default: return QString::fromStdString(value.dump());
    }
}

bool has_member(const json& object, const char* name) { return object.is_object() && object.contains(name); }

QString member_text(const json& object, const char* name, const QString& fallback) {
    if (!has_member(object, name)) return fallback;
    return text_form(object.at(name));
}

bool is_empty_value(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return true;
        case json::value_t::boolean: return !value.get<bool>();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return value.get<double>() == 0.0;
        case json::value_t::string: return value.get_ref<const std::string&>().empty();
        case json::value_t::array:
        case json::value_t::object: return value.empty();
        default: return false;
    }
}

std::optional<QString> integer_id(const json& value) {
    if (value.is_number_integer()) return text_form(value);
    if (!value.is_string()) return std::nullopt;
    QString text = text_form(value).trimmed();
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    while (text.size() > 1 && text.startsWith(u'0')) text.remove(0, 1);
    if (negative && text != u"0") text.prepend(u'-');
    return text;
}

std::optional<VersionsPage> read_versions_page(const json& document) {
    if (!document.is_object()) {
        if (!is_empty_value(document)) return std::nullopt;
        return VersionsPage{};  // null, false, 0, "" and [] read as an empty page
    }
    VersionsPage page;
    if (const auto it = document.find("versions"); it != document.end() && it->is_array()) page.versions = *it;
    if (const auto it = document.find("has_more"); it != document.end()) page.has_more = !is_empty_value(*it);
    if (const auto it = document.find("total"); it != document.end()) page.total = *it;
    return page;
}

}  // namespace quillfern
