#pragma once
// The toolkit's file chooser, opened where a person expects it and taking a typed or pasted
// path as it is.
#include <optional>
#include <string>

namespace kestrum {

// The folder a chooser opens in: the start file's folder when it has one on disk, else
// lastFolder (the folder of this process's last choice), else the user's home, else "/".
// Never the host's working folder, which is wherever the host happened to be started.
std::string chooserFolder(const std::string& startFile, const std::string& lastFolder);

// A typed name as the path it names: absolute as typed; "~" and "~/..." in the home folder;
// anything else inside folder.
std::string typedPath(const std::string& typed, const std::string& folder);

// Shows the modal chooser; the display must be open. Typing in its name field does no
// completion and never changes folder while typing: Enter on a folder opens it, Enter on a
// file takes it, exactly as typed. Returns the chosen file (an absolute path), or nothing.
// lastFolder is updated to the chosen file's folder.
std::optional<std::string> runFltkFileChooser(const std::string& title, const std::string& pattern,
                                              const std::string& startFile, std::string& lastFolder);

}  // namespace kestrum
