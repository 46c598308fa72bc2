/*
 * Reads and writes the API key through two functions looked up by name in a separate module at
 * each call. The caller's Result is filled in by the module, or replaced by a failed one when the
 * function is not found. The pointer types must match the module's exported signatures, since the
 * casts hide a mismatch from the compiler.
 */
#include "settings/key_store.h"

#include "common/modules.h"

#include <QtCore/QCoreApplication>

namespace quillfern {
namespace {

constexpr char kModule[] = "quillfern_keystore";

using ReadKey = void (*)(const QString*, const QString*, int, KeyStore::Result*);
using WriteKey = void (*)(const QString*, const QString*, const QString*, int, KeyStore::Result*);

KeyStore::Result no_module() {
    return {false, {}, QCoreApplication::translate("KeyStore", "系统凭据存储不可用（缺少模块 %1）").arg(QString::fromLatin1(kModule))};
}

}  // namespace

KeyStore::KeyStore(QString service, QString entry, int read_timeout_ms, int write_timeout_ms)
    : service_(std::move(service)),
      entry_(std::move(entry)),
      read_timeout_ms_(read_timeout_ms),
      write_timeout_ms_(write_timeout_ms) {}

KeyStore::Result KeyStore::read() const {
    const auto read_key = reinterpret_cast<ReadKey>(module_function(kModule, "quillfern_read_key"));
    if (!read_key) return no_module();
    // Starts with ok false, so it counts as a failure until the module fills it.
    Result result;
    read_key(&service_, &entry_, read_timeout_ms_, &result);
    return result;
}

KeyStore::Result KeyStore::write(const QString& key) const {
    const auto write_key = reinterpret_cast<WriteKey>(module_function(kModule, "quillfern_write_key"));
    if (!write_key) return no_module();
    Result result;
    write_key(&service_, &entry_, &key, write_timeout_ms_, &result);
    return result;
}

}  // namespace quillfern
