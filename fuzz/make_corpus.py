#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are made the way the tests make their fixtures: a made-up PlayStation track from
`kestrum sample` (Mode 2 Form 1 and Form 2 sectors and CD audio), compressed into each format
with `kestrum compress`, and small sheets like those of the sheet tests.

    fuzz/make_corpus.py PATH/TO/kestrum [pbp_image]

The PBP seeds are written by the tests' own writer, make_pbp, in the build's tests/ folder
beside kestrum.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

CUE_ONE = b'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n'
CUE_AUDIO = (b'FILE "game.bin" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n'
             b'  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 00:00:02\r\n    INDEX 01 00:00:03\r\n')
CUE_TWO_FILES = (b'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n'
                 b'FILE "track2.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:01\n')
CCD = (b"[CloneCD]\nVersion=3\n[Disc]\nTocEntries=4\nSessions=1\n[TRACK 1]\nMODE=2\nINDEX 1=0\n"
       b"[TRACK 2]\nMODE=0\nINDEX 0=2\nINDEX 1=3\n")


SF_WAV, SF_FLAC, SF_VORBIS, SF_MP3 = 0x010002, 0x170002, 0x200060, 0x230082  # libsndfile formats


def audio_file(path, frames, kind):
    """The bytes of a stereo 44,100 Hz file of frames of two tones, written by libsndfile."""
    import ctypes
    import math

    class Info(ctypes.Structure):
        _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                    ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]

    lib = ctypes.CDLL("libsndfile.so.1")
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
    lib.sf_writef_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    lib.sf_writef_short.restype = ctypes.c_int64
    lib.sf_close.argtypes = [ctypes.c_void_p]
    info = Info(0, 44100, 2, kind, 0, 0)
    handle = lib.sf_open(path.encode(), 0x20, ctypes.byref(info))
    if not handle:
        sys.exit("libsndfile cannot write " + path)
    samples = (ctypes.c_int16 * (2 * frames))()
    for n in range(frames):
        samples[2 * n] = int(9000 * math.sin(2 * math.pi * 440 * n / 44100))
        samples[2 * n + 1] = int(7000 * math.sin(2 * math.pi * 660 * n / 44100))
    lib.sf_writef_short(handle, samples, frames)
    lib.sf_close(handle)
    return read(path)


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def run(kestrum, *args, cwd):
    subprocess.run([kestrum, *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def compressed_formats(kestrum):
    """The names of the compressed track formats in the order of the table, by which the targets
    pick a row (`kestrum formats`: name, extension, sectors of a block, writes or reads only)."""
    listing = subprocess.run([kestrum, "formats"], check=True, stdout=subprocess.PIPE, text=True).stdout
    rows = [line.split("\t") for line in listing.splitlines()]
    unwritable = [row[0] for row in rows if row[3] != "writes"]
    if unwritable:
        sys.exit("this kestrum cannot write " + ", ".join(unwritable) + ": make the corpus with a build that can")
    return [row[0] for row in rows]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def blocks(data, index):
    entries = [struct.unpack_from("<I", index, i)[0] for i in range(0, len(index) - 3, 4)]
    return [data[a:b] for a, b in zip(entries, entries[1:])]


def sbi(records):
    out = b"SBI\0"
    for m, s, f, kind, payload in records:
        out += bytes([m, s, f, kind]) + payload
    return out


def pbp_seeds(kestrum, work):
    """pbp_image: PBPs of one disc (data and audio, deflated) and of two (stored, alternating),
    each less its longest run of zeros (the gap before a disc's data), as the target reads."""
    shutil.rmtree(os.path.join(CORPUS, "pbp_image"), ignore_errors=True)
    make_pbp = os.path.join(os.path.dirname(kestrum), "tests", "make_pbp")
    for name, args in [("one-disc", ["--pattern", "d40,a30", "0"]),
                       ("two-discs-stored", ["--stored", "--pattern", "d6", "0", "--pattern", "d5", "900"]),
                       ("two-discs-alternating", ["--alternating", "--pattern", "d20,a12", "0", "--pattern", "a17", "9"])]:
        out = os.path.join(work, name + ".pbp")
        subprocess.run([make_pbp, out, *args], check=True)
        pbp = read(out)
        runs, start = [], None  # the runs of zeros of 64 KB or more
        for i, b in enumerate(pbp + b"\1"):
            if b == 0:
                start = i if start is None else start
            elif start is not None:
                if i - start >= 65536:
                    runs.append((start, i - start))
                start = None
        head, rest, copied = bytes([len(runs)]), b"", 0
        for at, gap in runs:
            rest += pbp[copied:at]
            head += struct.pack("<II", len(rest), gap)
            copied = at + gap
        write("pbp_image", name, head + rest + pbp[copied:])


def main():
    if len(sys.argv) == 3 and sys.argv[2] == "pbp_image":
        # The PBP seeds alone, the other targets' left as they are.
        work = tempfile.mkdtemp()
        try:
            pbp_seeds(os.path.abspath(sys.argv[1]), work)
        finally:
            shutil.rmtree(work)
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    kestrum = os.path.abspath(sys.argv[1])
    shutil.rmtree(CORPUS, ignore_errors=True)
    work = tempfile.mkdtemp()
    try:
        run(kestrum, "sample", "game.bin", "--sectors", "9", cwd=work)
        track = read(os.path.join(work, "game.bin"))
        formats = compressed_formats(kestrum)
        stored = {}
        for fmt in formats:
            run(kestrum, "compress", "--format", fmt, "--force", "game.bin", cwd=work)
            stored[fmt] = (read(os.path.join(work, "game.bin." + fmt)), read(os.path.join(work, "game.bin." + fmt + ".index")))

        # block_decompress: byte 0 the codec; a stored block as is, or (bit 7) raw bytes to compress.
        for n, fmt in enumerate(formats):
            for b, block in enumerate(blocks(*stored[fmt])):
                write("block_decompress", f"{fmt}-block{b}", bytes([n]) + block)
            write("block_decompress", f"{fmt}-raw", bytes([0x80 | n, 0, 7]) + track[:3 * 2352])
        # ecm_decode: byte 0 the mode; .secm blocks are ECM streams.
        for b, block in enumerate(blocks(*stored["secm"])):
            write("ecm_decode", f"secm-block{b}", b"\0" + block)
            write("ecm_decode", f"secm-block{b}-small", b"\1" + block)

        # ecm_image: byte 0 bit 0 puts the signature in front; a one-block .secm file is a
        # whole-image ECM file of its track.
        secm = stored["secm"][0]
        write("ecm_image", "whole", b"\0" + secm)
        write("ecm_image", "signature-added", b"\1" + secm[4:])

        # chd_image: small CHDs of every codec choice, made by chdman.
        subprocess.run(["bash", os.path.join(HERE, "make_chd_seeds.sh"), os.path.join(CORPUS, "chd_image"), kestrum],
                       check=True, stdout=subprocess.DEVNULL)

        # sheets
        for name, text in [("cue-one", CUE_ONE), ("cue-audio", CUE_AUDIO), ("cue-two-files", CUE_TWO_FILES),
                           ("ccd", CCD)]:
            write("sheets", name, text)

        # subchannel_files: the same bytes are read as .sbi, .m3s and .sub.
        write("subchannel_files", "sbi", sbi([(0, 2, 0x16, 1, bytes(range(10))), (0, 3, 0, 2, b"\1\2\3"),
                                              (0, 3, 1, 3, b"\4\5\6")]))
        write("subchannel_files", "m3s-records", bytes((i * 13) & 0xFF for i in range(16 * 40)))
        write("subchannel_files", "sub", bytes((i * 7) & 0xFF for i in range(96 * 4)))

        # compressed_track: byte 0 the format (bit 6 the cache, bit 7 raw mode); patches follow.
        for n, fmt in enumerate(formats):
            write("compressed_track", f"{fmt}-intact", bytes([n]))
            write("compressed_track", f"{fmt}-cached", bytes([0x40 | n]))
            write("compressed_track", f"{fmt}-patched", bytes([n, 0x20, 0, 0x01, 0, 0x01, 0, 0x10, 0]))
            data, index = stored[fmt]
            write("compressed_track", f"{fmt}-raw", bytes([0x80 | n, 2]) + index[:8] + data[:4000])

        # open_disc: byte 0 the name opened, byte 1 subchannel and cache; then files
        # (name number, 16-bit length, bytes) in the order of the target's table.
        names = ["game.bin", "game.cue", "game.ccd", "game.img", "game.sub", "game.sbi", "game.m3s", "game.bin.ez",
                 "game.bin.secm", "game.bin.track", "game.bin.ez.index", "track2.bin", "game.iso", "GAME.BIN"]

        def disc(opened, flags, files):
            out = bytes([opened, flags])
            for name, data in files:
                out += bytes([names.index(name)]) + struct.pack("<H", len(data)) + data
            return out

        bin4 = track[:4 * 2352]
        write("open_disc", "bare", disc(0, 0, [("game.bin", bin4)]))
        write("open_disc", "cue-sub", disc(1, 3, [("game.bin", bin4), ("game.cue", CUE_AUDIO),
                                                  ("game.sub", bytes(96 * 4))]))
        write("open_disc", "cue-two-files", disc(1, 0, [("game.bin", bin4), ("track2.bin", track[:2 * 2352]),
                                                        ("game.cue", CUE_TWO_FILES)]))
        write("open_disc", "ccd-sbi", disc(2, 1, [("game.img", bin4), ("game.ccd", CCD),
                                                  ("game.sbi", sbi([(0, 2, 1, 1, bytes(10))]))]))
        write("open_disc", "bin-beside-cue", disc(0, 1, [("game.bin", bin4), ("game.cue", CUE_ONE),
                                                         ("game.m3s", bytes(16 * 8))]))
        for opened, fmt in [(3, "ez"), (4, "secm")]:
            data, index = stored[fmt]
            write("open_disc", f"compressed-{fmt}", disc(opened, 0, [("game.bin." + fmt, data),
                                                                     ("game.bin.track", index),
                                                                     ("game.cue", CUE_ONE)]))

        # plugin_disc: as open_disc with names of its own, a CHD and a whole-image ECM file among
        # them (the seeds of chd_image and ecm_image).
        plugin_names = ["game.bin", "game.cue", "game.chd", "game.bin.ecm", "game.sub", "game.sbi", "game.bin.ez",
                        "game.bin.ez.index", "track2.bin", "game.img", "game.ccd", "game.m3s"]

        def plugin_disc(opened, flags, files):
            out = bytes([opened, flags])
            for name, data in files:
                out += bytes([plugin_names.index(name)]) + struct.pack("<H", len(data)) + data
            return out

        write("plugin_disc", "cue-audio", plugin_disc(0, 1, [("game.bin", bin4), ("game.cue", CUE_AUDIO)]))
        write("plugin_disc", "chd", plugin_disc(2, 0, [("game.chd", read(os.path.join(CORPUS, "chd_image", "cdlz.chd")))]))
        write("plugin_disc", "ecm-beside-cue", plugin_disc(0, 0, [("game.bin.ecm", read(os.path.join(CORPUS, "ecm_image", "whole"))[1:]),
                                                                  ("game.cue", CUE_ONE)]))
        write("plugin_disc", "ccd-sbi", plugin_disc(5, 1, [("game.img", bin4), ("game.ccd", CCD),
                                                           ("game.sbi", sbi([(0, 2, 1, 1, bytes(10))]))]))
        # audio_sheet: a sheet of a .bin and audio files (written by libsndfile itself), then
        # files in the order of the target's table.
        audio_names = ["game.cue", "game.bin", "track2.wav", "track3.flac", "track4.ogg", "track5.mp3"]

        def audio_disc(files, reader=0):  # reader 1: the WAV and FLAC reader of builds without libsndfile
            out = bytes([reader, 0])
            for name, data in files:
                out += bytes([audio_names.index(name)]) + struct.pack("<H", len(data)) + data
            return out

        audio = {name: audio_file(os.path.join(work, name), 6 * 588 + 100, kind)
                 for name, kind in [("track2.wav", SF_WAV), ("track3.flac", SF_FLAC), ("track4.ogg", SF_VORBIS),
                                    ("track5.mp3", SF_MP3)]}
        audio_cue = b'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n'
        for number, (name, kind) in enumerate([("track2.wav", "WAVE"), ("track3.flac", "FLAC"), ("track4.ogg", "OGG"),
                                               ("track5.mp3", "MP3")], 2):
            audio_cue += (f'FILE "{name}" {kind}\n  TRACK {number:02d} AUDIO\n    INDEX 00 00:00:00\n'
                          f'    INDEX 01 00:00:02\n').encode()
        write("audio_sheet", "bin-and-four-audio-files",
              audio_disc([("game.cue", audio_cue), ("game.bin", bin4)] + sorted(audio.items())))
        one = b'FILE "track3.flac" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
        write("audio_sheet", "one-flac", audio_disc([("game.cue", one), ("track3.flac", audio["track3.flac"])]))
        write("audio_sheet", "one-flac-lossless",
              audio_disc([("game.cue", one), ("track3.flac", audio["track3.flac"])], 1))
        wav_and_flac = b'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n'
        for number, (name, kind) in enumerate([("track2.wav", "WAVE"), ("track3.flac", "FLAC")], 2):
            wav_and_flac += (f'FILE "{name}" {kind}\n  TRACK {number:02d} AUDIO\n    INDEX 00 00:00:00\n'
                             f'    INDEX 01 00:00:02\n').encode()
        write("audio_sheet", "bin-wav-flac-lossless",
              audio_disc([("game.cue", wav_and_flac), ("game.bin", bin4), ("track2.wav", audio["track2.wav"]),
                          ("track3.flac", audio["track3.flac"])], 1))
        pbp_seeds(kestrum, work)
    finally:
        shutil.rmtree(work)
    missing = sorted({f[:-4] for f in os.listdir(HERE) if f.endswith(".cpp")} - set(os.listdir(CORPUS)))
    if missing:
        sys.exit("no seeds for " + ", ".join(missing))
    for target in sorted(os.listdir(CORPUS)):
        print(target, len(os.listdir(os.path.join(CORPUS, target))), "seeds")


if __name__ == "__main__":
    main()
