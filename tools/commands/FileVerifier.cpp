/*
 * Checks one file of a disc and gathers what is wrong with it in a FileResult. verify chooses the
 * path by the type of the source: a CHD goes to the hunk check, which hands its sectors back
 * through a callback, and other sources are read run by run. Both paths pass sectors to noteSector
 * and add discOffset, so that numbers count from the start of the disc. The verifyAlone pair opens
 * the file first, with verifyOpened turning a failed open into a result. The interrupted flag ends
 * either path early and marks the result as interrupted.
 */
#include "commands/FileVerifier.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "TerminalDialogs.h"
#include "commands/ChecksumNote.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/DiscFiles.h"
#include "formats/EcmImageSource.h"
#include "formats/PbpDiscSource.h"
#include "formats/openDiscFile.h"
#include "formats/openImage.h"
#include "platform/ErrorDisplay.h"
#include "tool/ChdIntegrity.h"
#include "tool/ParallelReadSource.h"
#include "tool/SectorChecks.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {

namespace {

// Limits the list and not the count: with 8 bad sectors, badSectors is 8 and firstBadSectors holds
// the first 5.
constexpr size_t kBadSectorsShown = 5;

// The lines of an error after its first, which names the file again: what is wrong.
std::string faultOf(const Exception& e) {
  std::string fault;
  // Starts at 1 to skip the message that names the file: "a.bin", "bad block", "short read"
  // becomes "bad block: short read".
  for (size_t i = 1; i < e.messages.size(); ++i) fault += (fault.empty() ? "" : ": ") + e.messages[i];
  // An error of one message leaves nothing to join, so its summary stands in.
  return fault.empty() ? e.summary() : fault;
}

}  // namespace

void FileVerifier::noteSector(FileResult& result, uint32_t sector, const uint8_t* data) {
  const SectorCheck check = checkDataSector(data);
  // Only these two outcomes count as a bad sector; every other one is passed over.
  if (check != SectorCheck::edcMismatch && check != SectorCheck::eccMismatch) return;
  ++result.badSectors;
  if (result.firstBadSectors.size() < kBadSectorsShown) result.firstBadSectors.push_back(sector);
}

void FileVerifier::verifyChd(const std::string& name, uint32_t discOffset, FileResult& result) {
  result.kind = "CHD";
  auto meter = dialogs().progress("Verifying...", "");
  const ChdIntegrityReport report = checkChdIntegrity(
      name, {},
      [&](uint64_t done, uint64_t total) {
        // A total of 0 would make the division meaningless, so it shows as no progress.
        meter->setProgress(total ? static_cast<float>(done) / static_cast<float>(total) : 0.0f);
        // Returning false asks the check to stop, which comes back as report.stopped.
        return !interrupted;
      },
      [&](uint32_t sector, const uint8_t* data) { noteSector(result, discOffset + sector, data); }, decoders_);
  meter.reset();
  // A stopped check leaves sectors, units and damage unset; bad sectors the callback has already
  // noted stay in the result.
  if (report.stopped) {
    result.interrupted = true;
    return;
  }
  result.sectors = report.sectors;
  result.units = report.hunks;
  result.unitName = "hunks";
  for (const auto& hunk : report.damaged) {
    Damage d;
    d.holdsSectors = hunk.holdsSectors;
    d.first = discOffset + hunk.firstSector;
    d.last = discOffset + hunk.lastSector;
    // Damage in the file itself needs no place; only a hunk held by another file names that file
    // as the parent.
    d.where = hunk.file == name ? "" : "of the parent CHD file " + hunk.file;
    d.fault = hunk.fault;
    result.damage.push_back(std::move(d));
  }
  result.sha1 = report.checks;
  // Adds to the note verify has already set, with a space between sentences, so the file and its
  // parent can each have one.
  for (const std::string& file : report.withoutSha1) {
    result.note += std::string(result.note.empty() ? "" : " ") + (file == name ? "it" : "its parent " + file) +
                   " stores no SHA-1 (chdman leaves them out of an uncompressed CHD), so damage inside its hunks "
                   "cannot be seen; 'kestrum compress --format chd' makes one that carries a check.";
  }
}

