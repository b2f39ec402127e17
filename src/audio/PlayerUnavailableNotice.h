#pragma once
// Tells the user, once, that the plug-in's own CD audio player is unavailable: in a message
// box where a person is there, else in one line on standard error (the dialog seam decides).
// Every later disc opens without a word, so a host that opens discs often is not stopped.
#include <string>

namespace kestrum {

class PlayerUnavailableNotice {
 public:
  // The first call tells why; later calls do nothing.
  void tell(const std::string& why) noexcept;
  bool told() const { return told_; }

 private:
  bool told_ = false;
};

// The one notice of the process.
PlayerUnavailableNotice& processPlayerNotice();

}  // namespace kestrum
