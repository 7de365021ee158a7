// Saves a rectangle of a device context as a 24-bit BMP file: the
// screenshots of the wizard window tests and of the wizard driver.
#pragma once

#include <windows.h>

#include <cstdio>

// Copies the width x height area at (x, y) of source into a 24-bit DIB section through a memory
// DC, then writes a BMP file header, the info header and the pixel rows to path. Each row is
// padded to four bytes, so width 10 gives 30 bytes and a stride of 32. A positive height stores
// the rows bottom-up. GdiFlush makes BitBlt's drawing reach bits before they are written. Returns
// true only if the copy, every write and the close all succeeded.
inline bool SaveBitmapFile(HDC source, int x, int y, int width, int height, const wchar_t* path) {
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY) != 0;
  GdiFlush();
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file = {0x4D42, static_cast<DWORD>(sizeof file + sizeof info.bmiHeader + size), 0, 0,
                           static_cast<DWORD>(sizeof file + sizeof info.bmiHeader)};
  bool saved = false;
  if (FILE* out = _wfopen(path, L"wb")) {
    saved = std::fwrite(&file, sizeof file, 1, out) == 1 &&
            std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 && std::fwrite(bits, 1, size, out) == size;
    saved = std::fclose(out) == 0 && saved;
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return copied && saved;
}
