#include "catalogue/records.h"

#include "common/file_names.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace quillfern {
namespace {

std::optional<QString> text_member(const json& record, const char* name) {
    if (!has_member(record, name) || record.at(name).is_null()) return std::nullopt;
    return text_form(record.at(name));
}

QString kind_of(const json& value) {
    switch (value.type()) {
        case json::value_t::array: return QStringLiteral("array");
        case json::value_t::string: return QStringLiteral("string");
        case json::value_t::boolean: return QStringLiteral("boolean");
        case json::value_t::null: return QStringLiteral("null");
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return QStringLiteral("number");
        default: return QStringLiteral("object");
    }
}

// `files` as the downloader takes it: both names, each a plain file name, or why not. The texts
// keep the downloader's translation context: the downloader shows them.
std::optional<Refusal> read_files(const json& files, PackageFiles& out) {
    if (!files.is_object()) {
        const QString kind = kind_of(files);
        return Refusal{QCoreApplication::translate("Downloader", "❌ 文件信息格式错误: 期望字典，实际收到 %1").arg(kind),
                       QCoreApplication::translate("Downloader", "文件信息格式错误: %1").arg(kind)};
    }
    auto name_of = [&](const char* member) {
        return has_member(files, member) && files.at(member).is_string() ? text_form(files.at(member)) : QString();
    };
    const PackageFiles names{name_of("hap"), name_of("hsp")};
    if (names.hap.isEmpty() || names.hsp.isEmpty()) {
        return Refusal{QCoreApplication::translate("Downloader", "❌ 版本信息中缺少文件信息"),
                       QCoreApplication::translate("Downloader", "版本信息中缺少文件信息")};
    }
    // A name is there but cannot be used: which one and why.
    for (const auto& [label, name] : {std::pair{"HAP", names.hap}, std::pair{"HSP", names.hsp}}) {
        const QString problem = file_name_problem(name);
        if (problem.isEmpty()) continue;
        const QString refused = QCoreApplication::translate("Downloader", "%1 文件名“%2”不能使用：%3").arg(QLatin1String(label), name, problem);
        return Refusal{QCoreApplication::translate("Downloader", "❌ 版本信息中缺少文件信息: %1").arg(refused),
                       QCoreApplication::translate("Downloader", "版本信息中缺少文件信息\n\n%1").arg(refused)};
    }
    out = names;
    return std::nullopt;
}

PublishedHashes read_hashes(const json& record) {
    PublishedHashes hashes;
    if (!has_member(record, "sha256")) return hashes;
    const json& published = record.at("sha256");
    for (const char* kind : {"hap", "hsp"}) {
        if (!has_member(published, kind)) {
            if (!published.is_object()) hashes.malformed.append(QString::fromLatin1(kind));
            continue;
        }
        const json& value = published.at(kind);
        const QByteArray hex = value.is_string() ? QByteArray::fromStdString(value.get<std::string>()).trimmed().toLower() : QByteArray();
        const bool ok = hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
                            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                        });
        if (!ok) {
            hashes.malformed.append(QString::fromLatin1(kind));
            continue;
        }
        (qstrcmp(kind, "hap") == 0 ? hashes.hap : hashes.hsp) = hex;
    }
    return hashes;
}

}  // namespace

CatalogueApp read_app(const json& record) {
    return {member_text(record, "id"), text_member(record, "name"), text_member(record, "bundle_name"), text_member(record, "main_ability")};
}

CatalogueVersion read_version(const json& record) {
    CatalogueVersion v;
    v.id = member_text(record, "id");
    if (has_member(record, "id")) {
        v.info_id = integer_id(record.at("id"));
        v.has_id = !is_empty_value(record.at("id"));
    }
    v.name = text_member(record, "version");
    v.number = member_text(record, "version_no", v.name.value_or(QString()));
    v.release_date = text_member(record, "release_date");
    v.description = text_member(record, "description");

    // An absent `files` counts as an empty object.
    const json files = has_member(record, "files") ? record.at("files") : json::object();
    v.files_refused = read_files(files, v.files);
    if (files.is_object()) v.shown_files = CatalogueVersion::ShownFiles{text_member(files, "hap"), text_member(files, "hsp")};
    else v.shown_files.reset();

    if (has_member(record, "deploy_path")) {
        const json& path = record.at("deploy_path");
        if (path.is_string()) v.deploy_path = text_form(path).replace(u'\\', u'/');
        else v.deploy_path_refused = true;
    }
    v.sha256 = read_hashes(record);
    return v;
}

QString version_detail_text(const CatalogueApp& app, const CatalogueVersion& info) {
    auto shown = [](const std::optional<QString>& value) { return value.value_or(QStringLiteral("N/A")); };
    QString text;
    text += QCoreApplication::translate("Documents", "应用名称: %1\n").arg(shown(app.name));
    text += QCoreApplication::translate("Documents", "应用包名: %1\n").arg(shown(app.bundle_name));
    text += QCoreApplication::translate("Documents", "选中版本: %1\n").arg(shown(info.name));
    text += QCoreApplication::translate("Documents", "发布日期: %1\n").arg(shown(info.release_date));
    text += QCoreApplication::translate("Documents", "应用入口: %1\n").arg(shown(app.main_ability));
    text += QCoreApplication::translate("Documents", "版本描述: %1\n").arg(shown(info.description));
    if (info.shown_files) {
        text += QCoreApplication::translate("Documents", "\n文件信息:\n  HAP: %1\n  HSP: %2\n").arg(shown(info.shown_files->hap), shown(info.shown_files->hsp));
    }
    return text;
}

}  // namespace quillfern
