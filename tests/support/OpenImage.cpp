/*
 * Opens a disc with read-ahead off, takes its track list and extension, then hands ownership to a
 * DiscReader, whose single sector buffer each seek overwrites.
 */
#include "support/OpenImage.h"

namespace kestrum::test {

// length is declared before disc_, so it is initialised first, while disc still owns the object;
// in the other order disc->length() would follow the move and dereference null.
DiscReader::DiscReader(std::unique_ptr<Disc> disc) : length(disc->length()), disc_(std::move(disc)), sector_(kSectorSize) {
  const Drive& drive = disc_->drive();
  for (size_t i = 0; i < drive.sources().size(); ++i) {
    const SectorSource& source = *drive.sources()[i];
    parts_.push_back(Part{source.fileName(), uint64_t{drive.firstSectorOf(i)} * kSectorSize, source.restoredBytes()});
  }
}

void DiscReader::seek(const CDTime& t) { disc_->read(t, sector_.data()); }

OpenedImage openImage(const std::string& name, uint32_t cacheSectors) {
  DriveSettings settings;
  settings.readAhead = false;
  settings.cacheSectors = cacheSectors;
  OpenedImage opened;
  std::unique_ptr<Disc> disc = Disc::open(name, settings);
  opened.tracks = disc->tracks();
  // The min keeps substr from throwing when the base name is longer than the name.
  opened.extension = name.substr(std::min(name.size(), disc->baseName().size()));
  opened.reader = std::make_unique<DiscReader>(std::move(disc));
  return opened;
}

std::string describe(const std::vector<Track>& tracks) {
  std::string text;
  for (const auto& t : tracks) {
    text += std::to_string(t.number) + " " + t.start.msfText() + " " + t.end.msfText() + " " + t.length.msfText() + "\n";
  }
  return text;
}

}  // namespace kestrum::test
