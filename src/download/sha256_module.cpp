// SHA-256 through OpenSSL, which uses the processor's SHA instructions where there are any, in a
// module of its own: only a program that checks a download loads libcrypto.
#include "common/module_abi.h"

#include <QtCore/QtGlobal>
#include <openssl/evp.h>

QUILLFERN_MODULE_ABI

extern "C" Q_DECL_EXPORT void* quillfern_sha256_begin() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return nullptr;
    }
    return context;
}

extern "C" Q_DECL_EXPORT void quillfern_sha256_add(void* context, const char* data, size_t size) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context), data, size);
}

// Writes the 32 bytes of the sum and frees the context.
extern "C" Q_DECL_EXPORT void quillfern_sha256_end(void* context, unsigned char* sum) {
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context), sum, &length);
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}
