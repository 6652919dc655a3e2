#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "host_commands.h"
#include "sanitizers.h"
#include "marvox/version.h"

namespace marvox {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

fs::path OnlyFileEndingIn(const fs::path& folder, const std::string& ending) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().string().ends_with(ending)) found.push_back(entry.path());
  }
  return found.size() == 1 ? found.front() : fs::path();
}

// The section headers of a program or library, as objdump shows them.
std::string Sections(const fs::path& folder, const std::string& objdump, const fs::path& file) {
  const auto run = RunCommand(folder, objdump, {"-h", file.string()});
  return run.status == 0 ? run.output : objdump + " failed: " + run.output;
}

void ExpectStripped(const fs::path& folder, const std::string& objdump, const fs::path& file) {
  const auto sections = Sections(folder, objdump, file);
  EXPECT_NE(sections.find(" .text "), std::string::npos) << file.string() << ": " << sections;
  EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << file.string() << " keeps its debug information";
}

// What readelf tells of an ELF file with option, such as -l for its program
// headers.
std::string ReadElf(const fs::path& folder, const std::string& option, const fs::path& file) {
  const auto run = RunCommand(folder, "readelf", {"-W", option, file.string()});
  return run.status == 0 ? run.output : "readelf failed: " + run.output;
}

bool IsElfFile(const fs::path& file) { return testing::FileText(file).starts_with("\x7F" "ELF"); }

// The checked functions of the C library that a file calls (__memcpy_chk
// and the like), the stack protector's own left out.
std::set<std::string> CheckedFunctions(const std::string& symbols) {
  std::set<std::string> found;
  for (std::size_t at = symbols.find("_chk"); at != std::string::npos; at = symbols.find("_chk", at + 1)) {
    const auto start = symbols.find_last_of(" \n", at) + 1;
    const auto name = symbols.substr(start, at + 4 - start);
    if (name.starts_with("__") && name != "__stack_chk") found.insert(name);
  }
  return found;
}

// The file version of a Windows program's or DLL's version resource, as
// major.minor.patch.build (VS_FIXEDFILEINFO, found by its signature).
std::string ResourceFileVersion(const fs::path& file) {
  const auto bytes = testing::FileText(file);
  const char signature[] = {'\xBD', '\x04', '\xEF', '\xFE'};
  const auto at = bytes.find(std::string_view(signature, 4));
  if (at == std::string::npos || at + 16 > bytes.size()) return "none";
  std::uint32_t high = 0, low = 0;
  std::memcpy(&high, bytes.data() + at + 8, 4);
  std::memcpy(&low, bytes.data() + at + 12, 4);
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) + "." +
         std::to_string(low & 0xFFFF);
}

// The files of the collection as the build assembled it, relative to it.
std::set<std::string> CollectionFiles() {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(MARVOX_COLLECTION_DIR)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), MARVOX_COLLECTION_DIR).generic_string());
  }
  return files;
}

bool HasAnsibleCore() { return fs::exists("/usr/bin/ansible-doc") && fs::exists("/usr/bin/ansible-galaxy"); }

