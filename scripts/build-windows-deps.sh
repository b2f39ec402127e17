#!/usr/bin/env bash
# Builds bzip2, LZO, libdeflate, libFLAC, zstd, SDL2 (its audio alone), pugixml and libsndfile
# with its codecs (libogg, libvorbis, opus, mpg123, LAME) as static libraries for 32- and 64-bit
# Windows from Debian's source packages, with the mingw-w64 compilers. Usage: build-windows-deps.sh FOLDER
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
sdl_src="$(fetch libsdl2)"
pugixml_src="$(fetch pugixml)"
ogg_src="$(fetch libogg)"
vorbis_src="$(fetch libvorbis)"
opus_src="$(fetch opus)"
mpg123_src="$(fetch mpg123)"
lame_src="$(fetch lame)"
sndfile_src="$(fetch libsndfile)"

cmake_library() {  # cmake_library SOURCE NAME OPTION...: a static library with its own build files,
  # installed into the architecture's folder, where the next ones find it and nothing of the
  # build machine's (no host package, no host pkg-config file)
  local source="$1" name="$2"
  shift 2
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" cmake -S "$source" -B "$prefix/obj/$name" \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$arch-w64-mingw32-g++-posix" \
    -DCMAKE_RC_COMPILER="$arch-w64-mingw32-windres" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >/dev/null
  cmake --build "$prefix/obj/$name" -j"${KESTRUM_JOBS:-$(nproc)}" >/dev/null
  cmake --install "$prefix/obj/$name" >/dev/null
}

configure_library() {  # configure_library SOURCE NAME OPTION...: the same with the library's
  # configure script, for those whose Debian source has no working CMake files
  local source="$1" name="$2"
  shift 2
  mkdir -p "$prefix/obj/$name"
  (cd "$prefix/obj/$name" && PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" \
    "$source/configure" --host="$arch-w64-mingw32" CC="$cc" --prefix="$prefix" --disable-shared \
    --enable-static "$@" >/dev/null)
}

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
  if [ ! -f "$prefix/lib/libSDL2.a" ]; then
    # SDL2's audio with its Windows drivers (WASAPI, DirectSound, winmm) and the disk and dummy
    # drivers, with SDL's own build files; no video, input or SDL2main: the plug-in plays CD
    # audio and nothing else. No dynamic API (SDL lets it be switched off only in this header):
    # that copy of SDL is the plug-in's alone, never replaced by one an SDL_DYNAMIC_API
    # variable names, and it calls no function of the subsystems left out.
    dynapi="$sdl_src/src/dynapi/SDL_dynapi.h"
    grep -q '^#define SDL_DYNAMIC_API 0 /\* kestrum \*/' "$dynapi" ||
      sed -i '0,/^#ifdef __APPLE__/s//#define SDL_DYNAMIC_API 0 \/* kestrum *\/\n&/' "$dynapi"
    cmake -S "$sdl_src" -B "$prefix/obj/sdl2" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_CXX_COMPILER="$arch-w64-mingw32-g++-posix" -DCMAKE_RC_COMPILER="$arch-w64-mingw32-windres" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix/obj/sdl2-install" \
      -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_CCACHE=OFF \
      -DSDL_VIDEO=OFF -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
      -DSDL_POWER=OFF -DSDL_SENSOR=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF >/dev/null
    cmake --build "$prefix/obj/sdl2" -j"${KESTRUM_JOBS:-$(nproc)}" >/dev/null
    cmake --install "$prefix/obj/sdl2" >/dev/null
    rm -rf "$prefix/include/SDL2"
    cp -r "$prefix/obj/sdl2-install/include/SDL2" "$prefix/include/"
    cp "$prefix/obj/sdl2-install/lib/libSDL2.a" "$prefix/lib/"
  fi
  if [ ! -f "$prefix/lib/libpugixml.a" ]; then
    mkdir -p "$prefix/obj/pugixml"
    "$arch-w64-mingw32-g++-posix" -O2 -c "$pugixml_src/src/pugixml.cpp" -o "$prefix/obj/pugixml/pugixml.o"
    "$ar" rcs "$prefix/lib/libpugixml.a" "$prefix/obj/pugixml/pugixml.o"
    cp "$pugixml_src/src/pugixml.hpp" "$pugixml_src/src/pugiconfig.hpp" "$prefix/include/"
  fi
  # libsndfile reads the audio files of cue sheets; its codecs first, each where the next finds it.
  # A lossy file must decode to the very samples the Linux build gives (the same sectors and
  # hashes on both systems): floating point in SSE registers on 32-bit Windows too, as on
  # x86-64 (x87's wider registers round otherwise), and libvorbis with the flags its own
  # build gives it on Linux, which Debian's package keeps (-ffast-math among them).
  float_flags=""
  if [ "$arch" = i686 ]; then float_flags="-msse2 -mfpmath=sse"; fi
  if [ ! -f "$prefix/lib/libogg.a" ]; then
    cmake_library "$ogg_src" ogg -DINSTALL_DOCS=OFF
  fi
  if [ ! -f "$prefix/lib/libvorbis.a" ]; then
    cmake_library "$vorbis_src" vorbis -DCMAKE_BUILD_TYPE= \
      -DCMAKE_C_FLAGS="-O2 -ffast-math -mno-ieee-fp -fsigned-char -D_REENTRANT $float_flags"
  fi
  if [ ! -f "$prefix/lib/libopus.a" ]; then
    # Debian's source leaves out a file its CMake build includes. No stack protector and no
    # fortified string calls (its configure adds them unless _FORTIFY_SOURCE is set): mingw's
    # need libssp, a DLL of its own.
    configure_library "$opus_src" opus --disable-doc --disable-extra-programs --disable-stack-protector \
      CPPFLAGS=-D_FORTIFY_SOURCE=0 CFLAGS="-O2 $float_flags"
    make -C "$prefix/obj/opus" -j"${KESTRUM_JOBS:-$(nproc)}" install >/dev/null
  fi
  if [ ! -f "$prefix/lib/libmpg123.a" ]; then
    # The decoding library alone (no output library or programs).
    cmake_library "$mpg123_src/ports/cmake" mpg123 -DBUILD_LIBOUT123=OFF -DBUILD_PROGRAMS=OFF \
      -DCMAKE_C_FLAGS="$float_flags"
  fi
  if [ ! -f "$prefix/lib/libmp3lame.a" ]; then
    # libsndfile's MP3 support wants LAME's encoder beside mpg123; no front end or decoder.
    configure_library "$lame_src" lame --disable-frontend --disable-decoder --disable-gtktest
    make -C "$prefix/obj/lame/libmp3lame" -j"${KESTRUM_JOBS:-$(nproc)}" install >/dev/null
    make -C "$prefix/obj/lame/include" install >/dev/null
  fi
  if [ ! -f "$prefix/lib/libsndfile.a" ]; then
    # No programs, examples or packaging; FLAC is the static libFLAC above.
    cmake_library "$sndfile_src" sndfile -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF \
      -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DCMAKE_C_FLAGS="-DFLAC__NO_DLL $float_flags"
  fi
done
echo "Windows libraries in $root"
