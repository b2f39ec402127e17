#include "image/TrackTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "base/Exception.h"
    compressTrack(std::move(source), std::move(target), name + row->extension(),
                  indexNameFor(name + row->extension()));
    return 0;
  });
}

void decompressAction(const std::string& extension) {
  callGuarded(0, [&] {
    const CompressedFormat* row = findCompressedFormat(extension);
    if (!row) {
      dialogs().message("Unknown track format: " + extension);
      return 0;
    }
    const auto chosen = dialogs().chooseFile(decompressTitle(*row), decompressPattern(*row), "");
    if (!chosen) return 0;
    const std::string& name = *chosen;
    auto reader = makeCompressedReader(*row);
    reader->openFile(name);
    decompressTrack(decompressedName(name, row->extension()), std::move(reader));
    return 0;
  });
}

}  // namespace kestrum
