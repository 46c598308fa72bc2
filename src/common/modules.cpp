#include "common/modules.h"

#include "common/resource_dir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QHash>

#include <memory>
#include <mutex>

namespace quillfern {
namespace {

// Beside the program; a program run from the build tree that is not the window or the
// command line (a test) also looks where the build puts the modules.
std::unique_ptr<QLibrary> load(const QString& name) {
    QStringList dirs;
    const QString app_dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!app_dir.isEmpty()) dirs << app_dir;
#ifdef QUILLFERN_BUILD_MODULE_DIR
    if (app_dir.isEmpty() || !resource_location(app_dir).packaged) dirs << QStringLiteral(QUILLFERN_BUILD_MODULE_DIR);
#endif
    for (const QString& dir : dirs) {
        auto library = std::make_unique<QLibrary>(QDir(dir).filePath(name));
        if (library->load()) return library;
    }
    return nullptr;
}

}  // namespace

QFunctionPointer module_function(const char* module, const char* function) {
    static std::mutex mutex;
    static QHash<QByteArray, std::shared_ptr<QLibrary>> loaded;  // kept for the program's life
    std::lock_guard lock(mutex);
    const QByteArray name(module);
    auto found = loaded.find(name);
    if (found == loaded.end()) found = loaded.insert(name, std::shared_ptr<QLibrary>(load(QString::fromLatin1(name))));
    return *found ? (*found)->resolve(function) : nullptr;
}

}  // namespace quillfern
