// A silent sound processor plug-in for the host. It plays nothing; the CD audio the host hands
// it (read through the CD-ROM plug-in's CDRreadCDDA) is appended to the file named by
// KESTRUM_E2E_SPU_CDDA, for the test to check.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#define KESTRUM_SPU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
uint16_t registers[0x200];
uint16_t memory[256 * 1024];
uint32_t address;
int cddaFile = -1;

void closeCdda() {
  if (cddaFile >= 0) close(cddaFile);
  cddaFile = -1;
}
}  // namespace

KESTRUM_SPU_EXPORT const char* PSEgetLibName() { return "KestrumCDR e2e silent SPU"; }
KESTRUM_SPU_EXPORT uint32_t PSEgetLibType() { return 4; }
KESTRUM_SPU_EXPORT uint32_t PSEgetLibVersion() { return 0x010000; }

KESTRUM_SPU_EXPORT long SPUinit() { return 0; }
KESTRUM_SPU_EXPORT long SPUopen() {
  closeCdda();
  if (const char* name = std::getenv("KESTRUM_E2E_SPU_CDDA"); name && *name) {
    cddaFile = open(name, O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  return 0;
}
KESTRUM_SPU_EXPORT long SPUclose() {
  closeCdda();
  return 0;
}
KESTRUM_SPU_EXPORT long SPUshutdown() { return SPUclose(); }
KESTRUM_SPU_EXPORT long SPUconfigure() { return 0; }
KESTRUM_SPU_EXPORT void SPUabout() {}
KESTRUM_SPU_EXPORT long SPUtest() { return 0; }

// Registers read back what was written, so status polling sees its own writes.
KESTRUM_SPU_EXPORT void SPUwriteRegister(unsigned long reg, unsigned short value) {
  registers[(reg >> 1) & 0x1FF] = value;
  if ((reg & 0xFFF) == 0xDA6) address = static_cast<uint32_t>(value) << 2;
}
KESTRUM_SPU_EXPORT unsigned short SPUreadRegister(unsigned long reg) { return registers[(reg >> 1) & 0x1FF]; }
KESTRUM_SPU_EXPORT void SPUwriteDMA(unsigned short value) { memory[(address++) & 0x3FFFF] = value; }
KESTRUM_SPU_EXPORT unsigned short SPUreadDMA() { return memory[(address++) & 0x3FFFF]; }
KESTRUM_SPU_EXPORT void SPUwriteDMAMem(unsigned short* from, int count) {
  while (count-- > 0) SPUwriteDMA(*from++);
}
KESTRUM_SPU_EXPORT void SPUreadDMAMem(unsigned short* to, int count) {
  while (count-- > 0) *to++ = SPUreadDMA();
}
KESTRUM_SPU_EXPORT void SPUplayADPCMchannel(void*) {}
KESTRUM_SPU_EXPORT long SPUfreeze(uint32_t, void*) { return 0; }
KESTRUM_SPU_EXPORT void SPUregisterCallback(void (*)()) {}
KESTRUM_SPU_EXPORT void SPUregisterCDDAVolume(void (*)(unsigned short, unsigned short)) {}
KESTRUM_SPU_EXPORT void SPUasync(uint32_t) {}
KESTRUM_SPU_EXPORT void SPUplayCDDAchannel(short* samples, int bytes) {
  if (cddaFile >= 0 && samples && bytes > 0) {
    if (write(cddaFile, samples, static_cast<size_t>(bytes)) < 0) closeCdda();
  }
}
