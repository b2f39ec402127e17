#pragma once
// Subchannel data stored in the image itself (a CHD made with subchannel data). A frame
// that cannot be read gives zeros: seek never throws.
#include "subchannel/SubchannelData.h"

namespace kestrum {

class FileInterface;

class ImageSubchannelData : public SubchannelData {
 public:
  // The image must outlive the source.
  explicit ImageSubchannelData(FileInterface& image) : image_(image) {}
  void openFile(const std::string&) override {}
  void seek(const CDTime& time) override;

 private:
  FileInterface& image_;
};

}  // namespace kestrum
