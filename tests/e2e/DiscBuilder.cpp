// Builds the end-to-end test disc in every image kind the tests boot, and writes what the
// test program must print for it.
//
//   kestrum_e2e_disc files PROGRAM.BIN DIR   the disc's files: TEST.EXE (the program wrapped
//                                            as a PS-X EXE), SYSTEM.CNF, FILE.DAT
//   kestrum_e2e_disc images ISO DIR          the images made of the 2048-byte ISO file system
//                                            and two audio tracks, and the expected output
//   kestrum_e2e_disc sbi FILE                an .sbi file replacing the Q of the sectors
//                                            from E2E_SBI_PROBE on
//   kestrum_e2e_disc cdda-check EXPECTED RAW  checks that the sound written by SDL's disk
//                                            driver (RAW) holds the start of EXPECTED (the
//                                            audio of track 2 from its INDEX 01 on)
//   kestrum_e2e_disc ecm IMAGE OUT            one ECM stream over the whole image (as the
//                                            standalone ECM tool writes NAME.bin.ecm)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DiscFacts.h"
#include "codec/Ecm.h"
#include "SectorCode.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kRaw = 2352;
constexpr uint32_t kData = 2048;
constexpr uint32_t kLoadAddress = 0x80010000u;
constexpr uint32_t kStackTop = 0x801FFF00u;

// The audio tracks 2 to kLastTrack: pregap (INDEX 00 to INDEX 01) and body, in sectors.
// Everything starts on a whole second, as the drive's GetTD answers whole seconds only. Track 2
// is a minute long, so that later tracks and the lead-out have a minute that is not 0 and
// differs from their second; twelve tracks, so that the track count differs in BCD and plain.
constexpr uint32_t kLastTrack = 12;
constexpr uint32_t pregapOf(uint32_t track) { return track == 2 ? 150 : 75; }
constexpr uint32_t bodyOf(uint32_t track) { return track == 2 ? 4500 : (track == kLastTrack ? 225 : 75); }

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
  writeAll(path, Bytes(text.begin(), text.end()));
}

void makeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail("cannot create " + path);
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint8_t bcd(uint32_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

// "mm:ss:ff" of a number of frames.
std::string msf(uint32_t frames) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / 75 / 60, frames / 75 % 60, frames % 75);
  return text;
}
// The same in BCD, as the test program prints disc times.
std::string msfHex(uint32_t frames) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x", bcd(frames / 75 / 60), bcd(frames / 75 % 60), bcd(frames % 75));
  return text;
}
std::string hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}
std::string hex8(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", v & 0xFF);
  return text;
}

// ---- files ----

Bytes psxExe(const Bytes& program) {
  const size_t textSize = (program.size() + kData - 1) / kData * kData;
  Bytes exe(kData + textSize, 0);
  std::memcpy(exe.data(), "PS-X EXE", 8);
  put32(exe, 0x10, kLoadAddress);  // initial pc: _start is the first byte
  put32(exe, 0x18, kLoadAddress);  // where the text goes
  put32(exe, 0x1C, static_cast<uint32_t>(textSize));
  put32(exe, 0x30, kStackTop);
  const char marker[] = "Sony Computer Entertainment Inc. for North America area";
  std::memcpy(exe.data() + 0x4C, marker, sizeof marker - 1);
  std::memcpy(exe.data() + kData, program.data(), program.size());
  return exe;
}

Bytes payload() {
  Bytes p(E2E_PAYLOAD_SIZE);
  for (uint32_t i = 0; i < p.size(); ++i) p[i] = e2ePayloadByte(i);
  return p;
}

int files(const std::string& programPath, const std::string& dir) {
  makeDir(dir);
  writeAll(dir + "/TEST.EXE", psxExe(readAll(programPath)));
  writeAll(dir + "/FILE.DAT", payload());
  writeText(dir + "/SYSTEM.CNF", "BOOT = cdrom:\\TEST.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n");
  return 0;
}

// ---- images ----

