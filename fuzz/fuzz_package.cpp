// Packages from this computer: the bytes as an archive, and as module.json itself. Whatever is
// read has the reason or the package, and a package's texts can be shown and sent.
#include "install/package_archive.h"
#include "install/package_reader.h"

#include <QtCore/QBuffer>

#include <algorithm>
#include <cstdlib>

using namespace quillfern;

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// True for a text that fits on one line: at most 255 UTF-16 units and no control character, line
// separator or paragraph separator. A tab or newline counts as a control character and fails,
// while an empty text passes.
bool shows_whole(const QString& text) {
    return text.size() <= 255 && std::none_of(text.begin(), text.end(), [](QChar c) {
               const QChar::Category category = c.category();
               return category == QChar::Other_Control || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
           });
}

// `hsp` is what the file name given to the reader promises, and the package read has to agree with
// it.
void check(const PackageRead& read, bool hsp) {
    // Exactly one of package and error is there: a package with a message fails here, and so does
    // a refusal without one.
    require(read.package.has_value() == read.error.isEmpty());
    if (!read.package) return;
    const PackageInfo& p = *read.package;
    for (const QString* text : {&p.bundle_name, &p.version_name, &p.module_name, &p.main_element}) require(shows_whole(*text));
    // isLetterOrNumber() also accepts letters beyond ASCII, so those are held below 128: "é" (233)
    // fails, "e" (101) passes.
    for (const QChar c : p.bundle_name) require(c.isLetterOrNumber() ? c.unicode() < 128 : c == u'.' || c == u'_');
    require(p.bundle_name.contains(u'.') && p.bundle_name.size() <= 128);
    require(p.module_type == u"entry" || p.module_type == u"feature" || p.module_type == u"shared");
    require(p.is_hsp() == hsp);
    require(p.module_type != u"entry" || !p.main_element.isEmpty());
    require(p.version_code >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    // The array points into the fuzzer's buffer without copying it, so nothing made from it may be
    // used after this call returns.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer archive;
    archive.setData(bytes);
    archive.open(QIODevice::ReadOnly);
    const ModuleJsonRead module_json = read_module_json(archive, QStringLiteral("app.hap"));
    require(module_json.bytes.has_value() == module_json.error.isEmpty());
    if (module_json.bytes) {
        require(module_json.bytes->size() <= kMaxModuleJsonBytes);
        check(read_module_description(*module_json.bytes, QStringLiteral("app.hap")), false);
    }
    // The same bytes go straight to the description reader, so it is exercised even when they form
    // no archive.
    check(read_module_description(bytes, QStringLiteral("app.hap")), false);
    check(read_module_description(bytes, QStringLiteral("lib.hsp")), true);
    return 0;
}
