// The error sites' ids: one of its own for every site, also where two sites show a user the
// same "In file" and "On line".
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/ErrorSites.h"

namespace kestrum::test {
namespace {

TEST(ErrorSites, EverySiteHasAnIdOfItsOwn) {
  std::map<uint32_t, const char*> owner;
  for (const site::NamedErrorSite& s : site::all) {
    EXPECT_NE(s.site.id, 0u) << s.name << " has no id";
    const auto [it, fresh] = owner.emplace(s.site.id, s.name);
    EXPECT_TRUE(fresh) << s.name << " and " << it->second << " share the id " << s.site.id;
  }
}

// What a user quotes stays as it was, so the two errors that showed the same line and file
// before their ids still do; any other site shows a line and file of its own.
TEST(ErrorSites, OnlyTheSitesThatAlwaysSharedALineAndFileShareOne) {
  std::map<std::pair<std::string, uint32_t>, std::string> shown;
  std::vector<std::string> shared;
  for (const site::NamedErrorSite& s : site::all) {
    const auto [it, fresh] = shown.emplace(std::make_pair(std::string(s.site.file), s.site.line), s.name);
    if (!fresh) shared.push_back(it->second + " and " + s.name);
  }
  EXPECT_EQ(shared, std::vector<std::string>{"damagedBlock and compressedBlockUnreadable"});
}

}  // namespace
}  // namespace kestrum::test
