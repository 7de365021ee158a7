// The resources of a Windows program (PE image), read and written without
// the platform: the ".rsrc" section is rebuilt from a list of resources and
// the headers are fixed to match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A resource type or name: a number, or a text when Text is not empty.
struct TResourceKey {
  uint16_t Id = 0;
  std::u16string Text;

  static TResourceKey Number(uint16_t id) { return {id, {}}; }
  static TResourceKey Named(const std::u16string& text) { return {0, text}; }
  bool IsText() const { return !Text.empty(); }
  bool operator==(const TResourceKey& o) const { return Id == o.Id && Text == o.Text; }
  // The order of a resource directory: texts first (by code unit), then numbers.
  bool operator<(const TResourceKey& o) const;
};

struct TResource {
  TResourceKey Type;
  TResourceKey Name;
  uint16_t Language = 0;
  uint32_t CodePage = 0;
  std::string Data;
};

// Reads every resource of the image. False with why when the image is not a
// PE image or its resource tree leaves the file or is not three levels deep.
// An image without resources gives an empty list.
bool ReadPeResources(const std::string& image, std::vector<TResource>& resources, std::string& why);

// Replaces the image's resources by the list: the resource section is
// rebuilt in place, the sections after it (only ".reloc" may follow) move
// with it, and the section table, the data directories, the image size and
// the checksum field are fixed. Anything appended after the sections stays
// appended. Refuses a signed image and one without a resource section.
bool WritePeResources(std::string& image, const std::vector<TResource>& resources, std::string& why);

// The checksum the optional header carries, over the image as it is.
uint32_t PeChecksum(const std::string& image);
