#pragma once
// The outermost guard of the kestrum command: whatever a command lets through (running out of
// memory above all) ends as one "kestrum: ..." line and a failure status, never an abort.
#include <cstdio>
#include <exception>
#include <new>

#include "base/Exception.h"

namespace kestrum::cli {

constexpr int kGuardFailed = 1;

template <typename Body>
int runGuarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // No allocation here: there may be no memory left for one.
    std::fputs("kestrum: out of memory; the command was stopped\n", stderr);
  } catch (const Exception& e) {
    try {
      std::fprintf(stderr, "kestrum: %s\n", e.summary().c_str());
    } catch (...) {
      std::fputs("kestrum: out of memory; the command was stopped\n", stderr);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrum: unexpected error: %s\n", e.what());
  } catch (...) {
    std::fputs("kestrum: unexpected error of an unknown kind\n", stderr);
  }
  return kGuardFailed;
}

}  // namespace kestrum::cli
