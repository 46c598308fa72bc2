#include "common/file_names.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>

namespace quillfern {

// The texts keep the downloader's translation context: the downloader shows them.
QString file_name_problem(const QString& name) {
    if (name.isEmpty()) return QCoreApplication::translate("Downloader", "名称为空");
    if (name == u"." || name == u"..") return QCoreApplication::translate("Downloader", "指向当前目录或上级目录");
    if (name.contains(u'/') || name.contains(u'\\')) return QCoreApplication::translate("Downloader", "含有斜杠或反斜杠");
    // Qt takes ":x" for a resource path and Windows "C:x" for a drive; either way the name would
    // not stay in its folder. Windows also trims a final dot or blank, and keeps device names
    // (CON, NUL, COM1, ...) whatever extension follows.
    if (name.contains(u':')) return QCoreApplication::translate("Downloader", "含有冒号（Qt 会把它当作资源路径，Windows 会当作驱动器）");
    // Characters no Windows file name may hold; a control character is shown by its code.
    for (const QChar c : name) {
        if (c.unicode() >= 0x20 && !QStringView(u"<>\"|?*").contains(c)) continue;
        const QString shown = c.unicode() < 0x20 ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() : QString(c);
        return QCoreApplication::translate("Downloader", "含有 Windows 文件名不允许的字符“%1”").arg(shown);
    }
    if (name.endsWith(u'.') || name.endsWith(u' ')) return QCoreApplication::translate("Downloader", "以点或空格结尾（Windows 会去掉它们）");
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³]) *(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(name).hasMatch()) return QCoreApplication::translate("Downloader", "是 Windows 保留的设备名");
    return {};
}

bool same_file_name(const QString& a, const QString& b) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

}  // namespace quillfern
