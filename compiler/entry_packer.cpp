#include "entry_packer.h"

#include <cerrno>
#include <cstring>

#include "crc32.h"
#include "file_stream.h"

#ifdef TARN_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace {
#ifdef TARN_HAVE_LIBDEFLATE
// On the peer benchmark's 200 MiB payload (bench/compile_vs_peer.sh) level 6
// of this deflater packs to 146.3 MB where zlib's level 9 gives 148.1 MB, in
// a quarter of the time; higher levels gain little for much more time.
constexpr int DeflateLevel = 6;
#endif
}  // namespace

#ifdef TARN_HAVE_LIBDEFLATE
struct TEntryPacker::TState {
  libdeflate_compressor* Compressor = libdeflate_alloc_compressor(DeflateLevel);
  ~TState() { libdeflate_free_compressor(Compressor); }
};
const char* TEntryPacker::Deflater() { return "libdeflate level 6"; }
#else
struct TEntryPacker::TState {
  z_stream Stream{};
  bool Ready = deflateInit(&Stream, 9) == Z_OK;
  ~TState() {
    if (Ready) deflateEnd(&Stream);
  }
};
const char* TEntryPacker::Deflater() { return "zlib level 9"; }
#endif

uint8_t* TEntryPacker::TRaw::Reserve(size_t size) {
  if (size > Capacity) {
    // Grown by at least half again, so a run of slowly growing files does
    // not allocate for each.
    const size_t grown = Capacity + Capacity / 2;
    Capacity = size > grown ? size : grown;
    Data.reset(new uint8_t[Capacity]);  // not value-initialised: no zero fill
  }
  return Data.get();
}

TEntryPacker::TEntryPacker() : state_(new TState) {
#ifdef TARN_HAVE_LIBDEFLATE
  if (!state_->Compressor) throw std::bad_alloc();
#else
  if (!state_->Ready) throw std::bad_alloc();
#endif
}

TEntryPacker::~TEntryPacker() = default;

void TEntryPacker::Pack(const void* data, size_t size, TPakFile& record, TBytes& packed) {
  if (size > UINT32_MAX) throw EPakError("entry " + record.Name + " is larger than 4 GiB");
  record.OriginalSize = static_cast<uint32_t>(size);
  record.StoredSize = 0;
  packed.clear();
  if (!data || size == 0) return;
  const auto* in = static_cast<const uint8_t*>(data);
  // Only a stream no longer than the data is kept, so the output buffer
  // needs no more room than that: a stream that does not fit means "store".
  uint8_t* out = output_.Reserve(size);
  size_t length = 0;
  if (size < LargeEntrySize) {
#ifdef TARN_HAVE_LIBDEFLATE
    length = libdeflate_zlib_compress(state_->Compressor, in, size, out, size);
#else
    z_stream& z = state_->Stream;
    if (deflateReset(&z) != Z_OK) throw EPakError("zlib: cannot compress entry " + record.Name);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(size);
    const int status = deflate(&z, Z_FINISH);
    if (status == Z_STREAM_END)
      length = z.total_out;
    else if (status != Z_OK && status != Z_BUF_ERROR)
      throw EPakError("zlib: cannot compress entry " + record.Name);
#endif
  }
  if (length == 0) {
    packed.assign(in, in + size);
    record.CRC = CRC32Of(in, size);
  } else {
    packed.assign(out, out + length);
    record.StoredSize = static_cast<uint32_t>(length);
    record.CRC = CRC32Of(out, length);
  }
}

bool TEntryPacker::PackFile(const std::string& path, TPakFile& record, TBytes& packed, bool& large,
                            std::string& error) {
  errno = 0;
  large = false;
  auto file = TFileStream::Open(path, FileMode::ReadShared);
  const int64_t size = file ? file->Size() : -1;
  if (size < 0 || static_cast<uint64_t>(size) > SIZE_MAX) {
    error = "cannot read " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  if (size >= static_cast<int64_t>(LargeEntrySize)) {
    large = true;
    return true;
  }
  uint8_t* in = input_.Reserve(static_cast<size_t>(size));
  if (size > 0 && !file->ReadExact(in, static_cast<size_t>(size))) {
    error = "cannot read " + path + ": " + (errno ? std::strerror(errno) : "the file became shorter");
    return false;
  }
  Pack(in, static_cast<size_t>(size), record, packed);
  return true;
}
