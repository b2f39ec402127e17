#!/usr/bin/env bash
# Builds bzip2, LZO, libdeflate, libFLAC and zstd as static libraries for 32- and 64-bit Windows from
# Debian's source packages, with the mingw-w64 compilers. Usage: build-windows-deps.sh FOLDER
# Sources land in FOLDER/src, libraries in FOLDER/<arch>/{include,lib}. Runs again quickly:
# what is there already is kept.
set -euo pipefail
root="$(mkdir -p "$1" && cd "$1" && pwd)"
mkdir -p "$root/src"

fetch() {  # fetch PACKAGE: unpacks the Debian source package once
  local package="$1"
  if ! ls -d "$root/src/$package"-*/ >/dev/null 2>&1; then
    (cd "$root/src" && apt-get source -qq --download-only "$package" >/dev/null &&
      dpkg-source --no-check -x "$package"_*.dsc >/dev/null)
  fi
  ls -d "$root/src/$package"-*/ | head -n 1
}

bzip2_src="$(fetch bzip2)"
lzo_src="$(fetch lzo2)"
flac_src="$(fetch flac)"
deflate_src="$(fetch libdeflate)"
zstd_src="$(fetch libzstd)"

for arch in i686 x86_64; do
  prefix="$root/$arch"
  cc="$arch-w64-mingw32-gcc-posix"
  ar="$arch-w64-mingw32-ar"
  mkdir -p "$prefix/include/lzo" "$prefix/lib" "$prefix/obj/bzip2" "$prefix/obj/lzo" "$prefix/obj/deflate" "$prefix/obj/zstd"
  if [ ! -f "$prefix/lib/libbz2.a" ]; then
    for f in blocksort huffman crctable randtable compress decompress bzlib; do
      "$cc" -O2 -c "$bzip2_src/$f.c" -o "$prefix/obj/bzip2/$f.o"
    done
    "$ar" rcs "$prefix/lib/libbz2.a" "$prefix"/obj/bzip2/*.o
    cp "$bzip2_src/bzlib.h" "$prefix/include/"
  fi
  if [ ! -f "$prefix/lib/liblzo2.a" ]; then
    for f in "$lzo_src"/src/*.c; do
      "$cc" -O2 -I"$lzo_src/include" -I"$lzo_src" -c "$f" -o "$prefix/obj/lzo/$(basename "$f" .c).o"
    done
    "$ar" rcs "$prefix/lib/liblzo2.a" "$prefix"/obj/lzo/*.o
    cp "$lzo_src"/include/lzo/*.h "$prefix/include/lzo/"
  fi
  if [ ! -f "$prefix/lib/libdeflate.a" ]; then
    # The library's portable sources and its x86 ones (CPU features picked at run time); its
    # header needs nothing defined for a static library.
    for f in "$deflate_src"/lib/*.c "$deflate_src"/lib/x86/*.c; do
      "$cc" -O2 -I"$deflate_src" -c "$f" -o "$prefix/obj/deflate/$(basename "$f" .c).o"
    done
    "$ar" rcs "$prefix/lib/libdeflate.a" "$prefix"/obj/deflate/*.o
    cp "$deflate_src/libdeflate.h" "$prefix/include/"
  fi
  # A library of a folder built before the encoder was wanted (kestrum writes cdzs CHD hunks)
  # is built again.
  if [ ! -f "$prefix/lib/libzstd.a" ] || [ ! -f "$prefix/obj/zstd/zstd_compress.o" ]; then
    rm -f "$prefix/lib/libzstd.a"
    # Decoder and single-threaded encoder, in portable C: the x86-64 assembly of the Huffman
    # decoder is for ELF targets.
    for f in "$zstd_src"/lib/common/*.c "$zstd_src"/lib/decompress/*.c "$zstd_src"/lib/compress/*.c; do
      "$cc" -O2 -DZSTD_DISABLE_ASM -DZSTD_LEGACY_SUPPORT=0 -I"$zstd_src/lib" -I"$zstd_src/lib/common" \
        -c "$f" -o "$prefix/obj/zstd/$(basename "$f" .c).o"
    done
    "$ar" rcs "$prefix/lib/libzstd.a" "$prefix"/obj/zstd/*.o
    cp "$zstd_src"/lib/zstd.h "$zstd_src"/lib/zstd_errors.h "$prefix/include/"
  fi
  if [ ! -f "$prefix/lib/libFLAC.a" ]; then
    # libFLAC alone (no Ogg, programs, C++ library or documents), with FLAC's own build files.
    cmake -S "$flac_src" -B "$prefix/obj/flac" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_CXX_COMPILER="$arch-w64-mingw32-g++-posix" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
      -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF \
      -DWITH_STACK_PROTECTOR=OFF >/dev/null
    cmake --build "$prefix/obj/flac" --target FLAC -j"${KESTRUM_JOBS:-$(nproc)}" >/dev/null
    mkdir -p "$prefix/include/FLAC"
    cp "$flac_src"/include/FLAC/*.h "$prefix/include/FLAC/"
    cp "$prefix/obj/flac/src/libFLAC/libFLAC.a" "$prefix/lib/"
  fi
done
echo "Windows libraries in $root"
