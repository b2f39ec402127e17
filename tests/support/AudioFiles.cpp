/*
 * Synthesises stereo music from a seed, packs samples into CD sector bytes, and moves samples to
 * and from audio files through libsndfile or the sox program. Interleaved 16-bit samples are the
 * common currency: the generator returns them, the packer and the writer take them, and the
 * decoder gives them back. Nothing is kept between calls, so equal arguments to the generator give
 * equal samples. Failures to open, write or convert surface as std::runtime_error.
 */
#include "support/AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace kestrum::test {

std::vector<int16_t> musicLikeSamples(uint32_t frames, uint32_t seed) {
  std::vector<int16_t> samples(size_t{frames} * 2);
  uint32_t noise = seed * 2654435761u + 1;
  const double scale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25, 587.33};
  for (uint32_t n = 0; n < frames; ++n) {
    // The seed shifts the melody along the scale: with seed 3, frame 17640 gives (2 + 3) % 7 = 5,
    // the 523.25 Hz note.
    const uint32_t note = (n / 8820 + seed) % 7;  // a new note every fifth of a second
    const double t = n / 44100.0;
    const double sinceNote = (n % 8820) / 44100.0;
    const double envelope = std::exp(-4.0 * sinceNote);
    const double beat = (n % 22050) < 800 ? std::sin(2 * M_PI * 60 * t) * (1 - (n % 22050) / 800.0) : 0.0;
    noise = noise * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 0.02;
    const double melody = std::sin(2 * M_PI * scale[note] * t) * envelope;
    const double chord = 0.3 * std::sin(2 * M_PI * scale[(note + 2) % 7] / 2 * t) +
                         0.2 * std::sin(2 * M_PI * scale[(note + 4) % 7] / 2 * t);
    // The weights leave headroom: melody peaks at 1, chord at 0.5, beat at 1 and hiss at 0.01, so
    // left stays within 0.91 and right within 0.81. Times 30000 that is at most 27300, which fits
    // int16_t without wrapping.
    const double left = 0.45 * melody + 0.3 * chord + 0.3 * beat + hiss;
    const double right = 0.3 * melody + 0.4 * chord + 0.3 * beat - hiss;
    samples[2 * n] = static_cast<int16_t>(std::lround(left * 30000));
    samples[2 * n + 1] = static_cast<int16_t>(std::lround(right * 30000));
  }
  return samples;
}

std::vector<uint8_t> cdAudioBytes(const std::vector<int16_t>& samples) {
  // Rounds up to whole sectors: 1176 samples fill exactly one, 1178 need two, and no samples give
  // no sectors.
  const size_t sectors = (samples.size() * 2 + 2351) / 2352;
  std::vector<uint8_t> bytes(sectors * 2352, 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Going through uint16_t makes the shift below work on plain bits: -2 becomes 0xFFFE and is
    // stored as FE FF.
    const auto sample = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(sample & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
  }
  return bytes;
}

void writeAudioFile(const std::string& path, const std::vector<int16_t>& samples, int format, int rate,
                    int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
  // In pieces: libsndfile 1.2.0's Vorbis encoder crashes on one write of a minute or more.
  sf_count_t written = 0;
  while (written < frames) {
    const sf_count_t piece = std::min<sf_count_t>(frames - written, 4096);
    const sf_count_t done = sf_writef_short(file, samples.data() + written * channels, piece);
    written += done;
    if (done != piece) break;
  }
  // Fetched before sf_close, which frees the handle the message belongs to.
  const std::string error = sf_strerror(file);
  // sf_close comes first in the condition, so the file is closed even when a short write is about
  // to throw.
  if (sf_close(file) != 0 || written != frames) throw std::runtime_error("cannot write " + path + ": " + error);
}

std::vector<int16_t> decodeAudioFile(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
  // A lossy decoder can overshoot full scale; clipping holds such peaks at the int16_t limits
  // instead of letting them wrap to the other sign.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Until the decoder gives no more: a lossy file's header may claim more frames, or fewer.
  std::vector<int16_t> samples;
  std::vector<int16_t> piece(size_t{4096} * static_cast<size_t>(info.channels));
  for (sf_count_t got; (got = sf_readf_short(file, piece.data(), 4096)) > 0;) {
    samples.insert(samples.end(), piece.begin(), piece.begin() + got * info.channels);
  }
  sf_close(file);
  return samples;
}

void soxConvert(const std::string& from, const std::string& to) {
  const std::string command = "sox '" + from + "' '" + to + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("sox failed: " + command);
}

}  // namespace kestrum::test
