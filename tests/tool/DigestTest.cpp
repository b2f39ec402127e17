// The tool's own MD5 and SHA-1 and zlib's CRC32, the hashes `kestrum hash` prints: against
// the published test vectors, and `kestrum hash` of files around every block boundary against
// Python's own (OpenSSL-free) _md5, _sha1 and binascii modules.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tool/Md5.h"
#include "tool/Sha1.h"

namespace kestrum::test {
namespace {

template <typename Digest>
std::string hex(const Digest& digest) {
  std::string text;
  char two[3];
  for (uint8_t b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct Vector {
  std::string input;
  const char* md5;   // RFC 1321, appendix A.5
  const char* sha1;  // FIPS 180 examples and the NIST/RFC 3174 ones
};

TEST(DigestTest, PublishedTestVectors) {
  const Vector vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
       "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(hex(Md5::of(bytes(v.input), v.input.size())), v.md5) << v.input.substr(0, 80);
    EXPECT_EQ(hex(Sha1::of(bytes(v.input), v.input.size())), v.sha1) << v.input.substr(0, 80);
  }
  // The check value of the CRC-32 that zlib and the disc databases use.
  const std::string nine = "123456789";
  EXPECT_EQ(crc32_z(crc32_z(0, nullptr, 0), bytes(nine), nine.size()), 0xcbf43926u);
}

TEST(DigestTest, PiecesGiveTheDigestOfTheWhole) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                           "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  const std::string md5 = hex(Md5::of(bytes(text), text.size()));
  const std::string sha1 = hex(Sha1::of(bytes(text), text.size()));
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    for (size_t second : {cut, (cut + text.size()) / 2}) {
      Md5 m;
      Sha1 s;
      for (auto [from, to] : {std::pair{size_t{0}, cut}, std::pair{cut, second}, std::pair{second, text.size()}}) {
        m.update(bytes(text) + from, to - from);
        s.update(bytes(text) + from, to - from);
      }
      EXPECT_EQ(hex(m.finish()), md5) << "cut at " << cut << " and " << second;
      EXPECT_EQ(hex(s.finish()), sha1) << "cut at " << cut << " and " << second;
    }
  }
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Files of every length around the 64-byte blocks and the 56-byte end of the padding, and a
// few sectors' worth, hashed by the tool and by Python's builtin modules.
TEST(DigestTest, KestrumHashAgreesWithPythonsOwnHashes) {
  TempDir dir;
  std::mt19937 random(35);
  std::string files;
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 130; ++n) sizes.push_back(n);
  sizes.push_back(2352 * 37 + 5);
  sizes.push_back((size_t{1} << 20) + 3);  // past one read of the tool's buffer
  for (size_t size : sizes) {
    const std::string name = dir.path() + "/f" + std::to_string(size) + ".bin";
    std::ofstream out(name, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(random()));
    files += " '" + name + "'";
  }
  const std::string ours = run(std::string(KESTRUM_TOOL) + " hash" + files);
  const std::string script =
      "import _md5, _sha1, binascii, os, sys\n"
      "for name in sys.argv[1:]:\n"
      "    data = open(name, 'rb').read()\n"
      "    print('%s  size %d  crc32 %08x  md5 %s  sha1 %s' % (os.path.basename(name), len(data),\n"
      "          binascii.crc32(data), _md5.md5(data).hexdigest(), _sha1.sha1(data).hexdigest()))\n";
  std::ofstream(dir.path() + "/reference.py") << script;
  const std::string theirs = run("python3 '" + dir.path() + "/reference.py'" + files);
  ASSERT_EQ(std::count(theirs.begin(), theirs.end(), '\n'), static_cast<long>(sizes.size()));
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace kestrum::test