void FileVerifier::readEverySector(SectorSource& source, uint32_t discOffset, FileResult& result) {
  auto* compressed = dynamic_cast<CompressedTrackSource*>(&source);
  auto* pbpDisc = dynamic_cast<PbpDiscSource*>(&source);
  const bool audio = std::string(source.formatName()) == discfiles::kAudioFileFormat;
  const uint32_t sectors = source.sectorCount();
  result.sectors = sectors;
  auto meter = dialogs().progress("Verifying...", "");
  // A compressed track (or a PBP's disc) block by block, so that each damaged block is told on its own.
  const uint32_t step = compressed || pbpDisc ? source.runLength() : std::max(source.runLength(), 32u);
  // The unit follows the step: an uncompressed source with a run length of 1 is read 32 sectors at
  // a time and says "runs of 32 sectors".
  result.unitName = compressed || pbpDisc ? "blocks" : "runs of " + std::to_string(step) + " sectors";
  std::vector<uint8_t> run(size_t{step} * kSectorSize);
  // A compressed track decoded ahead on worker threads (which share its source); a damaged
  // block fails the one read of it.
  ParallelReadSource reader(source, source.fileName(), compressed ? decoders_ : 0);
  for (uint32_t first = 0; first < sectors; first += step) {
    // Looked at between runs, so a read under way finishes first and the findings up to here are
    // kept.
    if (interrupted) {
      result.interrupted = true;
      return;
    }
    meter->setProgress(static_cast<float>(first) / static_cast<float>(sectors));
    // The last run may be short: 100 sectors in steps of 32 are read as 32, 32, 32 and 4.
    const uint32_t count = std::min(step, sectors - first);
    // Counted before the read, so a damaged unit is included in the total.
    ++result.units;
    try {
      reader.read(first, count, run.data());
    } catch (const Exception& e) {
      showError(e);
      Damage d;
      d.first = discOffset + first;
      // The last sector is inclusive: offset 1000, first 64 and count 32 give 1064 to 1095.
      d.last = discOffset + first + count - 1;
      if (compressed) {
        // first moves in whole steps, so the division is exact: with 16 sectors a block, sector 48
        // begins block 3.
        const uint32_t block = first / step;
        d.unit = "block " + std::to_string(block);
        // The end of a block is the start of the next, so for the last block this asks for the
        // offset one past it.
        d.where = "bytes " + std::to_string(compressed->blockOffset(block)) +
                  " to " + std::to_string(compressed->blockOffset(block + 1)) + " of the data file";
      } else if (pbpDisc) {
        const uint32_t block = first / step;
        const pbp::Block& stored = pbpDisc->layout().blocks[block];
        // Blocks are numbered from 0 but discs from 1 in the text.
        d.unit = "block " + std::to_string(block) + " of disc " + std::to_string(pbpDisc->disc() + 1);
        d.where = "bytes " + std::to_string(stored.offset) + " to " + std::to_string(stored.offset + stored.size) +
                  " of the file";
      }
      d.fault = faultOf(e);
      result.damage.push_back(std::move(d));
      // The buffer does not hold a good run after a failed read, so its sectors are not checked
      // and the loop goes on to the next run.
      continue;
    }
    // Decoded audio has no EDC or ECC to compare.
    if (audio) continue;
    for (uint32_t s = 0; s < count; ++s) noteSector(result, discOffset + first + s, run.data() + size_t{s} * kSectorSize);
  }
  meter->setProgress(1);
}

FileResult FileVerifier::verify(SectorSource& source, uint32_t discOffset) {
  const std::string& name = source.fileName();
  FileResult result;
  result.name = name;
  result.kind = source.formatName();
  result.note = noChecksumNote(name);
  try {
    // The CHD check is given the file's name and not this source, and its return skips the sector
    // loop below.
    if (dynamic_cast<ChdSource*>(&source)) {
      terminal_.setLabel("verify " + name, 0);
      verifyChd(name, discOffset, result);
      return result;
    }
    // Widened to 64 bits before multiplying, since the byte count of a large image may not fit in
    // 32.
    terminal_.setLabel("verify " + name, uint64_t{source.sectorCount()} * kSectorSize);
    readEverySector(source, discOffset, result);
    // The end checksum covers the whole file, so it is asked for only after a run that was not
    // interrupted; otherwise both flags keep their defaults.
    if (auto* ecm = dynamic_cast<EcmImageSource*>(&source); ecm && !result.interrupted) {
      result.endChecksumChecked = true;
      result.endChecksumMatches = ecm->checksumMatches();
    }
  } catch (const Exception& e) {
    // result is declared outside the try, so findings made before the error are returned with it.
    showError(e);
    result.error = e.summary();
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

// Calls open, which opens the file and verifies it in one go. verify catches the errors of reading
// for itself, so what is caught here comes mainly from the opening, and the result carries just
// the name and the error, with the note too for an Exception.
template <typename Open>
FileResult FileVerifier::verifyOpened(const std::string& name, Open open) {
  try {
    terminal_.setLabel("verify " + name, 0);
    return open();
  } catch (const Exception& e) {
    showError(e);
    FileResult result;
    result.name = name;
    result.note = noChecksumNote(name);
    result.error = e.summary();
    return result;
  } catch (const std::exception& e) {
    FileResult result;
    result.name = name;
    result.error = e.what();
    return result;
  }
}

FileResult FileVerifier::verifyAlone(const discfiles::DiscFile& file) {
  // The opened source is a temporary that lives until the end of the full expression, so it
  // outlasts the verify call.
  return verifyOpened(file.path, [&] { return verify(*openDiscFile(file), 0); });
}

FileResult FileVerifier::verifyAlone(const std::string& imageName) {
  return verifyOpened(imageName, [&] { return verify(*openImage(imageName).sources.front(), 0); });
}

}  // namespace kestrum::cli
