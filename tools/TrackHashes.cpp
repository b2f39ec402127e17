#include "TrackHashes.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "image/CompressedFileInterface.h"
#include "image/TrackTool.h"

namespace kestrum::cli {

namespace {

std::string hex(const unsigned char* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

class Hasher {
 public:
  Hasher() : md5_(EVP_MD_CTX_new()), sha1_(EVP_MD_CTX_new()) {
    if (!md5_ || !sha1_ || EVP_DigestInit_ex(md5_.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestInit_ex(sha1_.get(), EVP_sha1(), nullptr) != 1) {
      throwError(site::hashDigestStart, "Cannot start the MD5 and SHA-1 digests");
    }
  }
  void add(const uint8_t* bytes, size_t count) {
    crc_ = crc32_z(crc_, bytes, count);
    EVP_DigestUpdate(md5_.get(), bytes, count);
    EVP_DigestUpdate(sha1_.get(), bytes, count);
    size_ += count;
  }
  TrackHashes finish() {
    TrackHashes result;
    result.size = size_;
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08lx", crc_);
    result.crc32 = crc;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(md5_.get(), digest, &length);
    result.md5 = hex(digest, length);
    EVP_DigestFinal_ex(sha1_.get(), digest, &length);
    result.sha1 = hex(digest, length);
    return result;
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> md5_;
  std::unique_ptr<EVP_MD_CTX, Free> sha1_;
  uLong crc_ = crc32_z(0, nullptr, 0);
  uint64_t size_ = 0;
};

}  // namespace

TrackHashes hashTrackFile(const std::string& name) {
  Hasher hasher;
  const std::string extension = compressedExtensionOf(name);
  if (!extension.empty()) {
    std::unique_ptr<CompressedFileInterface> reader = makeCompressedReader(extension);
    reader->openFile(name);
    reader->cacheMode = 0;
    const uint32_t end = reader->length.getAbsoluteFrame();
    for (uint32_t frame = kLeadInFrames; frame < end; ++frame) {
      reader->seek(CDTime::fromFrames(frame));
      hasher.add(reader->getBuffer(), kSectorSize);
    }
    return hasher.finish();
  }
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (!in) throwError(site::hashCannotOpen, "Cannot open file: " + name);
  std::vector<uint8_t> buffer(size_t{1} << 20);
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) hasher.add(buffer.data(), n);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) throwError(site::hashCannotRead, "Cannot read file: " + name);
  return hasher.finish();
}

}  // namespace kestrum::cli
