#pragma once
// How an exported entry point is declared. 32-bit Windows hosts call plug-ins through
// __stdcall pointers (the called function pops its arguments); everywhere else the
// platform's one C convention applies. The Windows export table comes from cdrkestrum.def,
// with undecorated names and fixed ordinals; on Linux the visibility attribute exports.
#if defined(_WIN32)
#define KESTRUM_EXPORT extern "C"
#if defined(_WIN64)
#define KESTRUM_CALL
#else
#define KESTRUM_CALL __stdcall
#endif
#else
#define KESTRUM_EXPORT extern "C" __attribute__((visibility("default")))
#define KESTRUM_CALL
#endif
