#pragma once
// Audio files made at test time with libsndfile, and the music-like CD audio they hold.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::test {

// frames stereo frames of something like music: a few tones that change every fifth of a
// second, a beat, a little noise, the two channels different; one seed, one piece.
std::vector<int16_t> musicLikeSamples(uint32_t frames, uint32_t seed);
// The samples as a CD stores them (little-endian, left first), padded with silence to whole
// 2352-byte sectors.
std::vector<uint8_t> cdAudioBytes(const std::vector<int16_t>& samples);

// Writes interleaved samples as an audio file of a libsndfile format (SF_FORMAT_FLAC |
// SF_FORMAT_PCM_16, ...); raises std::runtime_error when it cannot.
void writeAudioFile(const std::string& path, const std::vector<int16_t>& samples, int format, int rate = 44100,
                    int channels = 2);
// The whole file decoded from its first frame on in one pass, interleaved: every frame its
// decoder gives.
std::vector<int16_t> decodeAudioFile(const std::string& path);
// The file converted by sox, as a user makes one (an MP3 by LAME, an Ogg by libvorbis; the
// kind by the name's extension); raises std::runtime_error when sox fails.
void soxConvert(const std::string& from, const std::string& to);

}  // namespace kestrum::test
