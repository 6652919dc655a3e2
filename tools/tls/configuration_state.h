#pragma once
#include <mbedtls/ssl.h>

#include <memory>
#include <string>

#include "credentials_state.h"
#include "marvox/tls/configuration.h"
#include "mbedtls_owned.h"

namespace marvox::tls {

class ConfigurationState {
public:
  bool IsClient() const { return settings->endpoint == MBEDTLS_SSL_IS_CLIENT; }

  Owned<mbedtls_ssl_config, mbedtls_ssl_config_init, mbedtls_ssl_config_free> settings;
  std::shared_ptr<const CredentialsState> credentials;  // the server's
  std::string pin;                                      // the client's
};

}  // namespace marvox::tls
