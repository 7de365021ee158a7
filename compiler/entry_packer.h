// Packs package entries the way TPak::Pack defines them (a zlib stream, or
// the bytes as they are when packing does not make them smaller), with a
// faster deflater where one is available.
//
// One packer per worker thread, kept for the whole run: the deflater's state
// and the read and output buffers are made once and grow to the largest entry
// seen, so a small file costs its own bytes and nothing more. Buffers are
// never zero-filled: every byte used is written first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "buffer_type.h"
#include "package_file.h"

class TEntryPacker {
 public:
  TEntryPacker();
  ~TEntryPacker();
  TEntryPacker(const TEntryPacker&) = delete;
  TEntryPacker& operator=(const TEntryPacker&) = delete;

  // Packs size bytes: record gets OriginalSize, StoredSize (0: stored as it
  // is) and CRC, packed the bytes to write. Throws EPakError for entries of
  // 4 GiB or more.
  void Pack(const void* data, size_t size, TPakFile& record, TBytes& packed);
  // Reads a whole file (host path) into the packer's read buffer and packs it;
  // a file of LargeEntrySize bytes or more is left alone and large set (the
  // writer copies those). False with error (naming the file and the system's
  // reason) when it cannot be read.
  bool PackFile(const std::string& path, TPakFile& record, TBytes& packed, bool& large, std::string& error);

  // Which deflater this build uses, for the benchmark's figures.
  static const char* Deflater();

 private:
  // A byte buffer that grows and is never cleared.
  struct TRaw {
    std::unique_ptr<uint8_t[]> Data;
    size_t Capacity = 0;
    uint8_t* Reserve(size_t size);
  };
  struct TState;
  std::unique_ptr<TState> state_;
  TRaw input_, output_;
};
