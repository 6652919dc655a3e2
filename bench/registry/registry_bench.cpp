// Registry values set and read through the module, beside the same value
// set and read directly (bare_registry.h): on an existing key, two names
// deep, with an existing value. Under Windows also beside the registry
// functions with the key opened and closed around each, as the calls must.
#include <memory>
#include <stdexcept>
#include <vector>

#include "bare_registry.h"
#include "bench_device.h"
#include "bench_runner.h"
#include "marvox/platform/platform.h"

namespace marvox::bench {
namespace {

constexpr std::u16string_view kRoot = u"HKEY_LOCAL_MACHINE";
constexpr platform::RegistryKey kLocalMachine = 0x80000002;
constexpr std::u16string_view kKeyPath = u"Software\\Bench";
constexpr std::u16string_view kValueName = u"BenchValue";
// Two texts of one length, set in turn, so that every set changes the value:
// a set of the text a value has already changes nothing and writes nothing.
constexpr std::u16string_view kTexts[] = {u"a value of a few words, as panels keep them 1",
                                          u"a value of a few words, as panels keep them 2"};

// The benchmark's device with the key and its value made through the module;
// on Windows the key is removed again with the object.
struct BenchValue {
  BenchDevice device;
  ModuleCaller module;
  std::unique_ptr<BareRegistryValue> bare;

  BenchValue() {
    if (module.Call("CeSetRegValue", Fields({kRoot, kKeyPath, u"", kValueName, kTexts[0]})) != Bytes{6, '0'}) {
      throw std::runtime_error("the module cannot set the benchmark's value");
    }
    bare = std::make_unique<BareRegistryValue>(kKeyPath, kValueName);
  }
  ~BenchValue() {
    bare.reset();
    platform::DefaultPlatform().registry.DeleteTree(kLocalMachine, kKeyPath);
  }
};

Contenders SetOfAnExistingValue() {
  auto value = std::make_shared<BenchValue>();
  const std::vector<Bytes> requests = {Fields({kRoot, kKeyPath, u"", kValueName, kTexts[0]}),
                                       Fields({kRoot, kKeyPath, u"", kValueName, kTexts[1]})};
  auto moduleTurn = std::make_shared<std::size_t>(0), bareTurn = std::make_shared<std::size_t>(0);
  Contenders contenders{
      {"module", [value, requests, moduleTurn] { value->module.Call("CeSetRegValue", requests[++*moduleTurn % 2]); }},
      {{"bare set", [value, bareTurn] { value->bare->Set(kTexts[++*bareTurn % 2]); }}},
      20,
  };
#if !MARVOX_SIMULATED_DEVICE
  auto openingTurn = std::make_shared<std::size_t>(0);
  contenders.baselines.push_back({"open + set + close", [value, openingTurn] {
                                    value->bare->SetOpeningTheKey(kTexts[++*openingTurn % 2]);
                                  }});
#endif
  return contenders;
}

Contenders GetOfAnExistingValue() {
  auto value = std::make_shared<BenchValue>();
  const Bytes request = Fields({kRoot, kKeyPath, u"", kValueName});
  Contenders contenders{
      {"module", [value, request] { value->module.Call("CeGetRegValue", request); }},
      {{"bare get", [value] { value->bare->Get(); }}},
      2000,
  };
#if !MARVOX_SIMULATED_DEVICE
  contenders.baselines.push_back({"open + get + close", [value] { value->bare->GetOpeningTheKey(); }});
#endif
  return contenders;
}

}  // namespace
}  // namespace marvox::bench

int main(int argc, char** argv) {
  using namespace marvox::bench;
  return Main(argc, argv, {{"registry set", SetOfAnExistingValue}, {"registry get", GetOfAnExistingValue}});
}
