/*
 * Pins down how CDTime turns one position into minutes:seconds:frames, an absolute frame and an
 * absolute byte, at 75 frames a second and 2352 bytes a frame. Each test builds its own times and
 * compares exact numbers or text, so no state passes between them. A time left unset must print as
 * such and raise when converted.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "base/CDTime.h"
#include "base/Exception.h"

using kestrum::CDTime;

TEST(CDTime, ConvertsBetweenItsThreeForms) {
  const CDTime twoSeconds(0, 2, 0);
  EXPECT_EQ(twoSeconds.getAbsoluteFrame(), 150u);
  EXPECT_EQ(twoSeconds.getAbsoluteByte(), 352800u);

  const CDTime fromBytes(352801, kestrum::absByteType);  // the stray byte is dropped
  EXPECT_EQ(fromBytes.msfText(), "00:02:00");
  EXPECT_EQ(fromBytes.getAbsoluteFrame(), 150u);

  // (74 * 60 + 59) * 75 + 74 = 337499, the last frame before minute 75.
  EXPECT_EQ(CDTime(74, 59, 74).getAbsoluteFrame(), 337499u);
  const CDTime fromFrames(337499, kestrum::absFrameType);
  EXPECT_EQ(fromFrames.msfText(), "74:59:74");
  EXPECT_EQ(fromFrames.getAbsoluteByte(), 337499u * 2352);
}

TEST(CDTime, ArithmeticWrapsInThirtyTwoBits) {
  const CDTime wrapped = CDTime(0, 0, 0) - CDTime(0, 0, 1);
  // One frame below zero is 2^32 - 2352 bytes: the subtraction underflows without raising.
  EXPECT_EQ(wrapped.getAbsoluteByte(), 4294964944u);
  EXPECT_EQ((CDTime(0, 1, 74) + CDTime(0, 0, 1)).msfText(), "00:02:00");
  EXPECT_TRUE(CDTime(0, 2, 0) < CDTime(0, 2, 1));
}

TEST(CDTime, UnsetTimesPrintAndRefuseConversion) {
  CDTime unset(5, 8);  // an unknown kind leaves the time not set
  EXPECT_FALSE(unset.isSet());
  std::ostringstream printed;
  printed << unset;
  EXPECT_EQ(printed.str(), "Time not set\n");
  try {
    unset.convert();
    FAIL() << "converting an unset time must raise";
  } catch (const kestrum::Exception& e) {
    EXPECT_EQ(e.getText(), "Cannot perform time conversion\nOn line: 405\nIn file: CDTime\n");
  }
}

TEST(CDTime, PrintsEveryValidForm) {
  std::ostringstream printed;
  printed << CDTime(1, 2, 3);
  EXPECT_EQ(printed.str(), "MSF: 01:02:03\nAbsolute byte: 10943856\nAbsolute frame: 4653\n");
}

// Digits below 10 are the same in binary and BCD, so the 01:02:03 rows prove only the byte order;
// 12:34:56 tells the encodings apart, as 12 is 0x12 in BCD but 0x0C in binary.
TEST(CDTime, HandsOutThreeByteForms) {
  struct Case {
    CDTime time;
    kestrum::MSFFormat format;
    uint8_t expected[3];
  } cases[] = {
      {CDTime(1, 2, 3), kestrum::fsmBinary, {3, 2, 1}},
      {CDTime(1, 2, 3), kestrum::msfBCD, {0x01, 0x02, 0x03}},
      {CDTime(12, 34, 56), kestrum::fsmBCD, {0x56, 0x34, 0x12}},
      {CDTime(12, 34, 56), kestrum::msfBinary, {12, 34, 56}},
  };
  for (auto& c : cases) {
    const uint8_t* bytes = c.time.getMSFbuf(c.format);
    EXPECT_EQ(bytes[0], c.expected[0]);
    EXPECT_EQ(bytes[1], c.expected[1]);
    EXPECT_EQ(bytes[2], c.expected[2]);
  }
}