// The data track: every 2048-byte block of the ISO file system as a raw Mode 2 Form 1 sector,
// padded with empty sectors to a whole second. The last sector of each file in the root
// folder and of the volume descriptors gets the end-of-record and end-of-file flags.
Bytes dataTrack(const Bytes& iso) {
  if (iso.size() % kData != 0 || iso.size() < 18 * kData) fail("not an ISO file system");
  const uint32_t blocks = static_cast<uint32_t>(iso.size() / kData);
  std::vector<uint8_t> submode(blocks, 0x08);
  const uint8_t* pvd = iso.data() + 16 * kData;
  if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) fail("no primary volume descriptor");
  for (uint32_t b = 17; b < blocks; ++b) {
    if (iso[b * kData] == 0xFF) { submode[b] = 0x89; break; }
  }
  const uint32_t root = get32(pvd + 156 + 2);
  const uint32_t rootSize = get32(pvd + 156 + 10);
  for (uint32_t at = 0; at < rootSize && iso[root * kData + at] != 0;) {
    const uint8_t* record = iso.data() + root * kData + at;
    const uint32_t extent = get32(record + 2);
    const uint32_t size = get32(record + 10);
    const uint32_t last = extent + (size == 0 ? 0 : (size - 1) / kData);
    if (last < blocks) submode[last] = 0x89;
    at += record[0];
  }
  const uint32_t sectors = (blocks + 74) / 75 * 75;
  Bytes track(static_cast<size_t>(sectors) * kRaw, 0);
  for (uint32_t lba = 0; lba < sectors; ++lba) {
    uint8_t* s = track.data() + static_cast<size_t>(lba) * kRaw;
    s[0] = 0x00;
    std::memset(s + 1, 0xFF, 10);
    s[11] = 0x00;
    const uint32_t t = lba + 150;
    s[12] = bcd(t / 75 / 60);
    s[13] = bcd(t / 75 % 60);
    s[14] = bcd(t % 75);
    s[15] = 2;
    const uint8_t mode = lba < blocks ? submode[lba] : 0x08;
    s[18] = s[22] = mode;  // file 0, channel 0, submode, coding 0; twice
    if (lba < blocks) std::memcpy(s + 24, iso.data() + static_cast<size_t>(lba) * kData, kData);
    kestrum::e2e::finishMode2Form1(s);
  }
  return track;
}

// Audio sectors from image position firstLba on.
Bytes audio(uint32_t firstLba, uint32_t count) {
  Bytes a(static_cast<size_t>(count) * kRaw);
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t* s = a.data() + static_cast<size_t>(k) * kRaw;
    for (uint32_t n = 0; n < kRaw / 4; ++n) {
      const uint16_t left = e2eAudioSample(firstLba + k, n);
      const uint16_t right = static_cast<uint16_t>(~left);
      s[4 * n] = static_cast<uint8_t>(left);
      s[4 * n + 1] = static_cast<uint8_t>(left >> 8);
      s[4 * n + 2] = static_cast<uint8_t>(right);
      s[4 * n + 3] = static_cast<uint8_t>(right >> 8);
    }
  }
  return a;
}

// What the test program prints for a disc whose tracks start at the given image positions
// (the last value being the end of the image).
std::string expected(const Bytes& disc, const std::vector<uint32_t>& starts) {
  const uint32_t tracks = static_cast<uint32_t>(starts.size() - 1);
  std::ostringstream out;
  out << "E2E BEGIN\n";
  out << "E2E TN 01 " << hex8(bcd(tracks)) << "\n";
  for (uint32_t t = 0; t <= tracks; ++t) {
    const uint32_t frames = (t == 0 ? starts.back() : starts[t - 1]) + 150;
    out << "E2E TD " << hex8(bcd(t)) << " " << hex8(bcd(frames / 75 / 60)) << " " << hex8(bcd(frames / 75 % 60))
        << "\n";
  }
  const Bytes p = payload();
  out << "E2E FILE " << E2E_PAYLOAD_NAME << " size " << p.size() << " matching " << p.size() << " sum "
      << hex32(e2eChecksum(p.data(), static_cast<unsigned>(p.size()))) << "\n";
  for (uint32_t t = 1; t <= tracks; ++t) {
    for (const uint32_t lba : {starts[t - 1], starts[t] - 1}) {
      out << "E2E SEC " << hex8(bcd(t)) << (lba == starts[t - 1] ? " first " : " last ") << msfHex(lba + 150)
          << " sum " << hex32(e2eChecksum(disc.data() + static_cast<size_t>(lba) * kRaw + 12, kRaw - 12)) << "\n";
    }
  }
  out << "E2E SUBQ data track 01 index 01 absolute 1 relative 1\n";
  if (tracks < 2) {
    out << "E2E PLAY no audio track\n";
  } else {
    out << "E2E PLAY track 02 index 01 playing 1 inside 1 relative 1\n";
    out << "E2E STOP playing 0\n";
  }
  out << "E2E END failures 0\n";
  return out.str();
}

