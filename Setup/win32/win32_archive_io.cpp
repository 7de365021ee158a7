// The archive engines' platform services from the system: attributes of
// UTF-16 names and MD5 through CryptoAPI.
#include <windows.h>

#include <wincrypt.h>

#include "archive_io.h"
#include "wide_string.h"

namespace {
WideString WidePath(const std::string& path) {
  if (path.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  WideString w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), w.data(), n);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  return w;
}
}  // namespace

bool IsFileReadOnly(const std::string& path) {
  DWORD a = GetFileAttributesW(WidePath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}
bool ClearReadOnly(const std::string& path) {
  WideString w = WidePath(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  // A path that is already writable counts as success without a write.
  if (!(a & FILE_ATTRIBUTE_READONLY)) return true;
  return SetFileAttributesW(w.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}
bool SetReadOnly(const std::string& path) {
  WideString w = WidePath(path);
  DWORD a = GetFileAttributesW(w.c_str());
  return a != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(w.c_str(), a | FILE_ATTRIBUTE_READONLY) != 0;
}
// Replaces all of the attributes, not only read-only.
bool MakeAttributesNormal(const std::string& path) {
  return SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

// Shared by every TMD5 call: ok stays true only while acquiring the context, creating the hash and
// every later hash call have succeeded, so after one failure each Update and Final returns false.
struct TMD5::State {
  HCRYPTPROV prov = 0;
  HCRYPTHASH hash = 0;
  bool ok = false;
};
TMD5::TMD5() : state_(new State) {
  // CRYPT_VERIFYCONTEXT asks for a context without a key container, which is enough for hashing;
  // && skips creating the hash when the context cannot be had.
  state_->ok = CryptAcquireContextW(&state_->prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
               CryptCreateHash(state_->prov, CALG_MD5, 0, 0, &state_->hash);
}
// A handle left at 0 by a failed constructor is not released.
TMD5::~TMD5() {
  if (state_->hash) CryptDestroyHash(state_->hash);
  if (state_->prov) CryptReleaseContext(state_->prov, 0);
}
bool TMD5::Update(const void* data, size_t size) {
  if (!state_->ok) return false;
  const BYTE* p = static_cast<const BYTE*>(data);
  while (size > 0) {
    // CryptHashData takes a DWORD length, so a size_t buffer is fed in pieces of at most 1 GiB; 3
    // GiB, for example, goes in three calls.
    DWORD n = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!CryptHashData(state_->hash, p, n, 0)) return state_->ok = false;
    p += n;
    size -= n;
  }
  return true;
}
bool TMD5::Final(uint8_t digest[16]) {
  if (!state_->ok) return false;
  DWORD len = 16;
  return state_->ok = CryptGetHashParam(state_->hash, HP_HASHVAL, digest, &len, 0) && len == 16;
}

bool TMD5::Ok() const { return state_->ok; }
