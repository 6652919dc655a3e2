#include "requests.h"

#include <charconv>

#include "bytes.h"
#include "marvox/text/letter_case.h"
#include "marvox/text/utf16.h"

namespace marvox::client {
namespace {

std::u16string Units(std::string_view text, std::string_view what) {
  auto units = text::FromUtf8(text);
  if (!units) throw UsageError(std::string(what) + " is not valid UTF-8 text");
  return *units;
}

void Append(Bytes& bytes, std::u16string_view units) { text::AppendUtf16Le(bytes, units); }

// A field of a TAB-separated list: a TAB in it would start the next field.
std::u16string Field(std::string_view text, std::string_view what, std::size_t maxUnits) {
  auto units = Units(text, what);
  if (units.find(u'\t') != std::u16string::npos) throw UsageError(std::string(what) + " cannot hold a TAB");
  if (units.size() > maxUnits)
    throw UsageError(std::string(what) + " has " + std::to_string(units.size()) + " characters; the device takes at most " +
                     std::to_string(maxUnits));
  return units;
}

Bytes Fields(std::initializer_list<std::u16string> fields) {
  Bytes bytes;
  bool first = true;
  for (const auto& field : fields) {
    if (!first) Append(bytes, u"\t");
    first = false;
    Append(bytes, field);
  }
  return bytes;
}

// A single path, sent with its terminating zero unit.
Bytes SinglePath(std::u16string units, std::string_view what) {
  if (units.size() > kMaxPathUnits)
    throw UsageError(std::string(what) + " has " + std::to_string(units.size()) +
                     " characters; the device takes paths of at most " + std::to_string(kMaxPathUnits));
  Bytes bytes;
  Append(bytes, units);
  Append(bytes, std::u16string(1, u'\0'));
  return bytes;
}

bool EndsInExe(std::u16string_view path) {
  return path.size() >= 4 && text::EqualsIgnoreCase(path.substr(path.size() - 4), u".EXE");
}

// Nothing is put between a directory and BIN\Marvox.EXE on the device.
std::u16string AsDirectory(std::u16string units) {
  if (!units.empty() && units.back() != u'\\') units += u'\\';
  return units;
}

// Line ends would become lines of their own in the profile file.
void RefuseLineEnds(std::u16string_view units, std::string_view what) {
  if (units.find_first_of(u"\r\n") != std::u16string_view::npos)
    throw UsageError(std::string(what) + " cannot hold a line end");
}

std::u16string Section(std::string_view section) {
  auto units = Field(section, "the section name", kMaxSectionUnits);
  RefuseLineEnds(units, "the section name");
  return units;
}

}  // namespace

std::string DecimalOf32Bits(std::string_view number, std::string_view what) {
  std::string_view digits = number;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      magnitude > (negative ? 0x80000000ull : 0xFFFFFFFFull)) {
    throw UsageError(std::string(what) + " must be a 32-bit number, such as 1363, -1 or 0x553: " + std::string(number));
  }
  const auto bits = static_cast<std::uint32_t>(negative ? (~magnitude + 1) : magnitude);
  return std::to_string(static_cast<std::int32_t>(bits));
}

std::string SpellOutRootKey(std::string_view root) {
  static constexpr std::pair<std::u16string_view, std::string_view> kShortForms[] = {
      {u"HKCR", "HKEY_CLASSES_ROOT"},
      {u"HKCU", "HKEY_CURRENT_USER"},
      {u"HKLM", "HKEY_LOCAL_MACHINE"},
      {u"HKU", "HKEY_USERS"},
  };
  const auto units = text::FromUtf8(root).value_or(u"");
  for (const auto& [shortForm, name] : kShortForms) {
    if (text::EqualsIgnoreCase(units, shortForm)) return std::string(name);
  }
  return std::string(root);
}

Bytes PostMessageRequest(std::string_view message, std::string_view wParam, std::string_view lParam) {
  return Fields({text::FromAscii(DecimalOf32Bits(message, "the message number")),
                 text::FromAscii(DecimalOf32Bits(wParam, "wParam")),
                 text::FromAscii(DecimalOf32Bits(lParam, "lParam"))});
}

