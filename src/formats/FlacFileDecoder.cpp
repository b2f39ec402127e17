/*
 * Serves 16-bit stereo frames at arbitrary positions from a FLAC stream, keeping one decoded block
 * in memory. read copies from that block and calls decodeBlockAt when the wanted frame lies
 * outside it. That call drives libFLAC, which calls back into Callbacks for file bytes and hands
 * decoded samples to keepBlock before it returns. Results and errors therefore travel through
 * members, which decodeBlockAt clears before the call and examines after it.
 */
#include "formats/FlacFileDecoder.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/AudioFileFacts.h"

namespace kestrum {

namespace {

FLAC__StreamDecoder* decoderOf(void* decoder) { return static_cast<FLAC__StreamDecoder*>(decoder); }

std::string errorInWords(FLAC__StreamDecoderErrorStatus status) {
  switch (status) {
    case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
      return "the decoder lost the stream's sync (bytes that are no FLAC frame)";
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
      return "a frame's header is damaged";
    case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
      return "a frame fails its checksum";
    default:
      return "the stream cannot be parsed";
  }
}

}  // namespace

// The user pointer in each callback is the FlacFileDecoder given at initialisation, so the object
// must stay at its address for as long as the libFLAC decoder lives.
struct FlacFileDecoder::Callbacks {
  static FlacFileDecoder& of(void* user) { return *static_cast<FlacFileDecoder*>(user); }

  static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                            void* user) {
    FlacFileDecoder& d = of(user);
    // Refused because a read of 0 bytes would be taken for the end of the stream below.
    if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    ++d.reads_;
    const int64_t got = d.file_.readAt(d.position_, buffer, *bytes, &d.readError_);
    // The system's reason is now in readError_, and decodeBlockAt or the constructor adds it to
    // the message.
    if (got < 0) {
      *bytes = 0;
      return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = static_cast<size_t>(got);
    d.position_ += static_cast<uint64_t>(got);
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* user) {
    // Only the position changes; the file is touched at the next read callback.
    of(user).position_ = offset;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* user) {
    *offset = of(user).position_;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* user) {
    *bytes = of(user).file_.size();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  }
  static FLAC__bool eof(const FLAC__StreamDecoder*, void* user) {
    return of(user).position_ >= of(user).file_.size();
  }
  static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                              const FLAC__int32* const channels[], void* user) {
    try {  // nothing may be thrown through libFLAC's C code
      // libFLAC turns frame numbers into sample numbers before this callback, so the value is a
      // sample position for fixed block sizes too.
      of(user).keepBlock(static_cast<int64_t>(frame->header.number.sample_number), frame->header.blocksize,
                         frame->header.channels, frame->header.bits_per_sample, channels);
    } catch (const std::bad_alloc&) {
      of(user).streamError_ = "out of memory for a decoded frame";
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* user) {
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    FlacFileDecoder& d = of(user);
    const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
    // The constructor demands this flag as well as libFLAC's own success, since the facts are
    // filled in nowhere else.
    d.streamInfoSeen_ = true;
    d.facts_.channels = static_cast<int>(info.channels);
    d.facts_.rate = static_cast<int>(info.sample_rate);
    d.facts_.bitsPerSample = static_cast<int>(info.bits_per_sample);
    // A stream written without knowing its length says 0.
    d.facts_.frames =
        info.total_samples == 0 ? audiofile::kUnknownLength : static_cast<int64_t>(std::min<FLAC__uint64>(
                                                                  info.total_samples, INT64_MAX));
  }
  static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user) {
    FlacFileDecoder& d = of(user);
    // The first report is kept, as one damaged place can lead to several more.
    if (d.streamError_.empty()) d.streamError_ = errorInWords(status);
  }
};

FlacFileDecoder::FlacFileDecoder(RegularFile file, const std::string& name) : file_(std::move(file)) {
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (!decoder) throw std::bad_alloc();
  decoder_ = decoder;
  const FLAC__StreamDecoderInitStatus status = FLAC__stream_decoder_init_stream(
      decoder, Callbacks::read, Callbacks::seek, Callbacks::tell, Callbacks::length, Callbacks::eof,
      Callbacks::write, Callbacks::metadata, Callbacks::error, this);
  if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    const std::string why = FLAC__StreamDecoderInitStatusString[status];
    // The destructor does not run when a constructor throws, so each failure path frees the
    // decoder itself.
    FLAC__stream_decoder_delete(decoder);
    audiofile::raiseUnreadable(name, "libFLAC's decoder cannot start (" + why + ")");
  }
  if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder) || !streamInfoSeen_) {
    // The state is put into words before the decoder is deleted, because it is read from the
    // decoder.
    std::string why = "its FLAC stream info cannot be read (" +
                      std::string(FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder)]) + ")";
    if (!readError_.empty()) why += ": " + readError_;
    FLAC__stream_decoder_delete(decoder);
    audiofile::raiseUnreadable(name, why);
  }
}

