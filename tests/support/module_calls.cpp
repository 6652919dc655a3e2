#include "module_calls.h"
#include "marvox/text/utf16.h"

#include <gtest/gtest.h>

namespace marvox::testing {

ModuleCalls::ModuleCalls() : module_(host::RemoteModule::Load(platform::DefaultPlatform(), host::DefaultModulePath())) {
  if (!module_) ADD_FAILURE() << "cannot load " << host::DefaultModulePath().string();
}

bool ModuleCalls::Exports(std::string_view name) const {
  const auto* call = FindRemoteCall(name);
  return module_ && call && module_->Has(*call);
}

Bytes ModuleCalls::Call(std::string_view name, const Bytes& request) const {
  const auto* call = FindRemoteCall(name);
  if (!call || !Exports(name)) {
    ADD_FAILURE() << name << " is not exported by the module";
    return {};
  }
  const auto outcome = module_->Invoke(*call, request);
  EXPECT_EQ(outcome.result, 0) << name;
  for (const auto& breach : outcome.breaches) ADD_FAILURE() << name << ": " << breach;
  return outcome.reply;
}

const ModuleCalls& Module() {
  static const ModuleCalls module;
  return module;
}

Bytes Utf16(std::u16string_view text) {
  Bytes bytes;
  text::AppendUtf16Le(bytes, text);
  return bytes;
}

std::string Utf16Text(std::u16string_view text) {
  const auto bytes = Utf16(text);
  return std::string(bytes.begin(), bytes.end());
}

Bytes Fields(std::initializer_list<std::u16string_view> fields) {
  std::u16string joined;
  std::size_t index = 0;
  for (const auto field : fields) {
    if (index++ > 0) joined += u'\t';
    joined += field;
  }
  return Utf16(joined);
}

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace marvox::testing
