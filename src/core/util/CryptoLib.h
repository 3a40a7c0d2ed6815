/*
 * Declares a table of libcrypto function pointers, with its members and their lookups both
 * generated from one macro list. cryptoLib() opens the library, looks up each listed name and
 * returns a reference that stays valid for the life of the process. A caller writes
 * cryptoLib().EVP_sha256() in place of EVP_sha256(), and has to be ready for the exception the
 * first such call may throw. The OpenSSL headers supply types and constants here, while the code
 * itself comes from the library found at run time.
 */
#pragma once

// libcrypto, opened on first use (see SharedLibrary.h): mapping and relocating it cost every
// start about 2.5 ms before main, and an office's start rarely needs it before its window is
// up. Its functions are called through this table, each member named as its function.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/sha.h>

namespace didid {

// The single list of functions, applied to whatever macro is passed as X: below it declares the
// members, and in cryptoLib(const char*) it resolves them, so a function added here needs no other
// change. Each name must be a function declared by the headers above and exported by the library.
// One name that cannot be found makes the whole fill throw, and then none of the others can be
// used either. Each _new or _fetch has its _free in the list, because what libcrypto allocates
// must be given back to libcrypto.
#define DIDID_CRYPTO_FUNCTIONS(X)                                                                                      \
    X(OPENSSL_cleanse)                                                                                                 \
    X(EVP_CIPHER_CTX_new)                                                                                              \
    X(EVP_CIPHER_CTX_free)                                                                                             \
    X(EVP_CIPHER_CTX_ctrl)                                                                                             \
    X(EVP_EncryptInit_ex)                                                                                              \
    X(EVP_EncryptUpdate)                                                                                               \
    X(EVP_EncryptFinal_ex)                                                                                             \
    X(EVP_DecryptInit_ex)                                                                                              \
    X(EVP_DecryptUpdate)                                                                                               \
    X(EVP_DecryptFinal_ex)                                                                                             \
    X(EVP_aes_256_gcm)                                                                                                 \
    X(EVP_chacha20_poly1305)                                                                                           \
    X(EVP_sha1)                                                                                                        \
    X(EVP_sha256)                                                                                                      \
    X(EVP_sha512)                                                                                                      \
    X(EVP_Digest)                                                                                                      \
    X(EVP_MD_CTX_new)                                                                                                  \
    X(EVP_MD_CTX_free)                                                                                                 \
    X(EVP_DigestInit_ex)                                                                                               \
    X(EVP_DigestUpdate)                                                                                                \
    X(EVP_DigestFinal_ex)                                                                                              \
    X(EVP_PKEY_new_raw_private_key)                                                                                    \
    X(EVP_PKEY_new_raw_public_key)                                                                                     \
    X(EVP_PKEY_get_raw_private_key)                                                                                    \
    X(EVP_PKEY_get_raw_public_key)                                                                                     \
    X(EVP_PKEY_free)                                                                                                   \
    X(EVP_PKEY_CTX_new)                                                                                                \
    X(EVP_PKEY_CTX_new_id)                                                                                             \
    X(EVP_PKEY_CTX_free)                                                                                               \
    X(EVP_PKEY_keygen_init)                                                                                            \
    X(EVP_PKEY_keygen)                                                                                                 \
    X(EVP_PKEY_derive_init)                                                                                            \
    X(EVP_PKEY_derive_set_peer)                                                                                        \
    X(EVP_PKEY_derive)                                                                                                 \
    X(EVP_KDF_fetch)                                                                                                   \
    X(EVP_KDF_free)                                                                                                    \
    X(EVP_KDF_CTX_new)                                                                                                 \
    X(EVP_KDF_CTX_free)                                                                                                \
    X(EVP_KDF_derive)                                                                                                  \
    X(OSSL_PARAM_construct_octet_string)                                                                               \
    X(OSSL_PARAM_construct_utf8_string)                                                                                \
    X(OSSL_PARAM_construct_end)                                                                                        \
    X(HMAC)                                                                                                            \
    X(SHA256)

// Holds one pointer per listed function. The members start as null, but SharedLibrary::tableOf
// keeps a table only after its fill has returned without throwing, so a table obtained from
// cryptoLib() has them all set and callers need no null checks. A CryptoLib constructed directly
// has only null pointers and must not be called through.
struct CryptoLib {
// For SHA256 this gives "decltype(&::SHA256) SHA256 = nullptr;". The type comes from the OpenSSL
// declaration, so calls through the table are checked like direct ones. The operand of decltype is
// not evaluated, so naming the function here does not make the executable depend on the library.
// The leading :: selects the global function, not the member of the same name.
#define DIDID_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    DIDID_CRYPTO_FUNCTIONS(DIDID_CRYPTO_MEMBER)
#undef DIDID_CRYPTO_MEMBER
};

// The 3 is the library's major ABI version and has to agree with the OpenSSL headers used to
// build. The member types are fixed from those headers at compile time, and dlsym checks only
// names, so a library with different signatures would load and then be called wrongly. The name
// has no slash, which makes dlopen search the system's library paths.
inline constexpr const char* cryptoLibraryName = "libcrypto.so.3";

// The table, opened once (a failed open is tried again by the next call); throws
// SharedLibraryError "Couldn't load libcrypto.so.3: …" when the library cannot be opened.
const CryptoLib& cryptoLib();
// The same for another library name: a test's missing one.
const CryptoLib& cryptoLib(const char* library);

} // namespace didid
