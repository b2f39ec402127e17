#include "support/OpenImage.h"

#include "disc/TrackParser.h"
#include "tool/createFileInterface.h"

namespace kestrum::test {

OpenedImage openImage(const std::string& name) {
  OpenedImage opened;
  opened.reader = createFileInterface(name, opened.extension);
  const size_t at = opened.extension.empty() ? std::string::npos : name.rfind(opened.extension);
  const std::string base = at == std::string::npos ? name : name.substr(0, at);
  std::unique_ptr<TrackParser> parser = makeTrackParserFor(base, *opened.reader, name);
  parser->parse();
  parser->finalize(opened.reader->length);
  opened.tracks = parser->getTracks();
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