// An Ansible command in a home folder of its own, so that nothing of the
// user's configuration or collections counts.
testing::CommandRun RunAnsible(const fs::path& folder, std::vector<std::string> command,
                               const std::vector<std::string>& variables = {}) {
  std::vector<std::string> arguments = {"-i", "HOME=" + (folder / "home").string(), "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
  arguments.insert(arguments.end(), variables.begin(), variables.end());
  arguments.insert(arguments.end(), command.begin(), command.end());
  return RunCommand(folder, "env", arguments);
}

// A package that CPack made of a build's install, the way scripts/package.sh
// makes it of the release builds, in a scratch folder of its own, where it is
// unpacked too.
struct MadePackage {
  MadePackage(const std::string& name, const fs::path& build, const std::string& ending) : scratch(name) {
    packaging = RunCommand(scratch.path(), MARVOX_CPACK,
                           {"--config", (build / "CPackConfig.cmake").string(), "-B", scratch.path().string()});
    file = OnlyFileEndingIn(scratch.path(), ending);
  }
  fs::path Unpacked() const { return scratch.path() / "unpacked"; }

  testing::ScratchFolder scratch;
  testing::CommandRun packaging;
  fs::path file;
};

// Made once for the suite, by its SetUpTestSuite.
template <typename Suite>
class PackageTest : public ::testing::Test {
protected:
  static void TearDownTestSuite() { made_.reset(); }
  void SetUp() override { ASSERT_FALSE(made_->file.empty()) << made_->packaging.output; }

  static inline std::unique_ptr<MadePackage> made_;
};

// The Debian package of this build, made once for the suite.
class DebianPackage : public PackageTest<DebianPackage> {
protected:
  static void SetUpTestSuite() {
    made_ = std::make_unique<MadePackage>("debian-package", MARVOX_BUILD_DIR, ".deb");
    RunCommand(made_->scratch.path(), "dpkg-deb", {"-x", made_->file.string(), made_->Unpacked().string()});
  }

  static std::set<std::string> CollectionFilesInstalled() {
    std::set<std::string> files;
    for (const auto& file : CollectionFiles())
      files.insert("./usr/" MARVOX_INSTALL_COLLECTIONS_DIR "/ansible_collections/marvox/remote/" + file);
    return files;
  }

  static testing::CommandRun DpkgDeb(std::vector<std::string> arguments) {
    arguments.push_back(made_->file.string());
    return RunCommand(made_->scratch.path(), "dpkg-deb", arguments);
  }
};

TEST_F(DebianPackage, InfoNamesTheVersionTheLicenceAndTheLibrariesTheFilesLink) {
  const auto info = DpkgDeb({"--info"});
  ASSERT_EQ(info.status, 0) << info.output;
  const auto lines = testing::TextLines(info.output);
  const auto field = [&](const std::string& name) {
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(" " + name + ": "); });
    return line == lines.end() ? std::string("(missing)") : line->substr(name.size() + 3);
  };
  EXPECT_EQ(field("Package"), "marvox-remote");
  EXPECT_EQ(field("Version"), kVersion);
  EXPECT_NE(field("Maintainer"), "(missing)");
  // From the shared libraries that its files link.
  for (const auto* library : {"libc6", "libsqlite3-0", "libstdc++6"}) {
    EXPECT_NE(field("Depends").find(library), std::string::npos) << field("Depends");
  }
  EXPECT_NE(info.output.find("License: Apache-2.0"), std::string::npos) << info.output;
}

TEST_F(DebianPackage, HoldsTheToolsWhatTheyLoadTheirDocsAndTheCollectionButNoTestProgram) {
  const auto contents = DpkgDeb({"--contents"});
  ASSERT_EQ(contents.status, 0) << contents.output;
  std::set<std::string> files;
  for (const auto& line : testing::TextLines(contents.output)) {
    if (!line.starts_with("d")) files.insert(line.substr(line.find("./")));
  }
  const std::string programs = "./usr/" MARVOX_INSTALL_PROGRAM_DIR "/";
  const std::string toolFiles = "./usr/" MARVOX_INSTALL_TOOL_FILES_DIR "/";
  const std::string docs = "./usr/" MARVOX_INSTALL_DOC_DIR "/";
  auto expected = CollectionFilesInstalled();
  expected.insert({
                       programs + "marvox-device",
                       programs + "marvox-sim",
                       programs + "marvoxctl",
                       toolFiles + "libmarvoxremote.so",
                       toolFiles + "libmarvoxdevice.so",
                       toolFiles + "marvox-coredll.so",
                       toolFiles + "marvox-coredll-without-RegCopyFile.so",
                       toolFiles + "marvox-runtime",
                       docs + "README.md",
                       docs + "protocol.md",
                       docs + "calls.md",
                       docs + "copyright",
                   });
  EXPECT_EQ(files, expected);
}

