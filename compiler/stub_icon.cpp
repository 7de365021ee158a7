/*
 * Replaces the "MAINICON" icon group inside a Windows program file with the images of a .ico file.
 * ReadIconFile checks the .ico header and copies each image and its directory fields out of the
 * file. ApplyStubIcon then reads the program's resources through pe_resources. It drops the old
 * group and the images that group named, adds the new images with a group directory built to
 * match, and writes the whole file back in place. Any failure leaves a reason in why and returns
 * false before the file is written.
 */
#include "stub_icon.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "buffer_type.h"
#include "file_stream.h"
#include "pe_resources.h"

namespace {

// One .ico image: the directory fields copied unchanged into the new group entry, and the image
// bytes themselves.
struct TIconImage {
  uint8_t Width, Height, Colours, Reserved;
  uint16_t Planes, BitCount;
  std::string Data;
};

// The .ico layout: u16 0, u16 1, u16 n, then n 16-byte entries (w, h,
// colours, reserved, planes, bit count, u32 size, u32 offset).
bool ReadIconFile(const std::string& path, std::vector<TIconImage>& images, std::string& why) {
  std::string raw;
  if (!ReadWholeFile(path, raw)) {
    why = "cannot read " + path;
    return false;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(raw.data());
  // The image count must not be zero, so an empty directory is refused here along with a wrong
  // header.
  if (raw.size() < 6 || LoadU16(p) != 0 || LoadU16(p + 2) != 1 || LoadU16(p + 4) == 0) {
    why = path + " is not an icon file";
    return false;
  }
  const size_t count = LoadU16(p + 4);
  // The header and all the directory entries must be present; for example, 3 images need 6 + 48 =
  // 54 bytes.
  if (raw.size() < 6 + 16 * count) {
    why = path + " is cut short";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = p + 6 + 16 * i;
    const uint32_t size = LoadU32(e + 8), offset = LoadU32(e + 12);
    // The offset is checked first so that raw.size() - offset cannot wrap; a zero size is refused
    // as well.
    if (size == 0 || offset > raw.size() || size > raw.size() - offset) {
      why = path + ": image " + std::to_string(i + 1) + " lies outside the file";
      return false;
    }
    images.push_back({e[0], e[1], e[2], e[3], LoadU16(e + 4), LoadU16(e + 6), raw.substr(offset, size)});
  }
  return true;
}

}  // namespace

bool ApplyStubIcon(const std::string& exePath, const std::string& iconPath, std::string& why) {
  std::vector<TIconImage> images;
  if (!ReadIconFile(iconPath, images, why)) return false;
  // Directories holding more than 0x7FFF images are refused.
  if (images.size() > 0x7FFF) {
    why = iconPath + " holds too many images";
    return false;
  }
  std::string image;
  if (!ReadWholeFile(exePath, image)) {
    why = "cannot read " + exePath;
    return false;
  }
  std::vector<TResource> resources;
  if (!ReadPeResources(image, resources, why)) {
    why = exePath + ": " + why;
    return false;
  }

  // The old group and, in each of its languages, every image it named.
  const TResourceKey group = TResourceKey::Named(u"MAINICON"), icon = TResourceKey::Number(3),
                     groupType = TResourceKey::Number(14);
  // These collect the languages of every existing MAINICON group and the image ids found in all of
  // them; the two lists are matched against each other independently further down.
  std::vector<uint16_t> languages, ids;
  for (const TResource& r : resources) {
    if (!(r.Type == groupType && r.Name == group)) continue;
    languages.push_back(r.Language);
    // GRPICONDIR: u16 0, u16 1, u16 n, then n 14-byte entries ending in a u16 id.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(r.Data.data());
    if (r.Data.size() >= 6) {
      const size_t n = LoadU16(data + 4);
      // Each entry's id sits in its last two bytes, at offset 12. The loop stops early when the
      // stored count claims more entries than the data holds.
      for (size_t i = 0; i < n && 6 + 14 * (i + 1) <= r.Data.size(); ++i) ids.push_back(LoadU16(data + 6 + 14 * i + 12));
    }
  }
  // An old image is dropped when its numeric id appears in any MAINICON group and its language is
  // one of those groups' languages. Neutral-language icons with ids 1..n are also dropped so the
  // new images cannot collide with them.
  auto replaced = [&](const TResource& r) {
    if (r.Type == groupType && r.Name == group) return true;
    const bool oldImage = r.Type == icon && !r.Name.IsText() &&
                          std::find(ids.begin(), ids.end(), r.Name.Id) != ids.end() &&
                          std::find(languages.begin(), languages.end(), r.Language) != languages.end();
    const bool newImage = r.Type == icon && !r.Name.IsText() && r.Language == 0 && r.Name.Id >= 1 &&
                          r.Name.Id <= images.size();
    return oldImage || newImage;
  };
  resources.erase(std::remove_if(resources.begin(), resources.end(), replaced), resources.end());

  // The new images as icons 1..n and the group naming them, language neutral.
  TBytes directory;
  PutU16(directory, 0);
  PutU16(directory, 1);
  PutU16(directory, static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const TIconImage& image = images[i];
    // Each group entry copies the first 12 bytes of the .ico entry but replaces its u32 offset
    // with the u16 resource id, which makes 14 bytes per entry.
    PutU8(directory, image.Width);
    PutU8(directory, image.Height);
    PutU8(directory, image.Colours);
    PutU8(directory, image.Reserved);
    PutU16(directory, image.Planes);
    PutU16(directory, image.BitCount);
    PutU32(directory, static_cast<uint32_t>(image.Data.size()));
    PutU16(directory, static_cast<uint16_t>(i + 1));
    resources.push_back({icon, TResourceKey::Number(static_cast<uint16_t>(i + 1)), 0, 0, image.Data});
  }
  resources.push_back({groupType, group, 0, 0, std::string(directory.begin(), directory.end())});

  // The resources are rebuilt into the image in memory, and the file is only written once that has
  // succeeded.
  if (!WritePeResources(image, resources, why)) {
    why = exePath + ": " + why;
    return false;
  }
  if (!WriteWholeFile(exePath, image.data(), image.size())) {
    why = "cannot write " + exePath;
    return false;
  }
  return true;
}
