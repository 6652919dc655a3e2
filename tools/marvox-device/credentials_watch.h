#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "connection.h"
#include "marvox/host_platform/file_identity.h"
#include "marvox/tls/outcome.h"

namespace marvox::service {

// The token and TLS settings that new connections are served with, as the
// service's files hold them: each file's identity and change time are looked
// at (no read) as a connection is taken, and the files are read again when
// either changed, so that a renewed token, and key, serve from the next
// connection on without a restart. Used on the network thread only.
class CredentialsWatch {
public:
  // Reads the files as they are now.
  using Reader = std::function<tls::Outcome<ServiceCredentials>()>;

  CredentialsWatch(std::vector<std::filesystem::path> files, ServiceCredentials first, Reader read, ServiceLog& log);

  // For a new connection; a new token comes with the next generation.
  std::shared_ptr<const ServiceCredentials> Current();

private:
  std::vector<std::optional<platform::FileIdentity>> Identities() const;

  const std::vector<std::filesystem::path> files_;
  std::vector<std::optional<platform::FileIdentity>> seen_;
  std::shared_ptr<const ServiceCredentials> current_;
  Reader read_;
  ServiceLog& log_;
};

}  // namespace marvox::service
