#!/usr/bin/env python3
"""Writes CHD version 5 images of CDs for tests, from the format's own rules and nothing of
the reader's: header with its SHA-1s, CHT2 track metadata, hunks of the CD codecs cdzl
(deflate), cdlz (LZMA) and cdzs (zstd) and of plain zstd, mixed hunk by hunk, hunks stored as they are,
references to earlier hunks and to a parent CHD's frames, and a Huffman-coded map.

  make_chd.py OUT --track TYPE:SUBTYPE:FILE [--track ...] [--hunk-frames N]
              [--codecs cdzs,cdzl,none,...] [--parent PARENT.chd --parent-track TYPE:SUBTYPE:FILE ...]
              [--parent-sha1 HEX]

A track's FILE holds its sectors, 2352 bytes each, followed per sector by 96 subchannel
bytes when SUBTYPE is RW or RW_RAW (stored as given). Audio is given little-endian as on
a disc image and stored big-endian as chdman stores it. --codecs gives the codec of
hunk i as entry i modulo the list ("none": stored as it is). A hunk equal to an earlier one
is stored as a reference to it; with --parent, a hunk equal to a hunk of the parent (built
from the parent's own --parent-track list) is taken from it. --parent-sha1 names a parent
without taking anything from it.
"""
import argparse
import binascii
import hashlib
import lzma
import struct
import sys
import zlib

import zstandard

FRAME = 2448
SECTOR = 2352
SUB = 96
TAGS = {"cdzl": b"cdzl", "cdlz": b"cdlz", "cdzs": b"cdzs", "zstd": b"zstd"}
# Symbols of the map's compression types.
T_NONE, T_SELF, T_PARENT = 4, 5, 6
T_RLE_SMALL, T_RLE_LARGE, T_SELF_0, T_SELF_1, T_PARENT_SELF, T_PARENT_0, T_PARENT_1 = 7, 8, 9, 10, 11, 12, 13


def crc16(data):
    """CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF), as chdman guards hunks and the map."""
    return binascii.crc_hqx(data, 0xFFFF)


class Bits:
    def __init__(self):
        self.value, self.count = 0, 0

    def write(self, value, count):
        if count:
            self.value = (self.value << count) | (value & ((1 << count) - 1))
            self.count += count

    def bytes(self):
        pad = (-self.count) % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big") if self.count else b""


def parse_track(text):
    kind, sub, name = text.split(":", 2)
    with open(name, "rb") as f:
        data = f.read()
    per = SECTOR + (SUB if sub != "NONE" else 0)
    if len(data) % per:
        sys.exit(f"{name}: not whole sectors of {per} bytes")
    return kind, sub, data, per


def logical_data(tracks):
    """The CHD's frames: each sector with its subchannel (zeros when none), each track padded
    with empty frames to a multiple of 4; and the CHT2 texts."""
    out, texts = bytearray(), []
    for number, (kind, sub, data, per) in enumerate(tracks, 1):
        frames = len(data) // per
        for f in range(frames):
            sector = data[f * per:f * per + SECTOR]
            if kind == "AUDIO":
                swapped = bytearray(sector)
                swapped[0::2], swapped[1::2] = sector[1::2], sector[0::2]
                sector = bytes(swapped)
            out += sector + (data[f * per + SECTOR:(f + 1) * per] if per > SECTOR else bytes(SUB))
        out += bytes(((-frames) % 4) * FRAME)
        pgtype = "MODE1" if kind != "AUDIO" else "AUDIO"
        texts.append(f"TRACK:{number} TYPE:{kind} SUBTYPE:{sub} FRAMES:{frames} PREGAP:0 "
                     f"PGTYPE:{pgtype} PGSUB:{sub if sub != 'NONE' else 'NONE'} POSTGAP:0")
    return bytes(out), texts


