#pragma once
// How a PSEmu Pro host calls the plug-in's exports: __stdcall on 32-bit Windows, the one
// convention of 64-bit Windows otherwise.
#if defined(_WIN64)
#define HOSTCALL
#else
#define HOSTCALL __stdcall
#endif
