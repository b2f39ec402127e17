/* What the test disc holds, shared by the disc builder (host, C++) and the test program
   (emulated machine, C): the payload file's bytes and the checksum both sides print. */
#ifndef KESTRUM_E2E_DISC_FACTS_H
#define KESTRUM_E2E_DISC_FACTS_H

#define E2E_PAYLOAD_NAME "FILE.DAT;1"
/* Not a multiple of 2048, so the file's last sector is partly used. */
#define E2E_PAYLOAD_SIZE 5000u

/* Byte i of the payload file: depends on the position inside and across sectors. */
static inline unsigned char e2ePayloadByte(unsigned int i) {
  return (unsigned char)((i * 31u + (i >> 11) * 101u + (i >> 8) * 7u + 0x5Au) & 0xFFu);
}

/* The disc time (frames from 00:00:00) at which the test program reports the subchannel Q
   the host gives it, for a test that lays an .sbi record there. */
#define E2E_SBI_PROBE (150u + 50u)

/* FNV-1a, 32 bits. */
static inline unsigned int e2eChecksum(const unsigned char* bytes, unsigned int count) {
  unsigned int h = 2166136261u;
  unsigned int i;
  for (i = 0; i < count; ++i) {
    h ^= bytes[i];
    h *= 16777619u;
  }
  return h;
}

/* Audio sectors: left sample n of the sector at image position lba (disc time minus 00:02:00),
   right sample its complement; a hash of the sample's place, so that no run of samples
   appears anywhere else on the disc. */
static inline unsigned short e2eAudioSample(unsigned int lba, unsigned int n) {
  unsigned int x = lba * 588u + n + 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return (unsigned short)(x & 0xFFFFu);
}

#endif
