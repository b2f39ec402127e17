#include "formats/AudioFileSource.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/ByteOrder.h"
#include "base/Exception.h"
#include "formats/OggPages.h"
#include "formats/PcmFileChunks.h"

namespace kestrum {

namespace {

// libsndfile reads the file through these, so that every read of an image goes through
// RegularFile (no FIFO, the system's reason for a failing disk).
template <typename Reader>
Reader& readerOf(void* user) {
  return *static_cast<Reader*>(user);
}

template <typename Reader>
SF_VIRTUAL_IO virtualIoOver() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* user) -> sf_count_t { return static_cast<sf_count_t>(readerOf<Reader>(user).file.size()); };
  io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
    Reader& r = readerOf<Reader>(user);
    const sf_count_t base = whence == SEEK_CUR   ? r.position
                            : whence == SEEK_END ? static_cast<sf_count_t>(r.file.size())
                                                 : 0;
    if (base + offset < 0) return -1;
    r.position = base + offset;
    return r.position;
  };
  io.read = [](void* out, sf_count_t count, void* user) -> sf_count_t {
    Reader& r = readerOf<Reader>(user);
    if (count <= 0) return 0;
    ++r.reads;
    const int64_t got = r.file.readAt(static_cast<uint64_t>(r.position), out, static_cast<size_t>(count), &r.readError);
    if (got <= 0) return 0;
    if (r.unsetDataSize) {
      uint8_t size[4];
      putLe32(size, r.unsetDataSize->size);
      for (int64_t i = 0; i < 4; ++i) {
        const int64_t at = static_cast<int64_t>(r.unsetDataSize->fieldOffset) + i - r.position;
        if (at >= 0 && at < got) static_cast<uint8_t*>(out)[at] = size[i];
      }
    }
    r.position += got;
    return got;
  };
  io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
  io.tell = [](void* user) -> sf_count_t { return readerOf<Reader>(user).position; };
  return io;
}

}  // namespace

AudioFileSource::AudioFileSource(const std::string& name) : name_(name) {
  claimedFrames_ = openDecoder();
  frames_ = lossy_ ? framesDecodedToTheEnd(claimedFrames_) : claimedFrames_;
  const std::string refusal = audiofile::whyNotCdAudio(2, 44100, frames_);
  if (!refusal.empty()) {
    closeDecoder();
    audiofile::raiseRefused(name_, refusal);
  }
  sectors_ = static_cast<uint32_t>((frames_ + kFramesPerSector - 1) / kFramesPerSector);
}

int64_t AudioFileSource::framesDecodedToTheEnd(int64_t claimed) {
  samples_.resize(size_t{kRunLength} * kFramesPerSector * 2);
  const int64_t run = int64_t{kRunLength} * kFramesPerSector;
  const int64_t from = std::max<int64_t>(0, claimed - run);
  int64_t frames = from;
  if (seekDecoder(from)) {
    for (int64_t got; frames <= audiofile::kMaxFrames && (got = decode(samples_.data(), run)) > 0;) {
      frames += got;
    }
  }
  // The first read opens a fresh decoder: one that has decoded to the end may not seek.
  closeDecoder();
  return frames > from ? frames : claimed;
}