TEST_F(DebianPackage, PutsTheAnsibleCollectionWhereAnsibleCoreLooksByDefault) {
  if (!HasAnsibleCore()) GTEST_SKIP() << "ansible-core is not installed (scripts/install-dependencies.sh installs it)";
  const auto defaults = RunAnsible(made_->scratch.path(), {"ansible-config", "dump"});
  const auto lines = testing::TextLines(defaults.output);
  const auto paths = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("COLLECTIONS_PATHS"); });
  ASSERT_NE(paths, lines.end()) << defaults.output;
  EXPECT_NE(paths->find("'/usr/" MARVOX_INSTALL_COLLECTIONS_DIR "'"), std::string::npos) << *paths;

  const auto unpacked = made_->Unpacked() / "usr" / MARVOX_INSTALL_COLLECTIONS_DIR;
  const auto doc = RunAnsible(made_->scratch.path(), {"ansible-doc", "marvox.remote.profile_value"},
                              {"ANSIBLE_COLLECTIONS_PATH=" + unpacked.string()});
  EXPECT_EQ(doc.status, 0) << doc.output;
  EXPECT_NE(doc.output.find("MARVOX.REMOTE.PROFILE_VALUE"), std::string::npos) << doc.output;
}

TEST_F(DebianPackage, CopyrightNamesTheLicenceAndTheEmbeddedLibraries) {
  const auto copyright = testing::FileText(made_->Unpacked() / "usr" / MARVOX_INSTALL_DOC_DIR / "copyright");
  for (const auto* named : {"Apache License, Version 2.0", "CLI11", "nlohmann-json", "Asio", "toml++", "Boost.Beast", "SQLite",
                             "Mbed TLS"}) {
    EXPECT_NE(copyright.find(named), std::string::npos) << named << " is not named:\n" << copyright;
  }
}

TEST_F(DebianPackage, ProgramsAndLibrariesAreStripped) {
  for (const auto& entry : fs::recursive_directory_iterator(made_->Unpacked())) {
    const auto path = entry.path().string();
    if (!entry.is_regular_file() || path.find("/doc/") != std::string::npos ||
        path.find("/" MARVOX_INSTALL_COLLECTIONS_DIR "/") != std::string::npos)
      continue;
    ExpectStripped(made_->scratch.path(), "objdump", entry.path());
  }
}

// The collection's tarball, made by the package step of scripts/package.sh
// from this build's collection, for `ansible-galaxy collection install` on
// other controllers.
class CollectionTarball : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!HasAnsibleCore()) return;
    scratch_ = std::make_unique<testing::ScratchFolder>("collection-tarball");
    packaging_ = RunCommand(scratch_->path(), fs::path(MARVOX_SOURCE_DIR) / "scripts" / "package-collection.sh",
                            {MARVOX_BUILD_DIR, scratch_->path().string()});
    tarball_ = OnlyFileEndingIn(scratch_->path(), ".tar.gz");
  }
  static void TearDownTestSuite() { scratch_.reset(); }
  void SetUp() override {
    if (!HasAnsibleCore()) GTEST_SKIP() << "ansible-core is not installed (scripts/install-dependencies.sh installs it)";
    ASSERT_FALSE(tarball_.empty()) << packaging_.output;
  }

  static inline std::unique_ptr<testing::ScratchFolder> scratch_;
  static inline testing::CommandRun packaging_;
  static inline fs::path tarball_;
};

TEST_F(CollectionTarball, IsNamedAfterTheProjectsVersionAndHoldsTheCollectionWithItsManifest) {
  EXPECT_EQ(tarball_.filename().string(), "marvox-remote-" + std::string(kVersion) + ".tar.gz");
  std::set<std::string> listed;
  for (const auto& line : testing::TextLines(RunCommand(scratch_->path(), "tar", {"-tzf", tarball_.string()}).output)) {
    if (!line.ends_with("/")) listed.insert(line.starts_with("./") ? line.substr(2) : line);
  }
  auto expected = CollectionFiles();
  // ansible-galaxy writes its manifest and the list of files in place of galaxy.yml.
  expected.erase("galaxy.yml");
  expected.insert({"MANIFEST.json", "FILES.json"});
  EXPECT_EQ(listed, expected);
}

