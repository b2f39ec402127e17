/*
 * Compares file identities; two missing files do not match, though empty optionals compare equal.
 */
#include "platform/PathFacts.h"

namespace kestrum {

bool sameFile(const std::string& a, const std::string& b) {
  const std::optional<FileIdentity> first = fileIdentityOf(a);
  return first && first == fileIdentityOf(b);
}

}  // namespace kestrum
