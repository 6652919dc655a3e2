#pragma once

// The simulated device's core library: the functions that the module finds
// by name in "coredll", each in a file of its own.
#define CORE_EXPORT extern "C" __attribute__((visibility("default")))
