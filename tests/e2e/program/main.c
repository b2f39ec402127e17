/* End-to-end test program for the emulated machine. It talks to the CD-ROM controller
   directly (polling, no interrupts), prints what the drive answers with the BIOS printf,
   one "E2E ..." line per fact; "E2E INFO" lines carry timing-dependent detail. */
#include "../DiscFacts.h"

typedef unsigned char u8;
typedef unsigned int u32;

void bios_print(const char* text);

#define CD_INDEX (*(volatile u8*)0x1F801800)
#define CD_REG1 (*(volatile u8*)0x1F801801)
#define CD_REG2 (*(volatile u8*)0x1F801802)
#define CD_REG3 (*(volatile u8*)0x1F801803)

enum { CMD_GETSTAT = 0x01, CMD_SETLOC = 0x02, CMD_PLAY = 0x03, CMD_READN = 0x06, CMD_STOP = 0x08,
       CMD_PAUSE = 0x09, CMD_SETMODE = 0x0E, CMD_GETLOCP = 0x11, CMD_GETTN = 0x13, CMD_GETTD = 0x14 };
enum { STAT_PLAY = 0x80 };
enum { POLL_LIMIT = 4000000 };

void* memset(void* to, int value, unsigned long n) {
  u8* p = (u8*)to;
  while (n--) *p++ = (u8)value;
  return to;
}
void* memcpy(void* to, const void* from, unsigned long n) {
  u8* p = (u8*)to;
  const u8* q = (const u8*)from;
  while (n--) *p++ = *q++;
  return to;
}

/* ---- text output ---- */
static char line[160];
static u32 lineLength;

static void put(const char* s) {
  while (*s && lineLength < sizeof line - 2) line[lineLength++] = *s++;
}
static void putHex(u32 value, int digits) {
  static const char hex[] = "0123456789abcdef";
  while (digits--) {
    if (lineLength < sizeof line - 2) line[lineLength++] = hex[(value >> (digits * 4)) & 15];
  }
}
static void putDec(u32 value) {
  char digits[12];
  int n = 0;
  do { digits[n++] = (char)('0' + value % 10); value /= 10; } while (value);
  while (n--) if (lineLength < sizeof line - 2) line[lineLength++] = digits[n];
}
static void endLine(void) {
  line[lineLength++] = '\n';
  line[lineLength] = 0;
  bios_print(line);
  lineLength = 0;
}

/* ---- disc times ---- */
static u32 fromBCD(u8 b) { return (u32)(b >> 4) * 10 + (b & 15); }
static u8 toBCD(u32 v) { return (u8)(((v / 10) << 4) | (v % 10)); }
/* Frames counted from disc time 00:00:00. */
static u32 framesOf(u8 m, u8 s, u8 f) { return (fromBCD(m) * 60 + fromBCD(s)) * 75 + fromBCD(f); }
static void putTime(u32 frames) {
  putHex(toBCD(frames / 75 / 60), 2); put(":");
  putHex(toBCD(frames / 75 % 60), 2); put(":");
  putHex(toBCD(frames % 75), 2);
}

/* ---- the controller ---- */
static u8 response[16];
static u32 responseLength;
static u32 failures;
static u32 quiet; /* failures expected: neither counted nor printed */

static void acknowledge(void) {
  CD_INDEX = 1;
  CD_REG3 = 0x1F;
}

/* Waits for an interrupt of the controller; 0 on timeout. The response is kept. */
static u32 waitInterrupt(void) {
  u32 i;
  for (i = 0; i < POLL_LIMIT; ++i) {
    u32 type;
    CD_INDEX = 1;
    type = CD_REG3 & 7;
    if (type) {
      responseLength = 0;
      while ((CD_INDEX & 0x20) && responseLength < sizeof response) response[responseLength++] = CD_REG1;
      return type;
    }
  }
  return 0;
}

/* Waits for one of the wanted interrupt types, acknowledging sector interrupts (type 1) of a
   read that is still running. */
static u32 waitFor(u32 wanted) {
  for (;;) {
    u32 type = waitInterrupt();
    if (type == 0 || (type == 1 && wanted != 1)) {
      if (type == 0) return 0;
      acknowledge();
      continue;
    }
    return type;
  }
}

