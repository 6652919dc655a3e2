#pragma once

// Windows only: the calling convention of the system's API (WINAPI), for
// entry points that programs written against it call: on x86 the callee
// clears its arguments from the stack, elsewhere there is one convention.
#if defined(__i386__)
#define MARVOX_WINAPI __stdcall
#else
#define MARVOX_WINAPI
#endif
