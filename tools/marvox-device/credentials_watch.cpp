#include "credentials_watch.h"

namespace marvox::service {

CredentialsWatch::CredentialsWatch(std::vector<std::filesystem::path> files, ServiceCredentials first, Reader read,
                                   ServiceLog& log)
    : files_(std::move(files)),
      seen_(Identities()),
      current_(std::make_shared<const ServiceCredentials>(std::move(first))),
      read_(std::move(read)),
      log_(log) {}

std::vector<std::optional<platform::FileIdentity>> CredentialsWatch::Identities() const {
  std::vector<std::optional<platform::FileIdentity>> identities;
  for (const auto& file : files_) identities.push_back(platform::IdentityOf(file));
  return identities;
}

std::shared_ptr<const ServiceCredentials> CredentialsWatch::Current() {
  auto now = Identities();
  if (now == seen_) return current_;
  // Read once per change: files that cannot be used are told once, and
  // connections go on with what served before.
  seen_ = std::move(now);
  auto read = read_();
  if (!read.made) {
    log_.Line("warning: the token or key file changed but cannot be used (" + read.problem +
              "): new connections are served as before");
    return current_;
  }
  const bool newToken = read.made->token != current_->token;
  const bool newCertificate = read.made->fingerprint != current_->fingerprint;
  read.made->tokenGeneration = current_->tokenGeneration + (newToken ? 1 : 0);
  current_ = std::make_shared<const ServiceCredentials>(std::move(*read.made));
  if (newToken)
    log_.Line("the token was renewed: new connections must show the new one; those that showed the old one end "
              "after their current call");
  if (newCertificate) log_.Line("new connections are shown the certificate sha256 " + current_->fingerprint);
  return current_;
}

}  // namespace marvox::service
