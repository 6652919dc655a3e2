#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "device_paths.h"
#include "marvox/host_platform/owner_only_files.h"
#include "marvox/sim/device.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"
#include "sim_platform.h"

// A window of the simulated device is a listening local socket of its owner
// process, named in the abstract namespace so that the system drops it with
// the process, however that ends; it takes messages from its user's
// processes only. Beside it, in the device's run folder, a
// file names the window's class, so that other processes can find it; a
// file whose socket nobody listens on any more is a window that is gone.
// Each message is one connection; the owner takes connections one at a
// time, in the order they were made, so messages arrive in the order they
// were posted or sent.
namespace marvox::sim {
namespace {

namespace fs = std::filesystem;
using platform::WindowHandle;

enum class Kind : std::uint32_t { Posted = 1, Sent = 2 };

struct MessageRecord {
  std::uint32_t kind, number, wParam, lParam;
};

fs::path WindowsFolder(const fs::path& device) { return RunTimeFolder(device) / "windows"; }

std::string Hex(std::uint64_t value) {
  std::ostringstream text;
  text << std::hex << value;
  return text.str();
}

// FNV-1a: a stable token of the device, so that two devices never share a
// window name.
std::uint64_t DeviceToken(const fs::path& device) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const unsigned char byte : fs::absolute(device).lexically_normal().string()) {
    hash = (hash ^ byte) * 1099511628211ull;
  }
  return hash;
}

sockaddr_un WindowAddress(const fs::path& device, WindowHandle window, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "marvox-window/" + Hex(DeviceToken(device)) + "/" + Hex(window);
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// A connection to the window's owner, or -1 with errno set.
int Connect(const fs::path& device, WindowHandle window) {
  const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connection < 0) return -1;
  socklen_t length = 0;
  const auto address = WindowAddress(device, window, length);
  while (connect(connection, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    close(connection);
    errno = error;
    return -1;
  }
  return connection;
}

bool WriteAll(int descriptor, const void* bytes, std::size_t size) {
  const auto* next = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t written = send(descriptor, next, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool ReadAll(int descriptor, void* bytes, std::size_t size) {
  auto* next = static_cast<std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t got = read(descriptor, next, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    next += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Connects and hands the message over; -1 when the window is gone.
int Deliver(WindowHandle window, Kind kind, const platform::WindowMessage& message) {
  const auto device = DeviceFolderIfAvailable();
  if (!device) return -1;
  const int connection = Connect(*device, window);
  if (connection < 0) return -1;
  const MessageRecord record{static_cast<std::uint32_t>(kind), message.number, message.wParam, message.lParam};
  if (!WriteAll(connection, &record, sizeof record)) {
    close(connection);
    return -1;
  }
  return connection;
}

// An abstract socket has no file mode to keep others out, and every local
// user may read its name in /proc/net/unix: a window takes messages only
// from processes of its own user, as the system tells them.
bool FromThisUser(int connection) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

std::optional<WindowHandle> HandleFromFileName(const fs::path& file) {
  if (file.extension() != ".class") return std::nullopt;
  try {
    const auto value = std::stoull(file.stem().string(), nullptr, 16);
    if (value != 0) return static_cast<WindowHandle>(value);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

WindowHandle NewWindowHandle() {
  std::random_device random;
  WindowHandle handle = 0;
  while (handle == 0) handle = (static_cast<WindowHandle>(random()) << 32) | random();
  return handle;
}

// Publishes the class file only once it is complete.
bool PublishClass(const fs::path& file, std::u16string_view className) {
  const auto name = text::ToUtf8(className);
  if (!name) return false;
  const fs::path staged = file.string() + ".new";
  if (platform::CreateOwnerOnlyFile(staged)) return false;
  {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out << *name;
    if (!out.flush()) return false;
  }
  std::error_code error;
  fs::rename(staged, file, error);
  return !error;
}

}  // namespace

std::optional<WindowHandle> DeviceWindowManager::FindTopLevel(std::u16string_view className) {
  const auto device = DeviceFolderIfAvailable();
  if (!device) return std::nullopt;
  std::error_code error;
  for (fs::directory_iterator entry(WindowsFolder(*device), error), end; !error && entry != end;
       entry.increment(error)) {
    const auto window = HandleFromFileName(entry->path());
    if (!window) continue;
    std::ifstream in(entry->path(), std::ios::binary);
    const std::string name((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto windowClass = text::FromUtf8(name);
    if (!windowClass || !text::EqualsIgnoreCase(*windowClass, className)) continue;
    const int probe = Connect(*device, *window);
    if (probe >= 0) {
      close(probe);  // the owner reads an empty connection and ignores it
      return window;
    }
    if (errno == ECONNREFUSED || errno == ENOENT) {
      std::error_code ignored;
      fs::remove(entry->path(), ignored);  // its owner is gone
    }
  }
  return std::nullopt;
}

bool DeviceWindowManager::Post(WindowHandle window, const platform::WindowMessage& message) {
  const int connection = Deliver(window, Kind::Posted, message);
  if (connection < 0) return false;
  close(connection);
  return true;
}

std::int64_t DeviceWindowManager::Send(WindowHandle window, const platform::WindowMessage& message) {
  const int connection = Deliver(window, Kind::Sent, message);
  if (connection < 0) return 0;
  std::int64_t result = 0;
  if (!ReadAll(connection, &result, sizeof result)) result = 0;  // the owner ended before it answered
  close(connection);
  return result;
}

bool DeviceWindowManager::HostWindow(std::u16string_view className, const platform::MessageHandler& handler) {
  const auto device = DeviceFolderIfAvailable();
  if (!device) return false;
  platform::MakeOwnerOnlyFolders(WindowsFolder(*device));
  const WindowHandle window = NewWindowHandle();
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  socklen_t length = 0;
  const auto address = WindowAddress(*device, window, length);
  const fs::path classFile = WindowsFolder(*device) / (Hex(window) + ".class");
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(listener, SOMAXCONN) != 0 ||
      !PublishClass(classFile, className)) {
    close(listener);
    return false;
  }
  bool open = true;
  while (open) {
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    MessageRecord record{};
    if (FromThisUser(connection) && ReadAll(connection, &record, sizeof record) &&
        (record.kind == static_cast<std::uint32_t>(Kind::Posted) || record.kind == static_cast<std::uint32_t>(Kind::Sent))) {
      const bool sent = record.kind == static_cast<std::uint32_t>(Kind::Sent);
      const auto answer = handler(sent ? platform::Delivery::Sent : platform::Delivery::Posted,
                                  {record.number, record.wParam, record.lParam});
      if (sent) WriteAll(connection, &answer.result, sizeof answer.result);
      open = !answer.closeWindow;
    }
    close(connection);
  }
  std::error_code error;
  fs::remove(classFile, error);
  close(listener);
  return !open;  // still open: the system refused further connections
}

}  // namespace marvox::sim