std::string twoDigits(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", v);
  return text;
}

int images(const std::string& isoPath, const std::string& dir) {
  const Bytes data = dataTrack(readAll(isoPath));
  const uint32_t d = static_cast<uint32_t>(data.size() / kRaw);
  // Image positions: where each track's file part begins (its INDEX 00; track 1 has none) and
  // its INDEX 01; entry t for track t.
  std::vector<uint32_t> index0(kLastTrack + 1, 0), index1(kLastTrack + 1, 0);
  std::vector<Bytes> files(kLastTrack + 1);
  files[1] = data;
  uint32_t at = d;
  for (uint32_t t = 2; t <= kLastTrack; ++t) {
    index0[t] = at;
    index1[t] = at + pregapOf(t);
    files[t] = audio(at, pregapOf(t) + bodyOf(t));
    at += pregapOf(t) + bodyOf(t);
  }
  const uint32_t end = at;
  Bytes disc;
  for (uint32_t t = 1; t <= kLastTrack; ++t) disc.insert(disc.end(), files[t].begin(), files[t].end());

  makeDir(dir);
  for (const char* sub : {"bare", "cue", "multicue", "ccd"}) makeDir(dir + "/" + sub);

  // A bare image: the data track alone, no sheet.
  writeAll(dir + "/bare/disc.bin", data);
  writeText(dir + "/expected-bare.txt", expected(data, {0, d}));

  // One data file for the whole disc, with a cue sheet.
  writeAll(dir + "/cue/disc.bin", disc);
  std::ostringstream cue;
  cue << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  for (uint32_t t = 2; t <= kLastTrack; ++t) {
    cue << "  TRACK " << twoDigits(t) << " AUDIO\n    INDEX 00 " << msf(index0[t]) << "\n    INDEX 01 "
        << msf(index1[t]) << "\n";
  }
  writeText(dir + "/cue/disc.cue", cue.str());

  // One file per track; each audio file begins with its pregap (INDEX 00).
  std::ostringstream multi;
  for (uint32_t t = 1; t <= kLastTrack; ++t) {
    const std::string name = "disc-" + twoDigits(t) + ".bin";
    writeAll(dir + "/multicue/" + name, files[t]);
    multi << "FILE \"" << name << "\" BINARY\n  TRACK " << twoDigits(t) << (t == 1 ? " MODE2/2352\n" : " AUDIO\n");
    if (t > 1) multi << "    INDEX 00 00:00:00\n";
    multi << "    INDEX 01 " << msf(index1[t] - index0[t]) << "\n";
  }
  writeText(dir + "/multicue/disc.cue", multi.str());

  // CloneCD: the same data file as .img and its control file.
  writeAll(dir + "/ccd/disc.img", disc);
  std::ostringstream ccd;
  ccd << "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=" << 3 + kLastTrack
      << "\nSessions=1\nDataTracksScrambled=0\nCDTextLength=0\n"
      << "[Session 1]\nPreGapMode=2\nPreGapSubC=0\n";
  struct Entry {
    unsigned point, control, pmin, psec, pframe;
    int plba;
  };
  const auto entryAt = [](unsigned point, unsigned control, uint32_t lba) {
    const uint32_t f = lba + 150;
    return Entry{point, control, f / 75 / 60, f / 75 % 60, f % 75, static_cast<int>(lba)};
  };
  std::vector<Entry> entries = {{0xA0, 4, 1, 0x20, 0, 1 * 4500 + 0x20 * 75 - 150},
                                {0xA1, 0, kLastTrack, 0, 0, static_cast<int>(kLastTrack * 4500 - 150)},
                                entryAt(0xA2, 0, end)};
  for (unsigned t = 1; t <= kLastTrack; ++t) entries.push_back(entryAt(t, t == 1 ? 4 : 0, index1[t]));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& x = entries[i];
    ccd << "[Entry " << i << "]\nSession=1\nPoint=0x" << hex8(x.point) << "\nADR=0x01\nControl=0x0" << x.control
        << "\nTrackNo=0\nAMin=0\nASec=0\nAFrame=0\nALBA=-150\nZero=0\nPMin=" << x.pmin << "\nPSec=" << x.psec
        << "\nPFrame=" << x.pframe << "\nPLBA=" << x.plba << "\n";
  }
  ccd << "[TRACK 1]\nMODE=2\nINDEX 1=0\n";
  for (uint32_t t = 2; t <= kLastTrack; ++t) {
    ccd << "[TRACK " << t << "]\nMODE=0\nINDEX 0=" << index0[t] << "\nINDEX 1=" << index1[t] << "\n";
  }
  writeText(dir + "/ccd/disc.ccd", ccd.str());

  std::vector<uint32_t> starts(index1.begin() + 1, index1.end());
  starts.push_back(end);
  writeText(dir + "/expected-full.txt", expected(disc, starts));
  // What playing track 2 must send to the sound output, at full volume.
  writeAll(dir + "/expected-cdda.raw", Bytes(files[2].begin() + pregapOf(2) * kRaw, files[2].end()));
  return 0;
}

