// The credential store on Windows: the user's Credential Manager, as a generic credential
// "Quillfern/api_key" kept on this machine. Loaded as a module like the other systems' store, so
// callers cannot tell them apart.
#include "common/module_abi.h"
#include "settings/key_store.h"

#include <QtCore/QCoreApplication>

#include <windows.h>
#include <wincred.h>

namespace quillfern {
namespace {

using Result = KeyStore::Result;

std::wstring target_name(const QString& service, const QString& entry) { return (service + u'/' + entry).toStdWString(); }

// The system's words for an error, never the key.
QString system_error(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = size ? QString::fromWCharArray(text, static_cast<qsizetype>(size)).trimmed() : QString();
    if (text) LocalFree(text);
    return QCoreApplication::translate("KeyStore", "Windows 凭据管理器出错（%1）：%2").arg(QString::number(code), message);
}

Result read_key(const QString& service, const QString& entry) {
    PCREDENTIALW credential = nullptr;
    const std::wstring target = target_name(service, entry);
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND) return {true, {}, {}};
        return {false, {}, system_error(error)};
    }
    const QString key = QString::fromUtf8(reinterpret_cast<const char*>(credential->CredentialBlob),
                                          static_cast<qsizetype>(credential->CredentialBlobSize));
    CredFree(credential);
    return {true, key, {}};
}

Result write_key(const QString& service, const QString& entry, const QString& key) {
    const std::wstring target = target_name(service, entry);
    if (key.isEmpty()) {
        if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND) return {true, {}, {}};
        return {false, {}, system_error(GetLastError())};
    }
    QByteArray secret = key.toUtf8();
    if (secret.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
        return {false, {}, QCoreApplication::translate("KeyStore", "API 密钥过长，Windows 凭据管理器最多保存 %1 字节").arg(CRED_MAX_CREDENTIAL_BLOB_SIZE)};
    }
    std::wstring user = entry.toStdWString();
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(target.c_str());
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
    // This user on this machine: an API key does not roam to other computers with the profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool written = CredWriteW(&credential, 0);
    const DWORD error = written ? 0 : GetLastError();
    SecureZeroMemory(secret.data(), static_cast<size_t>(secret.size()));
    return written ? Result{true, {}, {}} : Result{false, {}, system_error(error)};
}

}  // namespace
}  // namespace quillfern

QUILLFERN_MODULE_ABI

// The Credential Manager answers at once: the time-outs other systems' stores need do not apply.
extern "C" Q_DECL_EXPORT void quillfern_read_key(const QString* service, const QString* entry, int, quillfern::KeyStore::Result* result) {
    *result = quillfern::read_key(*service, *entry);
}

extern "C" Q_DECL_EXPORT void quillfern_write_key(const QString* service, const QString* entry, const QString* key, int,
                                                  quillfern::KeyStore::Result* result) {
    *result = quillfern::write_key(*service, *entry, *key);
}