static void reportFailure(u8 cmd, u32 type) {
  if (quiet) return;
  ++failures;
  put("E2E ERROR cmd "); putHex(cmd, 2); put(" int "); putDec(type);
  if (responseLength) { put(" answer "); putHex(response[0], 2); }
  if (responseLength > 1) { put(" "); putHex(response[1], 2); }
  endLine();
}

/* Sends a command; waits for its first answer (type 3). Commands that answer twice
   (Stop, Pause) wait for the second one (type 2) too. 1 on success. */
static u32 command(u8 cmd, const u8* params, u32 count) {
  u32 i, type;
  for (i = 0; i < POLL_LIMIT && (CD_INDEX & 0x80); ++i) {}
  CD_INDEX = 1;
  CD_REG3 = 0x1F;
  CD_REG3 = 0x40;
  CD_INDEX = 0;
  for (i = 0; i < count; ++i) CD_REG2 = params[i];
  CD_REG1 = cmd;
  type = waitFor(3);
  acknowledge();
  if (type != 3) { reportFailure(cmd, type); return 0; }
  if (cmd == CMD_STOP || cmd == CMD_PAUSE) {
    u8 first = response[0];
    type = waitFor(2);
    acknowledge();
    if (type != 2) { reportFailure(cmd, type); return 0; }
    response[1] = response[0];
    response[0] = first;
  }
  return 1;
}

static u32 setLocation(u32 frames) {
  u8 p[3];
  p[0] = toBCD(frames / 75 / 60);
  p[1] = toBCD(frames / 75 % 60);
  p[2] = toBCD(frames % 75);
  return command(CMD_SETLOC, p, 3);
}

/* Reads the sector at the disc time: mode 0x00 gives its 2048 data bytes, 0x20 the 2340
   bytes after the sync pattern. 1 on success. */
static u8 sector[2340];
static u32 readSector(u32 frames, u8 mode, u32 size) {
  u32 i, type;
  if (!command(CMD_SETMODE, &mode, 1) || !setLocation(frames) || !command(CMD_READN, 0, 0)) return 0;
  type = waitFor(1);
  if (type != 1) { acknowledge(); reportFailure(CMD_READN, type); command(CMD_PAUSE, 0, 0); return 0; }
  CD_INDEX = 0;
  CD_REG3 = 0x80;
  for (i = 0; i < size; ++i) sector[i] = CD_REG2;
  CD_INDEX = 0;
  CD_REG3 = 0x00;
  acknowledge();
  return command(CMD_PAUSE, 0, 0);
}

