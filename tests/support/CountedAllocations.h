#pragma once
// Counts the operator new calls made on one thread while counting is on. A program that has
// CountedAllocations.cpp among its sources replaces the global operator new with one that
// counts, so such a program is one of its own.
namespace kestrum::test {

class CountedAllocations {
 public:
  // Starts counting on the calling thread, from zero.
  CountedAllocations();
  // Stops counting (also at destruction); what was counted.
  long stop();
  ~CountedAllocations();
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;
};

}  // namespace kestrum::test