Bytes StartRuntimeRequest(std::string_view directoryOrExecutable) {
  auto units = Units(directoryOrExecutable, "the path");
  return SinglePath(EndsInExe(units) ? units : AsDirectory(units), "the path");
}

Bytes StartTaskRequest(std::string_view directory, std::string_view task) {
  // The device looks for its runtime at the directory followed by this.
  constexpr std::u16string_view kRuntimeInDirectory = u"BIN\\Marvox.EXE";
  return Fields({AsDirectory(Field(directory, "the directory", kMaxPathUnits - kRuntimeInDirectory.size() - 1)),
                 Field(task, "the task name", kMaxTaskNameUnits)});
}

Bytes EndTaskRequest(std::string_view task) {
  // Here a TAB would be part of the name; refused all the same, since the
  // other task calls cannot carry one.
  return SinglePath(Field(task, "the task name", kMaxTaskNameUnits), "the task name");
}

Bytes CheckTasksRequest(const std::vector<std::string>& tasks) {
  if (tasks.size() > kMaxTasksChecked)
    throw UsageError("at most " + std::to_string(kMaxTasksChecked) + " tasks are checked at once");
  Bytes bytes;
  for (const auto& task : tasks) {
    Append(bytes, Field(task, "the task name", kMaxTaskNameUnits));
    Append(bytes, u"\t");
  }
  return bytes;
}

Bytes ProfileReadRequest(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view fallback) {
  return Fields({Section(section), Field(key, "the key", kMaxProfileFieldUnits),
                 Field(fallback, "the default", kMaxProfileFieldUnits), Field(file, "the file", kMaxPathUnits)});
}

Bytes ProfileReadNumberRequest(std::string_view file, std::string_view section, std::string_view key,
                               std::string_view fallback) {
  return ProfileReadRequest(file, section, key, DecimalOf32Bits(fallback, "the default"));
}

Bytes ProfileWriteRequest(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view value) {
  auto keyUnits = Field(key, "the key", kMaxProfileFieldUnits);
  auto valueUnits = Field(value, "the value", kMaxProfileFieldUnits);
  RefuseLineEnds(keyUnits, "the key");
  RefuseLineEnds(valueUnits, "the value");
  if (keyUnits.find(u'=') != std::u16string::npos) throw UsageError("the key cannot hold \"=\"");
  return Fields({Section(section), keyUnits, valueUnits, Field(file, "the file", kMaxPathUnits)});
}

Bytes RegistryRequest(std::string_view root, std::string_view key, std::string_view subKey,
                      std::string_view valueName, std::string_view data) {
  constexpr std::size_t kNoLimit = std::u16string::npos;
  return Fields({Field(SpellOutRootKey(root), "the root key", kNoLimit), Field(key, "the key path", kNoLimit),
                 Field(subKey, "the sub-key", kNoLimit), Field(valueName, "the value name", kNoLimit),
                 Field(data, "the data", kNoLimit)});
}

Bytes SaveRegistryRequest(std::string_view file) { return SinglePath(Units(file, "the file"), "the file"); }

Bytes RegisterComRequest(std::string_view file) { return SinglePath(Units(file, "the file"), "the file"); }

Bytes RawRequest(const std::vector<std::string>& hexWords) {
  constexpr std::string_view kSeparators = " :,";
  Bytes bytes;
  for (const std::string_view word : hexWords) {
    if (const auto parsed = tools::ParseHex(word)) {
      bytes.insert(bytes.end(), parsed->begin(), parsed->end());
      continue;
    }
    for (std::size_t i = word.find_first_not_of(kSeparators); i != std::string_view::npos;
         i = word.find_first_not_of(kSeparators, i + 2)) {
      const auto piece = word.substr(i, std::min(word.find_first_of(kSeparators, i), i + 2) - i);
      if (piece.size() != 2 || !tools::ParseHex(piece))
        throw UsageError("the request is not hex bytes: \"" + std::string(piece) + "\" is not a byte in hex");
    }
  }
  return bytes;
}

}  // namespace marvox::client