def compress_cd(tag, hunk):
    if tag == "zstd":  # the whole hunk, frames as they are
        return zstandard.ZstdCompressor(level=3).compress(hunk)
    frames = len(hunk) // FRAME
    sectors = b"".join(hunk[f * FRAME:f * FRAME + SECTOR] for f in range(frames))
    subs = b"".join(hunk[f * FRAME + SECTOR:(f + 1) * FRAME] for f in range(frames))
    if tag == "cdzl":
        def squeeze(data):
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            return c.compress(data) + c.flush()
        base, sub = squeeze(sectors), squeeze(subs)
    elif tag == "cdlz":
        filters = [{"id": lzma.FILTER_LZMA1, "dict_size": max(4096, len(hunk)), "lc": 3, "lp": 0, "pb": 2}]
        base = lzma.compress(sectors, format=lzma.FORMAT_RAW, filters=filters)
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        sub = c.compress(subs) + c.flush()
    else:
        z = zstandard.ZstdCompressor(level=3)
        base, sub = z.compress(sectors), z.compress(subs)
    # No sector had its sync and ECC taken out: every bit of the ECC bitmap is clear.
    length_bytes = 2 if len(hunk) < 65536 else 3
    return bytes((frames + 7) // 8) + len(base).to_bytes(length_bytes, "big") + base + sub


def metadata_bytes(texts, start):
    """The metadata chain at file offset start, and the (tag, SHA-1) pairs the overall SHA-1
    covers."""
    out, hashes = bytearray(), []
    for i, text in enumerate(texts):
        data = text.encode() + b"\0"
        here = start + len(out)
        following = here + 16 + len(data) if i + 1 < len(texts) else 0
        out += b"CHT2" + bytes([1]) + len(data).to_bytes(3, "big") + following.to_bytes(8, "big") + data
        hashes.append(b"CHT2" + hashlib.sha1(data).digest())
    return bytes(out), hashes


def encode_map(entries, hunk_bytes, first_offset):
    """entries: (symbol, length, offset, crc) per hunk with symbol 0-3, T_NONE, T_SELF or
    T_PARENT. Returns the 16-byte map header and the coded map."""
    units_per_hunk = hunk_bytes // FRAME
    symbols, raw = [], bytearray()
    last_self = last_parent = 0
    for i, (symbol, length, offset, crc) in enumerate(entries):
        short = symbol
        if symbol == T_SELF:
            short = T_SELF_0 if offset == last_self else T_SELF_1 if offset == last_self + 1 else T_SELF
            last_self = offset
        elif symbol == T_PARENT:
            if offset == i * units_per_hunk:
                short = T_PARENT_SELF
            elif offset == last_parent:
                short = T_PARENT_0
            elif offset == last_parent + units_per_hunk:
                short = T_PARENT_1
            last_parent = offset
        symbols.append(short)
        raw += bytes([symbol]) + length.to_bytes(3, "big") + offset.to_bytes(6, "big") + crc.to_bytes(2, "big")

    length_bits = max((e[1] for e in entries if e[0] <= 3), default=0).bit_length()
    self_bits = max((e[2] for e in entries if e[0] == T_SELF), default=0).bit_length()
    parent_bits = max((e[2] for e in entries if e[0] == T_PARENT), default=0).bit_length()

    bits = Bits()
    # The Huffman tree, stored as code lengths: every one of the 16 symbols 4 bits long, so
    # the code of a symbol is the symbol itself.
    for _ in range(16):
        bits.write(4, 4)
    i = 0
    while i < len(symbols):
        bits.write(symbols[i], 4)
        run = 1
        while i + run < len(symbols) and symbols[i + run] == symbols[i] and run < 275:
            run += 1
        rest = run - 1
        if rest >= 19:
            bits.write(T_RLE_LARGE, 4)
            bits.write((rest - 19) >> 4, 4)
            bits.write((rest - 19) & 15, 4)
        elif rest >= 3:
            bits.write(T_RLE_SMALL, 4)
            bits.write(rest - 3, 4)
        else:
            for _ in range(rest):
                bits.write(symbols[i], 4)
        i += run
    for (symbol, length, offset, crc), short in zip(entries, symbols):
        if symbol <= 3:
            bits.write(length, length_bits)
            bits.write(crc, 16)
        elif symbol == T_NONE:
            bits.write(crc, 16)
        elif short == T_SELF:
            bits.write(offset, self_bits)
        elif short == T_PARENT:
            bits.write(offset, parent_bits)
    coded = bits.bytes()
    header = (len(coded).to_bytes(4, "big") + first_offset.to_bytes(6, "big") + crc16(raw).to_bytes(2, "big") +
              bytes([length_bits, self_bits, parent_bits, 0]))
    return header + coded


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--track", action="append", required=True)
    parser.add_argument("--hunk-frames", type=int, default=8)
    parser.add_argument("--codecs", default="cdzs")
    parser.add_argument("--parent")
    parser.add_argument("--parent-track", action="append", default=[])
    parser.add_argument("--parent-sha1")
    args = parser.parse_args()

    hunk_bytes = args.hunk_frames * FRAME
    data, texts = logical_data([parse_track(t) for t in args.track])
    cycle = args.codecs.split(",")
    compressors = [c for c in dict.fromkeys(cycle) if c != "none"]
    if len(compressors) > 4 or any(c not in TAGS for c in compressors):
        sys.exit("codecs: at most four of " + ", ".join(TAGS))

    parent_sha1 = bytes(20)
    parent_hunks = {}
    if args.parent:
        with open(args.parent, "rb") as f:
            parent_sha1 = f.read(124)[84:104]
        parent_data, _ = logical_data([parse_track(t) for t in args.parent_track])
        parent_data += bytes((-len(parent_data)) % hunk_bytes)
        for h in range(len(parent_data) // hunk_bytes):
            parent_hunks.setdefault(parent_data[h * hunk_bytes:(h + 1) * hunk_bytes], []).append(h)
    if args.parent_sha1:
        parent_sha1 = bytes.fromhex(args.parent_sha1)

    metadata_offset = 124
    meta, meta_hashes = metadata_bytes(texts, metadata_offset)
    first_offset = metadata_offset + len(meta)
    padded = data + bytes((-len(data)) % hunk_bytes)
    entries, stored, seen = [], bytearray(), {}
    for i in range(len(padded) // hunk_bytes):
        hunk = padded[i * hunk_bytes:(i + 1) * hunk_bytes]
        if hunk in parent_hunks:
            places = parent_hunks[hunk]
            place = i if i in places else places[0]
            entries.append((T_PARENT, 0, place * args.hunk_frames, 0))
            continue
        if hunk in seen:
            entries.append((T_SELF, 0, seen[hunk], 0))
            continue
        seen[hunk] = i
        codec = cycle[i % len(cycle)]
        packed = compress_cd(codec, hunk) if codec != "none" else None
        # A hunk that does not get smaller is stored as it is, as chdman does.
        if packed is None or len(packed) >= hunk_bytes:
            entries.append((T_NONE, hunk_bytes, first_offset + len(stored), crc16(hunk)))
            stored += hunk
        else:
            entries.append((compressors.index(codec), len(packed), first_offset + len(stored), crc16(hunk)))
            stored += packed
    map_offset = first_offset + len(stored)
    coded_map = encode_map(entries, hunk_bytes, first_offset)

    raw_sha1 = hashlib.sha1(data).digest()
    overall = hashlib.sha1(raw_sha1 + b"".join(sorted(meta_hashes))).digest()
    header = bytearray(124)
    header[0:8] = b"MComprHD"
    struct.pack_into(">II", header, 8, 124, 5)
    for k, c in enumerate(compressors):
        header[16 + 4 * k:20 + 4 * k] = TAGS[c]
    struct.pack_into(">QQQII", header, 32, len(data), map_offset, metadata_offset, hunk_bytes, FRAME)
    header[64:84], header[84:104], header[104:124] = raw_sha1, overall, parent_sha1
    with open(args.out, "wb") as f:
        f.write(bytes(header) + meta + bytes(stored) + coded_map)
    print(overall.hex())


if __name__ == "__main__":
    main()
