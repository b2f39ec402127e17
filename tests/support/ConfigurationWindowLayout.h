#pragma once
// The configuration window's 30 widgets in the order they are created: kind, label and place.
// The FLTK window's test and the Windows window's driver both check against this one table.

namespace kestrum::test {

enum Kind { Label, Radio, Slider, Button, Return, Check };

struct Row {
  Kind kind;
  const char* text;  // null: the automatic image
  int x, y, w, h;
};

inline constexpr Row kTable[] = {
    {Label, "CDDA Play Options:", 20, 10, 340, 25},
    {Radio, "Repeat all tracks", 20, 35, 340, 20},
    {Radio, "Repeat one track", 20, 55, 340, 20},
    {Radio, "Play one track and stop", 20, 75, 340, 20},
    {Slider, "CDDA Volume", 20, 105, 340, 25},
    {Label, "ecm bz/track:", 500, 150, 100, 25},
    {Button, "Compress", 500, 175, 100, 25},
    {Button, "Decompress", 500, 205, 100, 25},
    {Label, "ecm lzma/track:", 620, 150, 100, 25},
    {Button, "Compress", 620, 175, 100, 25},
    {Button, "Decompress", 620, 205, 100, 25},
    {Label, "split ecm/track:", 140, 150, 100, 25},
    {Button, "Compress", 140, 175, 100, 25},
    {Button, "Decompress", 140, 205, 100, 25},
    {Label, "ecm lzo/track:", 260, 150, 100, 25},
    {Button, "Compress", 260, 175, 100, 25},
    {Button, "Decompress", 260, 205, 100, 25},
    {Label, "ecm z/track:", 380, 150, 100, 25},
    {Button, "Compress", 380, 175, 100, 25},
    {Button, "Decompress", 380, 205, 100, 25},
    {Label, "Autorun:", 20, 150, 100, 25},
    {Button, "Choose", 20, 175, 100, 25},
    {Button, "Clear", 20, 205, 100, 25},
    {Return, "OK", 40, 320, 660, 25},
    {Label, "Image Read Options:", 380, 10, 340, 25},
    {Check, "Read subchannel data", 380, 35, 340, 20},
    {Check, "Alternative caching mode", 380, 75, 340, 20},
    {Slider, "Cache size (MB)", 380, 105, 340, 25},
    {Label, "Autorun image:", 20, 235, 220, 25},
    {Label, nullptr, 20, 260, 700, 55},
};

}  // namespace kestrum::test