static u32 le32(const u8* p) { return p[0] | (p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }

/* ---- the checks ---- */
static u32 trackCount;
static u32 trackStart[100]; /* frames; [0] is the lead-out */

static void tableOfContents(void) {
  u32 t;
  trackCount = 0;
  if (!command(CMD_GETTN, 0, 0)) return;
  put("E2E TN "); putHex(response[1], 2); put(" "); putHex(response[2], 2); endLine();
  trackCount = fromBCD(response[2]);
  if (trackCount > 99) trackCount = 99;
  for (t = 0; t <= trackCount; ++t) {
    u8 track = toBCD(t);
    if (!command(CMD_GETTD, &track, 1)) { trackStart[t] = 0; continue; }
    trackStart[t] = framesOf(response[1], response[2], 0);
    put("E2E TD "); putHex(track, 2); put(" "); putHex(response[1], 2); put(" "); putHex(response[2], 2); endLine();
  }
}

static void payloadFile(void) {
  u32 root, rootSize, offset, extent = 0, size = 0, found = 0, done, matching = 0, sum = 2166136261u;
  if (!readSector(150 + 16, 0x00, 2048)) return;
  if (sector[0] != 1 || sector[1] != 'C' || sector[2] != 'D' || sector[3] != '0' || sector[4] != '0' ||
      sector[5] != '1') {
    put("E2E FILE no volume descriptor"); endLine();
    return;
  }
  root = le32(sector + 156 + 2);
  rootSize = le32(sector + 156 + 10);
  if (rootSize > 2048) rootSize = 2048;
  if (!readSector(150 + root, 0x00, 2048)) return;
  for (offset = 0; offset < rootSize && sector[offset] != 0; offset += sector[offset]) {
    const u8* record = sector + offset;
    const char* want = E2E_PAYLOAD_NAME;
    u32 n = record[32], k;
    for (k = 0; k < n && want[k] && record[33 + k] == (u8)want[k]; ++k) {}
    if (k == n && want[k] == 0) {
      extent = le32(record + 2);
      size = le32(record + 10);
      found = 1;
      break;
    }
  }
  if (!found) { put("E2E FILE " E2E_PAYLOAD_NAME " not found"); endLine(); return; }
  put("E2E INFO file lba "); putDec(extent); endLine();
  for (done = 0; done < size; ++extent) {
    u32 i, part = size - done > 2048 ? 2048 : size - done;
    if (!readSector(150 + extent, 0x00, 2048)) break;
    for (i = 0; i < part; ++i) {
      if (sector[i] == e2ePayloadByte(done + i)) ++matching;
      sum ^= sector[i];
      sum *= 16777619u;
    }
    done += part;
  }
  put("E2E FILE " E2E_PAYLOAD_NAME " size "); putDec(size); put(" matching "); putDec(matching);
  put(" sum "); putHex(sum, 8); endLine();
}

static void sectorSums(void) {
  u32 t;
  for (t = 1; t <= trackCount; ++t) {
    u32 next = t < trackCount ? trackStart[t + 1] : trackStart[0];
    u32 which;
    for (which = 0; which < 2; ++which) {
      u32 at = which == 0 ? trackStart[t] : next - 1;
      put("E2E SEC "); putHex(toBCD(t), 2); put(which == 0 ? " first " : " last "); putTime(at);
      if (readSector(at, 0x20, 2340)) {
        put(" sum "); putHex(e2eChecksum(sector, 2340), 8);
      } else {
        put(" unreadable");
      }
      endLine();
    }
  }
}

/* Starts reading at the disc time and asks GetlocP while the drive reads (the host answers
   the index as 0 once it neither reads nor plays); q receives the 8 bytes: track, index,
   relative time, absolute time, BCD. 1 on success. */
static u32 getlocWhileReading(u32 frames, u8* q) {
  u8 mode = 0x00;
  u32 type, i, ok;
  if (!command(CMD_SETMODE, &mode, 1) || !setLocation(frames) || !command(CMD_READN, 0, 0)) return 0;
  type = waitFor(1);
  acknowledge();
  if (type != 1) { reportFailure(CMD_READN, type); command(CMD_PAUSE, 0, 0); return 0; }
  ok = command(CMD_GETLOCP, 0, 0);
  for (i = 0; i < 8; ++i) q[i] = i < responseLength ? response[i] : 0;
  return command(CMD_PAUSE, 0, 0) && ok;
}

static void putBytes(const u8* bytes, u32 count) {
  u32 i;
  for (i = 0; i < count; ++i) { put(" "); putHex(bytes[i], 2); }
}

/* Subchannel Q in the data track: track 1, index 1, an absolute time among the sectors just
   read, and a relative time that is the absolute time less 00:02:00. */
static void subchannelInDataTrack(void) {
  enum { AT = 150 + 30 };
  u8 q[8];
  u32 absolute, relative;
  if (!getlocWhileReading(AT, q)) return;
  put("E2E INFO subq data"); putBytes(q, 8); endLine();
  absolute = framesOf(q[5], q[6], q[7]);
  relative = framesOf(q[2], q[3], q[4]);
  put("E2E SUBQ data track "); putHex(q[0], 2); put(" index "); putHex(q[1], 2);
  put(" absolute "); putDec(absolute >= AT && absolute < AT + 10);
  put(" relative "); putDec(relative + 150 == absolute); endLine();
}

/* What the host reports at E2E_SBI_PROBE, where a test may lay an .sbi record: detail only. */
static void subchannelProbe(void) {
  u8 q[8];
  if (!getlocWhileReading(E2E_SBI_PROBE, q)) return;
  put("E2E INFO subq probe "); putTime(E2E_SBI_PROBE); put(" getlocp"); putBytes(q, 8); endLine();
}

static void audio(void) {
  volatile u32 delay;
  u32 at, inside, playing, i;
  if (trackCount < 2) { put("E2E PLAY no audio track"); endLine(); return; }
  if (!setLocation(trackStart[2]) || !command(CMD_PLAY, 0, 0)) return;
  for (delay = 0; delay < 1500000; ++delay) {} /* about a second of play */
  if (!command(CMD_GETSTAT, 0, 0)) return;
  playing = (response[0] & STAT_PLAY) != 0;
  if (!command(CMD_GETLOCP, 0, 0)) return;
  at = framesOf(response[5], response[6], response[7]);
  inside = at >= trackStart[2] && at < (trackCount > 2 ? trackStart[3] : trackStart[0]);
  put("E2E INFO getlocp");
  for (i = 0; i < responseLength; ++i) { put(" "); putHex(response[i], 2); }
  endLine();
  put("E2E PLAY track "); putHex(response[0], 2); put(" index "); putHex(response[1], 2);
  put(" playing "); putDec(playing); put(" inside "); putDec(inside);
  put(" relative "); putDec(framesOf(response[2], response[3], response[4]) + trackStart[2] == at); endLine();
  if (!command(CMD_STOP, 0, 0)) return;
  if (!command(CMD_GETSTAT, 0, 0)) return;
  put("E2E STOP playing "); putDec((response[0] & STAT_PLAY) != 0); endLine();
}

#ifdef E2E_DISC_CHANGE
/* The program of disc 1 of a game of two discs: waits for the drive's lid to open and close
   (the player changes the disc), then reads a file that only disc 2 holds. While the new
   disc spins up the drive answers "not ready": the read is tried again until it answers. */
static u32 shellOpen(void) { return command(CMD_GETSTAT, 0, 0) && (response[0] & 0x10) != 0; }

static u32 readQuietly(u32 frames) {
  u8 mode = 0x00;
  u32 ok;
  quiet = 1;
  ok = command(CMD_SETMODE, &mode, 1) && setLocation(frames) && command(CMD_READN, 0, 0);
  if (ok) {
    u32 i, type = waitFor(1);
    if (type == 1) {
      CD_INDEX = 0;
      CD_REG3 = 0x80;
      for (i = 0; i < 2048; ++i) sector[i] = CD_REG2;
      CD_INDEX = 0;
      CD_REG3 = 0x00;
    }
    acknowledge();
    ok = type == 1 && command(CMD_PAUSE, 0, 0);
  }
  quiet = 0; /* "not ready" while the new disc spins up is expected here */
  return ok;
}

static void secondDiscFile(void) {
  u32 attempt, offset, root, rootSize;
  for (attempt = 0; attempt < 100 && !readQuietly(150 + 16); ++attempt) {
    volatile u32 delay;
    for (delay = 0; delay < 300000; ++delay) {} /* a fifth of a second */
  }
  if (attempt == 100) { put("E2E DISC2 the drive never became ready"); endLine(); return; }
  root = le32(sector + 156 + 2);
  rootSize = le32(sector + 156 + 10);
  if (rootSize > 2048) rootSize = 2048;
  if (!readQuietly(150 + root)) { put("E2E DISC2 root unreadable"); endLine(); return; }
  for (offset = 0; offset < rootSize && sector[offset] != 0; offset += sector[offset]) {
    const u8* record = sector + offset;
    const char* want = "DISC2.TXT;1";
    u32 n = record[32], k, size;
    for (k = 0; k < n && want[k] && record[33 + k] == (u8)want[k]; ++k) {}
    if (k != n || want[k] != 0) continue;
    size = le32(record + 10);
    if (!readQuietly(150 + le32(record + 2))) { put("E2E DISC2 file unreadable"); endLine(); return; }
    put("E2E DISC2 read: ");
    for (k = 0; k < size && k < 60 && sector[k] >= ' '; ++k) { char c[2] = {(char)sector[k], 0}; put(c); }
    endLine();
    return;
  }
  put("E2E DISC2 no DISC2.TXT: still disc 1"); endLine();
}

int main(void) {
  u32 polls;
  put("E2E BEGIN"); endLine();
  put("E2E LID WAIT"); endLine();
  for (polls = 0; !shellOpen(); ++polls) {}
  put("E2E LID OPEN"); endLine();
  for (polls = 0; shellOpen(); ++polls) {}
  put("E2E LID CLOSED"); endLine();
  secondDiscFile();
  put("E2E END failures "); putDec(failures); endLine();
  return 0;
}
#else
int main(void) {
  put("E2E BEGIN"); endLine();
  tableOfContents();
  payloadFile();
  sectorSums();
  subchannelInDataTrack();
  subchannelProbe();
  audio();
  put("E2E END failures "); putDec(failures); endLine();
  return 0;
}
#endif
