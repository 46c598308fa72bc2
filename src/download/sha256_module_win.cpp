// SHA-256 through Windows' own CNG (BCrypt), which uses the processor's SHA instructions where
// there are any, in a module like the other systems' OpenSSL one.
#include "common/module_abi.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstddef>

namespace {

struct Context {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

void release(Context* context) {
    if (context->hash) BCryptDestroyHash(context->hash);
    if (context->algorithm) BCryptCloseAlgorithmProvider(context->algorithm, 0);
    delete context;
}

}  // namespace

QUILLFERN_MODULE_ABI

extern "C" __declspec(dllexport) void* quillfern_sha256_begin() {
    auto* context = new Context;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&context->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(context->algorithm, &context->hash, nullptr, 0, nullptr, 0, 0))) {
        release(context);
        return nullptr;
    }
    return context;
}

extern "C" __declspec(dllexport) void quillfern_sha256_add(void* context, const char* data, size_t size) {
    auto* c = static_cast<Context*>(context);
    // BCryptHashData takes at most 4 GiB at a time.
    while (size > 0) {
        const ULONG part = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        BCryptHashData(c->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data)), part, 0);
        data += part;
        size -= part;
    }
}

// Writes the 32 bytes of the sum and frees the context.
extern "C" __declspec(dllexport) void quillfern_sha256_end(void* context, unsigned char* sum) {
    auto* c = static_cast<Context*>(context);
    BCryptFinishHash(c->hash, sum, 32, 0);
    release(c);
}
