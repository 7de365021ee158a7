// The archive engines' platform services on POSIX hosts: attributes from the
// owner's write permission, MD5 from nettle.
#include <nettle/md5.h>
#include <sys/stat.h>

#include "archive_io.h"

namespace {
// Turns every backslash into a slash for the POSIX calls.
std::string NativePath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}
}  // namespace

bool MakeAttributesNormal(const std::string& path) { return ClearReadOnly(path); }
bool IsFileReadOnly(const std::string& path) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0) return false;
  // Only the owner's write bit decides. A file that stat cannot reach counts as not read-only.
  return (st.st_mode & S_IWUSR) == 0;
}
bool ClearReadOnly(const std::string& path) {
  std::string p = NativePath(path);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  if (st.st_mode & S_IWUSR) return true;
  // The 07777 mask keeps the permission and special bits and drops the file-type bits; only the
  // owner's write bit is added.
  return chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}
bool SetReadOnly(const std::string& path) {
  std::string p = NativePath(path);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  // Clears write permission for owner, group and others, while ClearReadOnly restores only the
  // owner's.
  return chmod(p.c_str(), (st.st_mode & 07777) & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

struct TMD5::State {
  md5_ctx ctx;
};
TMD5::TMD5() : state_(new State) { md5_init(&state_->ctx); }
TMD5::~TMD5() = default;
bool TMD5::Update(const void* data, size_t size) {
  md5_update(&state_->ctx, size, static_cast<const uint8_t*>(data));
  // nettle's MD5 calls return nothing to check, so Update, Final and Ok report success.
  return true;
}
bool TMD5::Final(uint8_t digest[16]) {
  md5_digest(&state_->ctx, 16, digest);
  return true;
}

bool TMD5::Ok() const { return true; }