int64_t AudioFileSource::decode(int16_t* out, int64_t frames) {
  if (!floatSamples_) return sf_readf_short(decoder_, out, frames);
  // Float samples of a WAV or AIFF file, 1.0 full scale: libsndfile would round their values
  // as they are (or scale them by the file's loudest), so they are scaled here, clipped.
  floats_.resize(static_cast<size_t>(frames) * 2);
  const int64_t got = sf_readf_float(decoder_, floats_.data(), frames);
  for (int64_t i = 0; i < std::max<int64_t>(got, 0) * 2; ++i) {
    const float scaled = std::nearbyint(floats_[static_cast<size_t>(i)] * 32768.0f);
    out[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
  }
  return got;
}

bool AudioFileSource::seekDecoder(int64_t frame) {
  // libsndfile's Vorbis decoder seeks to the wrong samples inside an Ogg file's last page: a
  // frame there is reached from the page's first one.
  const int64_t to = freshSeeksOnly_ && frame > oggLastPageStart_ ? oggLastPageStart_ : frame;
  if (sf_seek(decoder_, to, SEEK_SET) != to) return false;
  if (samples_.empty()) samples_.resize(size_t{kRunLength} * kFramesPerSector * 2);
  const int64_t run = int64_t{kRunLength} * kFramesPerSector;
  for (int64_t at = to; at < frame;) {
    const int64_t got = decode(samples_.data(), std::min(run, frame - at));
    if (got <= 0) return false;
    at += got;
  }
  return true;
}

AudioFileSource::~AudioFileSource() { closeDecoder(); }

int64_t AudioFileSource::openDecoder() {
  if (!reader_.file.open(name_)) {
    throwError(site::imageFileMissing, "Cannot open file: " + name_, reader_.file.error());
  }
  // Opened again (after a release): it must be the file the disc was opened with.
  if (claimedFrames_ != 0) {
    try {
      audiofile::raiseIfChanged(name_, opened_, reader_.file);
    } catch (...) {
      reader_.file.close();
      throw;
    }
  } else {
    opened_ = reader_.file.stamp();
  }
  reader_.position = 0;
  reader_.unsetDataSize = wavDataSizeLeftUnset(reader_.file);
  SF_VIRTUAL_IO io = virtualIoOver<FileReader>();
  SF_INFO info{};
  decoder_ = sf_open_virtual(&io, SFM_READ, &info, &reader_);
  if (!decoder_) {
    std::string reason = sf_strerror(nullptr);
    if (const std::string fault = wavChunkLayoutFault(reader_.file); !fault.empty()) reason += " (" + fault + ")";
    reader_.file.close();
    audiofile::raiseUnreadable(name_, reason + (reader_.readError.empty() ? "" : " (" + reader_.readError + ")"));
  }
  const int container = info.format & SF_FORMAT_TYPEMASK;
  freshSeeksOnly_ = container == SF_FORMAT_OGG;
  lossy_ = container == SF_FORMAT_OGG || container == SF_FORMAT_MPEG;
  if (claimedFrames_ == 0) {
    // Damage the decoders pass over in silence, checked once, at the disc's open: a damaged
    // Ogg page (every later sample would come at the wrong place), a WAV or AIFF file cut
    // short (served as a shorter one).
    std::string damage;
    if (container == SF_FORMAT_OGG) damage = oggPageDamage(reader_.file, &oggLastPageStart_);
    if (container == SF_FORMAT_WAV) damage = pcmFileCutShort(reader_.file, PcmContainer::wav);
    if (container == SF_FORMAT_AIFF) damage = pcmFileCutShort(reader_.file, PcmContainer::aiff);
    if (!damage.empty()) {
      closeDecoder();
      audiofile::raiseDamaged(name_, damage);
    }
  }
  const std::string refusal =
      audiofile::whyNotCdAudio(info.channels, info.samplerate,
                               info.frames == SF_COUNT_MAX ? audiofile::kUnknownLength : info.frames);
  if (!refusal.empty()) {
    closeDecoder();
    audiofile::raiseRefused(name_, refusal);
  }
  position_ = 0;
  // Lossy decoders may overshoot full scale: clipped, not wrapped round.
  sf_command(decoder_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const int samples = info.format & SF_FORMAT_SUBMASK;
  floatSamples_ = samples == SF_FORMAT_FLOAT || samples == SF_FORMAT_DOUBLE;
  if (claimedFrames_ != 0 && info.frames != claimedFrames_) {
    const int64_t opened = claimedFrames_;
    closeDecoder();
    audiofile::raiseLengthChanged(name_, info.frames, opened);
  }
  return info.frames;
}

void AudioFileSource::closeDecoder() {
  if (decoder_) sf_close(decoder_);
  decoder_ = nullptr;
  reader_.file.close();
}

void AudioFileSource::raiseDamaged(uint32_t first, uint32_t last, const std::string& reason) {
  // A file rewritten under the decoder is said so, rather than the damage it shows.
  const std::string changed = audiofile::changeSince(opened_, reader_.file);
  closeDecoder();  // the next read starts from a fresh decoder
  if (!changed.empty()) {
    noteReadFailure();
    audiofile::raiseDamaged(name_, changed);
  }
  audiofile::raiseDamagedSectors(name_, first, last, reason);
}

void AudioFileSource::read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!decoder_) openDecoder();
  if (samples_.empty()) samples_.resize(size_t{kRunLength} * kFramesPerSector * 2);
  reader_.readError.clear();
  int64_t frame = int64_t{first} * kFramesPerSector;
  if (frame != position_) {
    // libsndfile's Ogg Vorbis decoder seeks to the wrong samples once it has decoded any:
    // there a jump starts from a decoder opened afresh.
    if (freshSeeksOnly_ && position_ != 0) {
      closeDecoder();
      openDecoder();
    }
    if (!seekDecoder(frame)) {
      raiseDamaged(first, first + count - 1,
                   std::string("the decoder cannot reach its first sample (") + sf_strerror(decoder_) + ")");
    }
    position_ = frame;
  }
  for (uint32_t done = 0; done < count;) {
    if (control.abandon && control.abandon->load()) throw SectorReadAbandoned{};
    const uint32_t sectors = std::min(count - done, kRunLength);
    const int64_t wanted = std::clamp<int64_t>(frames_ - frame, 0, int64_t{sectors} * kFramesPerSector);
    const int64_t got = wanted > 0 ? decode(samples_.data(), wanted) : 0;
    if (got != wanted) {
      const uint32_t bad = first + done + static_cast<uint32_t>(std::max<int64_t>(got, 0) / kFramesPerSector);
      std::string reason = audiofile::framesMissing(got, wanted);
      if (!reader_.readError.empty()) reason += ": " + reader_.readError;
      raiseDamaged(bad, first + count - 1, reason);
    }
    uint8_t* at = out + size_t{done} * kSectorSize;
    audiofile::storeSamples(samples_.data(), static_cast<size_t>(got) * 2, at);
    const size_t bytes = size_t{sectors} * kSectorSize;
    std::fill(at + got * 4, at + bytes, uint8_t{0});  // the silence after the file's last frame
    frame += got;
    position_ = frame;
    done += sectors;
  }
  // Samples decoded from a file rewritten since the disc was opened may be another's.
  audiofile::raiseIfChanged(name_, opened_, reader_.file);
}

void AudioFileSource::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeDecoder();
  std::vector<int16_t>().swap(samples_);
  std::vector<float>().swap(floats_);
}

uint64_t AudioFileSource::fileReads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reader_.reads;
}

}  // namespace kestrum
