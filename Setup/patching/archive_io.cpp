#include "archive_io.h"

#include <ctime>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "wide_string.h"
#include <wincrypt.h>
#else
#include <nettle/md5.h>
#include <sys/stat.h>
#endif

namespace {
#ifdef _WIN32
WideString WidePath(const std::string& path) {
  if (path.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  WideString w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), w.data(), n);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  return w;
}
#else
std::string NativePath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}
#endif
}  // namespace

#ifdef _WIN32
bool IsFileReadOnly(const std::string& path) {
  DWORD a = GetFileAttributesW(WidePath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}
bool ClearReadOnly(const std::string& path) {
  WideString w = WidePath(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (!(a & FILE_ATTRIBUTE_READONLY)) return true;
  return SetFileAttributesW(w.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}
bool SetReadOnly(const std::string& path) {
  WideString w = WidePath(path);
  DWORD a = GetFileAttributesW(w.c_str());
  return a != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(w.c_str(), a | FILE_ATTRIBUTE_READONLY) != 0;
}
bool MakeAttributesNormal(const std::string& path) {
  return SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}
#else
bool MakeAttributesNormal(const std::string& path) { return ClearReadOnly(path); }
bool IsFileReadOnly(const std::string& path) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0;
}
bool ClearReadOnly(const std::string& path) {
  std::string p = NativePath(path);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  if (st.st_mode & S_IWUSR) return true;
  return chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}
bool SetReadOnly(const std::string& path) {
  std::string p = NativePath(path);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  return chmod(p.c_str(), (st.st_mode & 07777) & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}
#endif

uint32_t DosDate(int year, int month, int day) {
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) & 0xFFFF;
  return date << 16;
}

uint32_t TodayDosDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return DosDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

#ifdef _WIN32
struct TMD5::State {
  HCRYPTPROV prov = 0;
  HCRYPTHASH hash = 0;
  bool ok = false;
};
TMD5::TMD5() : state_(new State) {
  state_->ok = CryptAcquireContextW(&state_->prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
               CryptCreateHash(state_->prov, CALG_MD5, 0, 0, &state_->hash);
}
TMD5::~TMD5() {
  if (state_->hash) CryptDestroyHash(state_->hash);
  if (state_->prov) CryptReleaseContext(state_->prov, 0);
}
bool TMD5::Update(const void* data, size_t size) {
  if (!state_->ok) return false;
  const BYTE* p = static_cast<const BYTE*>(data);
  while (size > 0) {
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
#else
struct TMD5::State {
  md5_ctx ctx;
};
TMD5::TMD5() : state_(new State) { md5_init(&state_->ctx); }
TMD5::~TMD5() = default;
bool TMD5::Update(const void* data, size_t size) {
  md5_update(&state_->ctx, size, static_cast<const uint8_t*>(data));
  return true;
}
bool TMD5::Final(uint8_t digest[16]) {
  md5_digest(&state_->ctx, 16, digest);
  return true;
}
#endif

#ifdef _WIN32
bool TMD5::Ok() const { return state_->ok; }
#else
bool TMD5::Ok() const { return true; }
#endif
