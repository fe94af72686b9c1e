/*
 * Checks three things: how registry values are decoded into text, how the install directory is
 * picked under the Windows and POSIX rules, and what the check_installed_version and
 * get_install_dir commands return. The first two are tested by calling decode_registry_string and
 * resolve_install_dir directly with rule tables. The commands are tested through a separate driver
 * process, with XDG_CONFIG_HOME and XDG_DATA_HOME pointed at scratch directories. The fixture
 * writes the per-user store as JSON before each invoke, so every case reads exactly the values it
 * wrote.
 */
#include "install/install_dir.hpp"

#include <gtest/gtest.h>

#include "platform/user_registry.hpp"
#include "support/cli_runner.hpp"
#include "support/scratch.hpp"

namespace korvel {
namespace {

using platform::RegistryType;
using platform::RegistryValue;

// Writes each UTF-16 code unit as two bytes, low byte first, which is how registry string data is
// laid out; for example u"ab" becomes "a\0b\0". Units are not checked, so a lone surrogate can be
// written to build malformed data.
std::string utf16le(std::u16string_view units) {
  std::string out;
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

TEST(RegistryValue, DecodesTheThreeStringTypesOnly) {
  struct Case {
    RegistryType type;
    std::string data;
    std::optional<std::string> text;
  };
  // These cases pin the decoding rules. One or more trailing NULs are dropped, so "a\0\0\0" gives
  // "a". Multi-string entries are joined with "\n", the final double NUL is dropped and an empty
  // inner entry is kept, so "a\0\0b\0\0" gives "a\n\nb". A lone high surrogate becomes U+FFFD. An
  // odd trailing byte is ignored. Non-string types give nullopt.
  const std::vector<Case> cases{
      {RegistryType::kString, utf16le(u"1.2.3"), "1.2.3"},
      {RegistryType::kString, utf16le(std::u16string(u"1.2.3\0", 6)), "1.2.3"},
      {RegistryType::kString, utf16le(std::u16string(u"a\0\0\0", 4)), "a"},
      {RegistryType::kString, "", ""},
      {RegistryType::kExpandString, utf16le(u"%LOCALAPPDATA%\\x"), "%LOCALAPPDATA%\\x"},
      {RegistryType::kMultiString,
       utf16le(std::u16string(u"1.0\0"
                              u"2.0\0\0",
                              9)),
       "1.0\n2.0"},
      {RegistryType::kMultiString, utf16le(std::u16string(u"a\0\0b\0\0", 6)), "a\n\nb"},
      {RegistryType::kString, utf16le(std::u16string{u'x', 0xD800, u'y'}), "x\uFFFDy"},
      {RegistryType::kString, utf16le(u"D:\\Apps\\Korvel助手"), "D:\\Apps\\Korvel助手"},
      {RegistryType::kString, utf16le(u"ab") + "c", "ab"},  // odd last byte
      {RegistryType::kDword, std::string("\x01\x00\x00\x00", 4), std::nullopt},
      {RegistryType::kBinary, utf16le(u"1.0"), std::nullopt},
      {RegistryType::kNone, "", std::nullopt},
  };
  for (const Case& c : cases) {
    // The type number and the expected text are printed so a failing case can be found in the
    // table.
    EXPECT_EQ(platform::decode_registry_string(RegistryValue{c.type, c.data}), c.text)
        << static_cast<int>(c.type) << " " << c.text.value_or("<none>");
  }
}

TEST(InstallDir, WindowsRuleTable) {
  const auto none = std::nullopt;
  struct Case {
    std::optional<std::string> registry, localappdata, userprofile;
    std::string expected;
  };
  // Rules shown by these cases. A non-empty registry value wins and is returned verbatim, trailing
  // backslash included. An empty one falls through. Next, LOCALAPPDATA gets "\korvel" appended,
  // with no separator collapsing, so "C:\L\" gives a doubled backslash. An empty LOCALAPPDATA
  // still counts as set and gives "\korvel". Without LOCALAPPDATA, USERPROFILE gets
  // "\AppData\Local\korvel" appended, and with nothing set the result starts with a bare
  // backslash.
  const std::vector<Case> cases{
      {"D:\\Apps\\Korvel", none, none, "D:\\Apps\\Korvel"},
      {"D:\\Apps\\Korvel\\", "C:\\L", none, "D:\\Apps\\Korvel\\"},
      {"", "C:\\Users\\a\\AppData\\Local", none, "C:\\Users\\a\\AppData\\Local\\korvel"},
      {none, none, "C:\\Users\\a", "C:\\Users\\a\\AppData\\Local\\korvel"},
      {none, none, none, "\\AppData\\Local\\korvel"},
      {none, "", "C:\\Users\\a", "\\korvel"},
      {none, "C:\\L\\", none, "C:\\L\\\\korvel"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_install_dir(c.registry, c.localappdata, c.userprofile, kWindowsAppDataRule),
              c.expected);
  }
}

TEST(InstallDir, PosixRuleTreatsEmptyXdgDataHomeAsUnset) {
  // Under the POSIX rule the second argument acts as the data home and the third as the home
  // directory. An empty data home falls back to home plus "/.local/share", unlike the Windows
  // rule, and with both missing the result is rooted at "/".
  EXPECT_EQ(resolve_install_dir(std::nullopt, "/d", "/home/a", kPosixAppDataRule), "/d/korvel");
  EXPECT_EQ(resolve_install_dir(std::nullopt, "", "/home/a", kPosixAppDataRule),
            "/home/a/.local/share/korvel");
  EXPECT_EQ(resolve_install_dir(std::nullopt, std::nullopt, std::nullopt, kPosixAppDataRule),
            "/.local/share/korvel");
}

// The live commands through the driver, with the per-user store in a scratch
// configuration home.
class InstallDiscovery : public ::testing::Test {
 protected:
  // Both homes point into scratch directories, so the store read by the driver and the data-home
  // fallback both stay inside this fixture.
  std::map<std::string, std::string> env() const {
    return {{"XDG_CONFIG_HOME", config_.path().string()}, {"XDG_DATA_HOME", data_.path().string()}};
  }
  void write_store(const std::string& values_json) const {
    std::filesystem::create_directories(config_ / "korvel");
    // The store is one JSON object keyed by the key path. Each named value carries a type and
    // data, and the empty name is the key's default value.
    testing::write_file(config_ / "korvel" / "registry.json",
                        R"({"Software\\korvel\\korvel": )" + values_json + "}");
  }
  // Runs the driver as a separate process with "invoke COMMAND". It expects exit status 0 and
  // returns the "ok" member of the first output line; at() throws if no line was printed.
  Json invoke(const char* command) const {
    const auto outcome = testing::run_cli_process({"invoke", command}, env());
    EXPECT_EQ(outcome.exit_status, 0) << outcome.stderr_text;
    return outcome.lines.at(0).at("ok");
  }
  testing::ScratchDir config_, data_;
};

TEST_F(InstallDiscovery, EmptyStoreGivesNoVersionAndTheDataHomeFallback) {
  // With no store file, the version reply is null and the directory falls back to
  // XDG_DATA_HOME/korvel.
  EXPECT_TRUE(invoke("check_installed_version").is_null());
  EXPECT_EQ(invoke("get_install_dir"), (data_.path() / "korvel").string());
}

TEST_F(InstallDiscovery, ReadsVersionAndDirectoryFromTheStore) {
  struct Case {
    std::string values;
    Json version;
    std::string dir;  // empty: the fallback
  };
  // The default value supplies the directory. An empty REG_SZ directory falls back, while an empty
  // Version is returned as "". REG_MULTI_SZ versions are joined with "\n". Non-string types give a
  // null version and the fallback directory. Data given as "hex" is read as raw UTF-16LE bytes,
  // which here should decode to "3.9".
  const std::vector<Case> cases{
      {R"({"": {"type": "REG_SZ", "data": "/opt/korvel/"}})", nullptr, "/opt/korvel/"},
      {R"({"": {"type": "REG_SZ", "data": ""}, "Version": {"type": "REG_SZ", "data": ""}})", "", ""},
      {R"({"Version": {"type": "REG_MULTI_SZ", "data": ["1.0", "2.0"]}})", "1.0\n2.0", ""},
      {R"({"Version": {"type": "REG_DWORD", "data": 3}, "": {"type": "REG_BINARY", "data": "2f00"}})",
       nullptr, ""},
      {R"({"Version": {"type": "REG_EXPAND_SZ", "hex": "33002e0039000000"}})", "3.9", ""},
  };
  for (const Case& c : cases) {
    // Each case overwrites the whole store file, so values from the previous case do not carry
    // over.
    write_store(c.values);
    EXPECT_EQ(invoke("check_installed_version"), c.version) << c.values;
    EXPECT_EQ(invoke("get_install_dir"), c.dir.empty() ? (data_.path() / "korvel").string() : c.dir)
        << c.values;
  }
}

TEST_F(InstallDiscovery, LongDirectoryValueIsReadWhole) {
  // A 3001-character value checks that the path comes back whole rather than cut at some fixed
  // buffer length.
  const std::string dir = "/" + std::string(3000, 'd');
  write_store(R"({"": {"type": "REG_SZ", "data": ")" + dir + R"("}})");
  EXPECT_EQ(invoke("get_install_dir"), dir);
}

}  // namespace
}  // namespace korvel
