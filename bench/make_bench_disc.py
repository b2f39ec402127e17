#!/usr/bin/env python3
"""Makes a Redump-style disc for the CHD benchmarks: track 1 (Mode 2) from a `kestrum sample`
track less its audio (Form 1 data, Form 2 XA/STR-like streams), then several audio tracks of
music-like sound (chords that change, with envelopes, stereo and a little noise), each in a
file of its own with a two-second pregap (INDEX 00) of faint sound, and the cue sheet.

  make_bench_disc.py SAMPLE.bin SECTORS_OF_DATA FOLDER AUDIO_TRACKS SECONDS_PER_TRACK [NAME]

NAME (default "Bench Disc") names the files; another name gives other music too.
"""
import math
import random
import struct
import sys
import zlib


def music(frames, seed, faint=False):
    rnd = random.Random(seed)
    rate, per = 44100, 588
    total = frames * per
    out = bytearray()
    notes = [220.0 * 2 ** (rnd.randrange(0, 24) / 12) for _ in range(64)]
    beat = rate // 4
    level = 300 if faint else 6000
    for n in range(0, total, 147):  # 147 samples at a time: a step of the melody's envelope
        chord = notes[(n // beat) % len(notes)], notes[(n // beat + 3) % len(notes)]
        env = 1.0 - ((n % beat) / beat) * 0.7
        for k in range(n, min(n + 147, total)):
            t = k / rate
            left = env * level * (math.sin(2 * math.pi * chord[0] * t) + 0.5 * math.sin(2 * math.pi * chord[1] * t))
            right = env * level * (math.sin(2 * math.pi * chord[0] * 1.003 * t) + 0.4 * math.sin(2 * math.pi * chord[1] * 2 * t))
            noise = rnd.randint(-40, 40)
            out += struct.pack("<hh", int(left) + noise, int(right) - noise)
    return bytes(out)


def main():
    sample, data_sectors, folder, tracks, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    with open(sample, "rb") as f:
        data = f.read(data_sectors * 2352)
    name = sys.argv[6] if len(sys.argv) > 6 else "Bench Disc"
    seed = 0 if name == "Bench Disc" else zlib.crc32(name.encode()) % 100000 * 100
    cue = [f'FILE "{name} (Track 1).bin" BINARY', "  TRACK 01 MODE2/2352", "    INDEX 01 00:00:00"]
    with open(f"{folder}/{name} (Track 1).bin", "wb") as f:
        f.write(data)
    for t in range(2, tracks + 2):
        with open(f"{folder}/{name} (Track {t}).bin", "wb") as f:
            f.write(music(150, seed + 1000 + t, faint=True))
            f.write(music(seconds * 75, seed + t))
        cue += [f'FILE "{name} (Track {t}).bin" BINARY', f"  TRACK {t:02d} AUDIO", "    INDEX 00 00:00:00",
                "    INDEX 01 00:02:00"]
    with open(f"{folder}/{name}.cue", "w", newline="\r\n") as f:
        f.write("\n".join(cue) + "\n")


if __name__ == "__main__":
    main()
