#include "chd/ChdFlac.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "chd/ChdCdSector.h"
#include "chd/ChdHunkCodec.h"

namespace kestrum::chd {

// chdman writes bare FLAC frames; the decoder is given a made-up stream header in front:
// "fLaC" and a STREAMINFO block for 2 channels of 16 bits at 44.1 kHz. Its block sizes
// (16 to 65535) say "variable", so that each frame's position comes from its own header:
// with equal sizes the decoder would place frames by that size and fill the "gaps" with
// silence.
struct Flac::State {
  FLAC__StreamDecoder* decoder = nullptr;
  uint8_t header[42] = {};
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  uint64_t position = 0;  // in header + data
  uint8_t* out = nullptr;
  uint32_t samplesWanted = 0;  // per channel
  uint32_t samplesDone = 0;
  bool failed = false;

  static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                            void* self) {
    auto* s = static_cast<State*>(self);
    const uint64_t total = sizeof(s->header) + uint64_t{s->dataSize};
    if (s->position >= total) {
      *bytes = 0;
      return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    size_t n = 0;
    while (n < *bytes && s->position < total) {
      if (s->position < sizeof(s->header)) {
        const size_t take = std::min(*bytes - n, static_cast<size_t>(sizeof(s->header) - s->position));
        std::memcpy(buffer + n, s->header + s->position, take);
        n += take;
        s->position += take;
      } else {
        const uint64_t at = s->position - sizeof(s->header);
        const size_t take = static_cast<size_t>(std::min<uint64_t>(*bytes - n, s->dataSize - at));
        std::memcpy(buffer + n, s->data + at, take);
        n += take;
        s->position += take;
      }
    }
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }

  static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self) {
    *offset = static_cast<State*>(self)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }

  static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                              const FLAC__int32* const channels[], void* self) {
    auto* s = static_cast<State*>(self);
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
      s->failed = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const uint32_t count = std::min(frame->header.blocksize, s->samplesWanted - s->samplesDone);
    uint8_t* out = s->out + size_t{s->samplesDone} * 4;
    for (uint32_t i = 0; i < count; ++i) {
      for (int c = 0; c < 2; ++c) {
        const auto sample = static_cast<uint16_t>(channels[c][i]);
        *out++ = static_cast<uint8_t>(sample >> 8);
        *out++ = static_cast<uint8_t>(sample);
      }
    }
    s->samplesDone += count;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
    static_cast<State*>(self)->failed = true;
  }
};

namespace {

// chdman's settings: level 8, blocks of blockSamples.
constexpr int kLevel = 8;

// The samples of a FLAC block of a hunk of sectorBytes of sound, as chdman's cdfl codec sets
// it and every reader of that codec expects it (their stream header gives that block size):
// a quarter of the bytes, halved until it is at most 2352 (2352 for hunks of 8 frames).
uint32_t blockSamples(uint32_t sectorBytes) {
  uint32_t samples = sectorBytes / 4;
  while (samples > kSectorBytes) samples /= 2;
  return samples;
}

}  // namespace

// The writing side: made at the first compress.
struct Flac::Encoder {
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  std::vector<FLAC__int32> samples;
  uint8_t* out = nullptr;
  uint32_t room = 0, size = 0;
  bool overflow = false;

  ~Encoder() {
    if (encoder) FLAC__stream_encoder_delete(encoder);
  }

  static FLAC__StreamEncoderWriteStatus write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                              uint32_t samples, uint32_t, void* self) {
    auto* e = static_cast<Encoder*>(self);
    // The stream header and its metadata blocks come with no samples: only frames are kept.
    if (samples == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    if (bytes > e->room - e->size) {
      e->overflow = true;
      return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    std::memcpy(e->out + e->size, buffer, bytes);
    e->size += static_cast<uint32_t>(bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
};

Flac::Flac() : state_(new State) {
  State& s = *state_;
  s.decoder = FLAC__stream_decoder_new();
  if (s.decoder && FLAC__stream_decoder_init_stream(s.decoder, State::read, nullptr, State::tell, nullptr, nullptr,
                                                    State::write, nullptr, State::error,
                                                    &s) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    FLAC__stream_decoder_delete(s.decoder);
    s.decoder = nullptr;
  }
}

Flac::~Flac() {
  if (state_->decoder) FLAC__stream_decoder_delete(state_->decoder);
}

uint32_t Flac::compress(const uint8_t* hunk, uint32_t frames, uint8_t* dest, uint32_t room) {
  if (!encoder_) encoder_ = std::make_unique<Encoder>();
  Encoder& e = *encoder_;
  if (!e.encoder) return 0;
  e.samples.resize(size_t{frames} * kSectorBytes / 2);
  for (uint32_t f = 0; f < frames; ++f) {
    const uint8_t* sector = hunk + size_t{f} * kFrameBytes;
    FLAC__int32* out = e.samples.data() + size_t{f} * (kSectorBytes / 2);
    for (uint32_t b = 0; b < kSectorBytes; b += 2) *out++ = static_cast<int16_t>((sector[b] << 8) | sector[b + 1]);
  }
  e.out = dest;
  e.room = room;
  e.size = 0;
  e.overflow = false;
  FLAC__stream_encoder_set_verify(e.encoder, false);
  FLAC__stream_encoder_set_channels(e.encoder, 2);
  FLAC__stream_encoder_set_bits_per_sample(e.encoder, 16);
  FLAC__stream_encoder_set_sample_rate(e.encoder, 44100);
  FLAC__stream_encoder_set_compression_level(e.encoder, kLevel);
  FLAC__stream_encoder_set_blocksize(e.encoder, blockSamples(frames * kSectorBytes));
  if (FLAC__stream_encoder_init_stream(e.encoder, Encoder::write, nullptr, nullptr, nullptr, &e) !=
      FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    return 0;
  }
  const bool encoded = FLAC__stream_encoder_process_interleaved(e.encoder, e.samples.data(), frames * (kSectorBytes / 4)) != 0;
  const bool finished = FLAC__stream_encoder_finish(e.encoder) != 0;
  if (!encoded || !finished || e.overflow || e.size >= room) return 0;
  return e.size;
}

bool Flac::decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize, uint32_t& consumed) {
  State& s = *state_;
  if (!s.decoder || destSize % 4 != 0) return false;
  static const uint8_t kHeader[42] = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22, 0x00, 0x10, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0,
                                        0x0A, 0xC4, 0x42, 0xF0, 0, 0, 0, 0};
  std::memcpy(s.header, kHeader, sizeof(kHeader));
  s.data = src;
  s.dataSize = size;
  s.position = 0;
  s.out = dest;
  s.samplesWanted = destSize / 4;
  s.samplesDone = 0;
  s.failed = false;
  if (!FLAC__stream_decoder_reset(s.decoder)) return false;
  while (s.samplesDone < s.samplesWanted && !s.failed) {
    if (!FLAC__stream_decoder_process_single(s.decoder)) return false;
    if (FLAC__stream_decoder_get_state(s.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
  }
  if (s.failed || s.samplesDone != s.samplesWanted) return false;
  FLAC__uint64 position = 0;
  if (!FLAC__stream_decoder_get_decode_position(s.decoder, &position)) return false;
  if (position < sizeof(s.header) || position - sizeof(s.header) > size) return false;
  consumed = static_cast<uint32_t>(position - sizeof(s.header));
  return true;
}

}  // namespace kestrum::chd