FlacFileDecoder::~FlacFileDecoder() { FLAC__stream_decoder_delete(decoderOf(decoder_)); }

void FlacFileDecoder::keepBlock(int64_t first, uint32_t frames, uint32_t channelCount, uint32_t bitsPerSample,
                                const int32_t* const channels[]) {
  // Counted even when the format is refused, so that decodeBlockAt can tell a block that came from
  // none at all.
  ++blocksDecoded_;
  blockFirst_ = first;
  // Tested on each block, because a frame header states its own channels and sample size apart
  // from the stream info.
  blockFormatWrong_ = channelCount != 2 || bitsPerSample != 16;
  if (blockFormatWrong_) {
    blockFrames_ = 0;
    return;
  }
  blockFrames_ = frames;
  // Two channels of two bytes make 4 bytes a frame, the unit behind each factor of 4 in read.
  block_.resize(static_cast<size_t>(blockFrames_) * 4);
  uint8_t* out = block_.data();
  for (int64_t i = 0; i < blockFrames_; ++i) {
    for (int c = 0; c < 2; ++c) {
      // Samples go out low byte first, left before right. Made unsigned so that the shift below
      // brings in zeros: -2 is 0xFFFE and is written as FE FF.
      const auto sample = static_cast<uint16_t>(static_cast<int16_t>(channels[c][i]));
      *out++ = static_cast<uint8_t>(sample & 0xFF);
      *out++ = static_cast<uint8_t>(sample >> 8);
    }
  }
}

bool FlacFileDecoder::decodeBlockAt(int64_t frame, std::string& reason) {
  streamError_.clear();
  readError_.clear();
  const uint64_t before = blocksDecoded_;
  // Worked out before blockFrames_ is cleared. After a block of 4096 frames starting at 4096,
  // frame 8192 simply continues the stream, which spares a seek.
  const bool next = blockFrames_ > 0 && frame == blockFirst_ + blockFrames_;
  // Emptied first, so that the old block cannot pass for the new one if nothing is decoded.
  blockFrames_ = 0;
  // The seek itself delivers a block, cut to begin at the target: with blocks of 4096, seeking to
  // 5000 gives frames 5000 to 8191, 3192 of them.
  const bool went = next ? FLAC__stream_decoder_process_single(decoderOf(decoder_))
                         : FLAC__stream_decoder_seek_absolute(decoderOf(decoder_), static_cast<FLAC__uint64>(frame));
  // libFLAC's success is not enough: at the end of the stream it can succeed without a block, and
  // after a gap the block begins later than asked. The count and the first frame catch these.
  const bool gotIt = went && streamError_.empty() && blocksDecoded_ != before && !blockFormatWrong_ &&
                     blockFirst_ == frame && blockFrames_ > 0;
  if (gotIt) return true;
  if (!streamError_.empty()) {
    reason = streamError_;
  } else if (blockFormatWrong_) {
    reason = "a frame holds other than 2 channels of 16 bits";
  } else if (went && blocksDecoded_ != before) {
    reason = "samples are missing before it (the next frame starts at sample " + std::to_string(blockFirst_) + ")";
  } else if (next) {
    reason = "the stream ends before it";
  } else {
    reason = "the decoder cannot reach its first sample";
  }
  if (!readError_.empty()) reason += ": " + readError_;
  // Drops a block that came but was not the one wanted, so the next request seeks instead of
  // continuing from it.
  blockFrames_ = 0;
  return false;
}

// Returns how many frames were written to out. Fewer than count means that reason is set, and the
// frames before the failure are still valid.
int64_t FlacFileDecoder::read(int64_t frame, int64_t count, uint8_t* out, std::string& reason) {
  int64_t done = 0;
  while (done < count) {
    const int64_t at = frame + done;
    // The block outlives the call, so small reads in sequence decode each block only once.
    if (blockFrames_ == 0 || at < blockFirst_ || at >= blockFirst_ + blockFrames_) {
      std::string why;
      if (!decodeBlockAt(at, why)) {
        reason = audiofile::framesMissing(done, count) + ": " + why;
        return done;
      }
    }
    const int64_t from = at - blockFirst_;
    // Limited to what the block still holds. With a block of 4096 from 8192, a read of 588 at
    // 12000 takes 288 here, and the other 300 come from the block at 12288.
    const int64_t take = std::min(count - done, blockFrames_ - from);
    std::memcpy(out + done * 4, block_.data() + from * 4, static_cast<size_t>(take) * 4);
    done += take;
  }
  return done;
}

}  // namespace kestrum
