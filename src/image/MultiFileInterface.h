#pragma once
// A disc whose files are read by readers of their own, laid end to end: a cue sheet that names
// one file per track, some of them compressed. Each file keeps its own window and block
// decoding; a file counts for its real number of sectors. The disc's sector cache (cache mode 1)
// is this reader's own: the files' readers run with the window only, so a sector is copied once.
#include <memory>
#include <string>
#include <vector>

#include "image/FileInterface.h"

namespace kestrum {

class MultiFileInterface : public FileInterface {
 public:
  MultiFileInterface() : FileInterface(0) {}

  // Takes the opened readers, in disc order; the first one's name becomes the image's name.
  void openReaders(std::vector<std::unique_ptr<FileInterface>> readers);

  // Each file once, at its position in the restored disc, with its restored size.
  const std::vector<ImageFile::Part>& files() const override { return listed; }
  size_t readerCount() const { return parts.size(); }
  FileInterface& reader(size_t i) { return *parts.at(i); }

 protected:
  void seekUnbuffered(const CDTime& t) override;

 private:
  std::vector<std::unique_ptr<FileInterface>> parts;
  std::vector<uint32_t> firstFrames;  // sectors of the disc before each part
  size_t active = 0;                   // the part read last; the others rest
  std::vector<ImageFile::Part> listed;
};

}  // namespace kestrum