// An .sbi file that replaces the Q of the sectors from E2E_SBI_PROBE on (type 1 records, so
// that their CRC no longer matches, as on a protected disc) with the Q of 00:03:10.
int sbi(const std::string& path) {
  Bytes file{'S', 'B', 'I', 0};
  for (uint32_t t = E2E_SBI_PROBE; t < E2E_SBI_PROBE + 10; ++t) {
    const Bytes record{bcd(t / 75 / 60), bcd(t / 75 % 60), bcd(t % 75), 1, 0x41, 0x01, 0x01, 0x00, 0x01, 0x10, 0x00,
                       0x00, 0x03, 0x10};
    file.insert(file.end(), record.begin(), record.end());
  }
  writeAll(path, file);
  return 0;
}

// The played sound must contain the track's first sectors, byte for byte, in order: find
// where its first sample appears and count the bytes that follow it unchanged.
int cddaCheck(const std::string& expectedPath, const std::string& rawPath) {
  const Bytes want = readAll(expectedPath);
  const Bytes got = readAll(rawPath);
  // About a second of play: at least 20 sectors (a quarter second) must come through intact.
  constexpr size_t kNeeded = 20 * kRaw;
  size_t best = 0;
  size_t bestAt = 0;
  for (size_t at = 0; at + 8 <= got.size(); at += 4) {
    if (std::memcmp(got.data() + at, want.data(), 8) != 0) continue;
    size_t n = 0;
    while (at + n < got.size() && n < want.size() && got[at + n] == want[n]) ++n;
    if (n > best) {
      best = n;
      bestAt = at;
    }
  }
  std::cout << "CD audio recorded: " << got.size() << " bytes; the track's first " << best
            << " bytes found in order at byte " << bestAt << "\n";
  if (best < kNeeded) {
    std::cout << "FAIL: fewer than " << kNeeded << " bytes of the track were played\n";
    return 1;
  }
  return 0;
}

int ecmFile(const std::string& imagePath, const std::string& outPath) {
  const Bytes image = readAll(imagePath);
  Bytes stream(image.size() + image.size() / 8 + 4096);
  uint32_t size = static_cast<uint32_t>(stream.size());
  if (kestrum::EcmEncode(static_cast<uint32_t>(image.size()), stream.data(), size, image.data()) != 0) {
    throw std::runtime_error("EcmEncode failed on " + imagePath);
  }
  stream.resize(size);
  writeAll(outPath, stream);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 4 && command == "files") return files(argv[2], argv[3]);
    if (argc == 4 && command == "images") return images(argv[2], argv[3]);
    if (argc == 4 && command == "cdda-check") return cddaCheck(argv[2], argv[3]);
    if (argc == 4 && command == "ecm") return ecmFile(argv[2], argv[3]);
    if (argc == 3 && command == "sbi") return sbi(argv[2]);
    std::cerr << "usage: " << argv[0]
              << " files PROGRAM.BIN DIR | images ISO DIR | sbi FILE | cdda-check EXPECTED RAW | ecm IMAGE OUT\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << "\n";
    return 1;
  }
}
