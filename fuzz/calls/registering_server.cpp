// The one COM server of the scratch devices: it registers nothing and says so
// with success, so that a fuzzed CeRegisterCOM can take its whole path
// without any effect outside the call.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() { return 0; }
