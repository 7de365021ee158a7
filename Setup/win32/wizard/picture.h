// Pictures of image controls, decoded from a package entry's bytes: the
// entry name's extension picks the decoder (bitmap, icon, metafile through
// the platform, JPEG as well). Bytes that do not decode give an
// empty picture, as a missing entry does.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

class TPicture {
 public:
  ~TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // Null for an unknown extension or bytes the decoder rejects.
  static std::unique_ptr<TPicture> Decode(const std::string& entryName, const std::string& bytes);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Draws the picture into target, scaled to it.
  void Draw(HDC dc, const RECT& target, bool transparent) const;

 private:
  TPicture() = default;
  static std::unique_ptr<TPicture> FromBitmapFile(const std::string& bytes);
  static std::unique_ptr<TPicture> FromIconFile(const std::string& bytes);
  static std::unique_ptr<TPicture> FromMetafile(const std::string& bytes);
  static std::unique_ptr<TPicture> FromJpeg(const std::string& bytes);

  HBITMAP bitmap_ = nullptr;
  HICON icon_ = nullptr;
  HENHMETAFILE metafile_ = nullptr;
  int width_ = 0, height_ = 0;
};

// A bitmap of the JPEG's pixels, or null (exposed for tests).
HBITMAP DecodeJpeg(const std::string& bytes, int& width, int& height);
