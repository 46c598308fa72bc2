#include "common/modules.h"

#include "common/module_abi.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QHash>

#include <memory>
#include <mutex>

namespace quillfern {
namespace {

// A program of the build tree (a test, a benchmark) also finds the modules where the build puts
// them. Only there: a copy of the program elsewhere, on another machine, must never load a
// module someone placed at the build's path, which would then be handed the API key.
bool runs_from_build_folder([[maybe_unused]] const QString& app_dir) {
#ifdef QUILLFERN_BUILD_DIR
    const QString build = QDir(QStringLiteral(QUILLFERN_BUILD_DIR)).canonicalPath();
    const QString here = QDir(app_dir).canonicalPath();
    return !build.isEmpty() && !here.isEmpty() && (here == build || here.startsWith(build + u'/'));
#else
    return false;
#endif
}

// A module of another version would be called with the wrong signatures or types: it counts as
// missing.
std::unique_ptr<QLibrary> load_checked(const QString& path) {
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) return nullptr;
    using AbiVersion = int (*)();
    const auto version = reinterpret_cast<AbiVersion>(library->resolve(kModuleAbiFunction));
    if (version && version() == kModuleAbiVersion) return library;
    library->unload();
    return nullptr;
}

std::unique_ptr<QLibrary> load(const QString& name) {
    if (!QCoreApplication::instance()) return nullptr;
    const QString app_dir = QCoreApplication::applicationDirPath();
    QStringList dirs{app_dir};
#ifdef QUILLFERN_BUILD_MODULE_DIR
    if (runs_from_build_folder(app_dir)) dirs << QStringLiteral(QUILLFERN_BUILD_MODULE_DIR);
#endif
    for (const QString& dir : dirs) {
        if (auto library = load_checked(QDir(dir).filePath(name))) return library;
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
