#pragma once
#include <string>

// mbedTLS's contexts as objects that free themselves, and its error codes in
// words.
namespace marvox::tls {

template <typename Context, void (*Init)(Context*), void (*Free)(Context*)>
class Owned {
public:
  Owned() { Init(&context_); }
  ~Owned() { Free(&context_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Context* get() { return &context_; }
  const Context* get() const { return &context_; }
  Context* operator->() { return &context_; }
  const Context* operator->() const { return &context_; }

private:
  Context context_;
};

// mbedTLS's own words for an error code, with the code, such as
// "SSL - The requested feature is not available (-0x7080)".
std::string MbedtlsWords(int code);

// Overwrites text that held a secret before its memory is given back.
void Zeroize(std::string& text);

}  // namespace marvox::tls