TEST_F(CollectionTarball, InstallsOnAnotherControllerAndDocumentsItsModules) {
  const auto collections = scratch_->path() / "controller";
  const auto installed = RunAnsible(scratch_->path(),
                                    {"ansible-galaxy", "collection", "install", "--offline", "-p", collections.string(),
                                     tarball_.string()});
  ASSERT_EQ(installed.status, 0) << installed.output;
  const auto manifest = testing::FileText(collections / "ansible_collections" / "marvox" / "remote" / "MANIFEST.json");
  EXPECT_NE(manifest.find("\"version\": \"" + std::string(kVersion) + "\""), std::string::npos) << manifest;
  const auto listed = RunAnsible(scratch_->path(), {"ansible-doc", "--list", "marvox.remote"},
                                 {"ANSIBLE_COLLECTIONS_PATH=" + collections.string()});
  EXPECT_EQ(listed.status, 0) << listed.output;
  for (const auto* module : {"profile_value", "registry_value", "runtime", "task", "device_info", "registry_save",
                             "com_register", "fleet_command"}) {
    EXPECT_NE(listed.output.find(std::string("marvox.remote.") + module), std::string::npos) << listed.output;
  }
}

// As Debian's own programs are: position-independent, their relocations
// read-only once loaded and every symbol bound at the start.
TEST_F(DebianPackage, EveryElfFileIsBuiltHardened) {
  if (testing::kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' build is not hardened (cmake/Hardening.cmake)";
  std::set<std::string> checked;
  for (const auto& entry : fs::recursive_directory_iterator(made_->Unpacked())) {
    if (!entry.is_regular_file() || !IsElfFile(entry.path())) continue;
    const auto& file = entry.path();
    checked.insert(file.filename().string());
    const auto folder = made_->scratch.path();
    EXPECT_NE(ReadElf(folder, "-h", file).find("Type:                              DYN"), std::string::npos)
        << file.string() << " is not position-independent";
    EXPECT_NE(ReadElf(folder, "-l", file).find("GNU_RELRO"), std::string::npos) << file.string() << " has no RELRO";
    EXPECT_NE(ReadElf(folder, "-d", file).find("BIND_NOW"), std::string::npos) << file.string() << " binds lazily";
  }
  for (const auto* program : {"marvox-device", "marvox-sim", "marvoxctl", "marvox-runtime", "libmarvoxremote.so"}) {
    EXPECT_TRUE(checked.contains(program)) << program << " was not found";
  }
}

// The stack protector and the C library's checked functions (fortify):
// each program calls at least one of those.
TEST_F(DebianPackage, ProgramsHaveTheStackProtectorAndCheckedFunctions) {
  if (testing::kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' build is not hardened (cmake/Hardening.cmake)";
  const auto programs = made_->Unpacked() / "usr" / MARVOX_INSTALL_PROGRAM_DIR;
  for (const auto& program : {programs / "marvox-device", programs / "marvox-sim", programs / "marvoxctl",
                              made_->Unpacked() / "usr" / MARVOX_INSTALL_TOOL_FILES_DIR / "marvox-runtime"}) {
    const auto symbols = ReadElf(made_->scratch.path(), "--dyn-syms", program);
    EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos) << program.string() << " has no stack protector";
    EXPECT_FALSE(CheckedFunctions(symbols).empty()) << program.string() << " calls no checked function";
  }
}

// The ZIP of the Windows build, when that build and its 32-bit build, whose
// rapi.dll it holds too, have been made.
class WindowsArchive : public PackageTest<WindowsArchive> {
protected:
  static void SetUpTestSuite() {
    const fs::path build = MARVOX_WINDOWS_BUILD_DIR;
    if (!fs::exists(build / "CPackConfig.cmake") || !fs::exists(build / "bin" / "marvox-device.exe") ||
        !fs::exists(fs::path(MARVOX_WINDOWS_X86_BUILD_DIR) / "bin" / "rapi.dll")) {
      return;
    }
    made_ = std::make_unique<MadePackage>("windows-archive", build, ".zip");
    RunCommand(made_->scratch.path(), "unzip", {"-q", made_->file.string(), "-d", made_->Unpacked().string()});
  }
  void SetUp() override {
    if (!made_) {
      GTEST_SKIP() << "the Windows builds have not been made (" << MARVOX_WINDOWS_BUILD_DIR << ", "
                   << MARVOX_WINDOWS_X86_BUILD_DIR << ")";
    }
    PackageTest::SetUp();
  }

  static std::string TopFolder() { return "marvox-remote-" + std::string(kVersion) + "-windows-x64/"; }
  static std::vector<std::string> Listing() {
    std::vector<std::string> files;
    for (const auto& line : testing::TextLines(RunCommand(made_->scratch.path(), "unzip", {"-Z1", made_->file.string()}).output)) {
      if (!line.ends_with("/")) files.push_back(line);
    }
    return files;
  }
  static fs::path Unpacked(const std::string& file) { return made_->Unpacked() / file; }
};

TEST_F(WindowsArchive, HoldsOneFlatFolderWithTheStandInApartAndNoTestProgram) {
  auto listing = Listing();
  std::sort(listing.begin(), listing.end());
  std::vector<std::string> expected;
  for (const auto* file : {"32-bit/rapi.dll", "64-bit/rapi.dll", "LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt",
                           "calls.md", "marvox-device-session.exe", "marvox-device.exe", "marvoxctl.exe", "marvoxremote.dll",
                           "protocol.md", "stand-in-runtime-for-tests/marvox-runtime.exe"}) {
    expected.push_back(TopFolder() + file);
  }
  EXPECT_EQ(listing, expected);
}

TEST_F(WindowsArchive, ItsTextSaysWhereEachFileGoes) {
  const auto text = testing::FileText(Unpacked(TopFolder() + "README.txt"));
  for (auto file : Listing()) {
    file = file.substr(TopFolder().size());
    if (file == "README.txt") continue;
    std::replace(file.begin(), file.end(), '/', '\\');
    EXPECT_NE(text.find(file), std::string::npos) << file << " is not described:\n" << text;
  }
}

TEST_F(WindowsArchive, NoticesNameWhatIsLinkedInStatically) {
  const auto notices = testing::FileText(Unpacked(TopFolder() + "THIRD-PARTY-NOTICES.txt"));
  for (const auto* named : {"CLI11", "nlohmann-json", "Asio", "Boost.Beast", "toml++", "Mbed TLS", "MinGW-w64 runtime",
                           "winpthreads", "GCC runtime"}) {
    EXPECT_NE(notices.find(named), std::string::npos) << named << " is not named:\n" << notices;
  }
}

TEST_F(WindowsArchive, ProgramsAndDllsCarryTheVersionAndAreStripped) {
  for (const auto& file : Listing()) {
    if (!file.ends_with(".exe") && !file.ends_with(".dll")) continue;
    EXPECT_EQ(ResourceFileVersion(Unpacked(file)), std::string(kVersion) + ".0") << file;
    ExpectStripped(made_->scratch.path(), "x86_64-w64-mingw32-objdump", Unpacked(file));
  }
}

// Loaded at a random address (64-bit: anywhere in the address space), with
// data that cannot run (DEP); the programs carry the stack protector and the
// checked functions of mingw-w64, linked in, whose messages tell them.
TEST_F(WindowsArchive, ProgramsAndDllsHaveAslrDepAndTheStackProtector) {
  for (const auto& file : Listing()) {
    if (!file.ends_with(".exe") && !file.ends_with(".dll")) continue;
    const auto headers =
        RunCommand(made_->scratch.path(), "x86_64-w64-mingw32-objdump", {"-p", Unpacked(file).string()}).output;
    EXPECT_NE(headers.find("DYNAMIC_BASE"), std::string::npos) << file;
    EXPECT_NE(headers.find("NX_COMPAT"), std::string::npos) << file;
    if (file.find("32-bit/") == std::string::npos) {
      EXPECT_NE(headers.find("HIGH_ENTROPY_VA"), std::string::npos) << file;
    }
    if (!file.ends_with(".exe")) continue;
    const auto bytes = testing::FileText(Unpacked(file));
    EXPECT_NE(bytes.find("*** stack smashing detected ***"), std::string::npos) << file << " has no stack protector";
    EXPECT_NE(bytes.find("*** buffer overflow detected ***"), std::string::npos) << file << " has no checked functions";
  }
}

}  // namespace
}  // namespace marvox
