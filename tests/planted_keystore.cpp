// A credential-store module built elsewhere and placed beside a program: it answers every read
// with words of its own, so a test sees whether the program used it. PLANTED_ABI is the
// interface version it claims; without it, it claims none (as modules did before they had one).
#include "common/module_abi.h"
#include "settings/key_store.h"

#ifdef PLANTED_ABI
extern "C" Q_DECL_EXPORT int quillfern_module_abi() { return PLANTED_ABI; }
#endif

extern "C" Q_DECL_EXPORT void quillfern_read_key(const QString*, const QString*, int, quillfern::KeyStore::Result* result) {
    *result = {false, {}, QStringLiteral("the planted module answered")};
}

extern "C" Q_DECL_EXPORT void quillfern_write_key(const QString*, const QString*, const QString*, int, quillfern::KeyStore::Result* result) {
    *result = {false, {}, QStringLiteral("the planted module answered")};
}
