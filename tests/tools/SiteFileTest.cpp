/*
 * Tests how a site file in YAML is read into a Site and how its problems are reported with file
 * and line. Every test has a scratch folder holding the settings, scenarios and directories that
 * its sites point at. Small helpers put together YAML of a known layout, ReadSite writes it to
 * site.yaml and reads it, and Texts turns the problems found into strings to compare. The expected
 * line numbers rest on that layout, so a line added to Unit or OneLine shifts them. The last tests
 * write a skeleton from scan results with WriteSiteSkeleton and read it back through the same
 * reader.
 */
#include "tools/host/site/SiteFile.h"

#include "tests/support/ExampleFiles.h"
#include "tools/host/Settings.h"
#include "tools/host/site/SiteSkeleton.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kt9::host {
namespace {

namespace fs = std::filesystem;

// A scratch folder with the files sites point at.
class SiteFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kt9-site-XXXXXX").string();
        // mkdtemp replaces the X characters in place and creates the folder, so it needs a
        // writable string. Afterwards `pattern` holds the real name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        Write("mode0.json", R"({"appSetting": {"b_mode": "0"}})");
        // Agrees with a line at the default 9600 baud when it is used for a unit at slave 2.
        Write("slave2.json", R"({"frameworkSetting": {"line": {"slave": 2, "baudRate": 9600}}})");
        Write("other-line.json", R"({"frameworkSetting": {"line": {"port": "/dev/ttyS9",
            "baudRate": 19200, "parity": "even", "dataBits": 7, "stopBits": 2, "slave": 4}}})");
        // The file is valid JSON, but its baud rate is not a number. It is there to show what the
        // comparison with the line leaves alone.
        Write("bad-line.json", R"({"frameworkSetting": {"line": {"baudRate": "fast"}}})");
        Write("broken.json", "{ not json");
        Write("hot.yaml", "steps:\n  - cycle: 2\n    set: {256: 315}\n");
        Write("bad-scenario.yaml", "steps:\n  - cycle: 2\n    fault: melt\n");
        fs::create_directories(dir_ / "cfg");
    }

    void TearDown() override { fs::remove_all(dir_); }

    // Creates or replaces a file below the scratch folder, together with the folders in its name,
    // so "sites/north/site.yaml" needs no preparation. Returns the full path.
    fs::path Write(const std::string& name, const std::string& text) {
        fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before anyone reads it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Each call replaces the same site.yaml, which lets the table tests go through many texts in
    // one folder.
    SiteRead ReadSite(const std::string& text) {
        return ReadSiteFile(Write("site.yaml", text).string());
    }

    static std::vector<std::string> Texts(const SiteRead& read) {
        std::vector<std::string> texts;
        for (const auto& problem : read.problems) {
            texts.push_back(SiteProblemText(problem));
        }
        return texts;
    }

    fs::path dir_;
};

// A unit's text: name, slave and settings, then `more` at their indentation.
std::string Unit(const std::string& more = "", const std::string& slave = "1",
                 const std::string& settings = "mode0.json", const std::string& name = "u1") {
    return "      - name: " + name + "\n        slave: " + slave +
           "\n        settings: " + settings + "\n" + more;
}

// A site of one line: its keys start on line 3, its units follow "units:".
std::string OneLine(const std::string& units, const std::string& lineKeys = "port: sim") {
    // `lineKeys` may hold several keys separated by "\n    ". Each extra one moves "units:" and
    // everything after it down a line.
    return "site: s\nlines:\n  - " + lineKeys + "\n    units:\n" + units;
}

std::string OneUnit(const std::string& more, const std::string& lineKeys = "port: sim") {
    return OneLine(Unit(more), lineKeys);
}

struct Planted {
    const char* what;
    std::string yaml;
    std::string expected;  // "<line>: <reason>" as it follows the file name
};

TEST_F(SiteFileTest, ReportsEveryPlantedProblemWithFileAndLine) {
    const std::vector<Planted> planted{
        {"not YAML", "site: s\nlines: [\n", ":3: not YAML"},
        {"not a mapping", "- a\n- b\n", ":1: expected a mapping"},
        {"unknown top key", "site: s\nlines: []\ncolor: red\n", ":3: unknown key \"color\""},
        {"no site", "lines:\n  - port: sim\n", ":1: no \"site\""},
        {"bad site name", "site: room 3\nlines: []\n", ":1: site: expected a name"},
        {"no lines", "site: s\n", ":1: no \"lines\""},
        {"empty lines", "site: s\nlines: []\n", ":2: lines: expected a list of lines"},
        {"repeated key", "site: s\nsite: t\nlines: []\n",
         ":2: \"site\" is repeated (first on line 1)"},
        {"line not a mapping", "site: s\nlines:\n  - sim\n", ":3: expected a line"},
        {"no port", "site: s\nlines:\n  - name: a\n    units: []\n", ":3: no \"port\""},
        {"empty port", OneUnit("", "port: \"\""), ":3: port: expected a serial device or \"sim\""},
        {"no units", "site: s\nlines:\n  - port: sim\n", ":3: no \"units\""},
        {"units not a list", "site: s\nlines:\n  - port: sim\n    units: 3\n",
         ":4: units: expected a list of units"},
        {"unknown line key", OneUnit("", "port: sim\n    speed: 9600"),
         ":4: speed: unknown setting"},
        {"baud as text", OneUnit("", "port: sim\n    baudRate: \"9600\""),
         ":4: baudRate: expected an integer from 1 to 2147483647"},
        {"bad parity", OneUnit("", "port: sim\n    parity: X"),
         ":4: parity: expected \"N\", \"E\""},
        {"data bits out of range", OneUnit("", "port: sim\n    dataBits: 9"),
         ":4: dataBits: expected an integer from 5 to 8"},
        {"echo not a bool", OneUnit("", "port: sim\n    echo: maybe"),
         ":4: echo: expected true or false"},
        {"bad rs485 mode", OneUnit("", "port: sim\n    rs485:\n      mode: sideways"),
         ":5: rs485.mode: expected \"off\""},
        {"slave on the line", OneUnit("", "port: sim\n    slave: 1"),
         ":4: slave: set on each unit, not on the line"},
        {"gap out of range", OneUnit("", "port: sim\n    gapMs: -1"),
         ":4: gapMs: expected a whole number from 0 to 60000, not \"-1\""},
        {"downAfter zero", OneUnit("", "port: sim\n    downAfter: 0"), ":4: downAfter: expected"},
        {"retryEvery text", OneUnit("", "port: sim\n    retryEvery: often"),
         ":4: retryEvery: expected a whole number from 1 to 100000, not \"often\""},
        {"unit not a mapping", "site: s\nlines:\n  - port: sim\n    units:\n      - u1\n",
         ":5: expected a unit"},
        {"unknown unit key", OneUnit("        color: red\n"), ":8: unknown key \"color\""},
        {"unit without keys", "site: s\nlines:\n  - port: sim\n    units:\n      - dataId: 1\n",
         ":5: no \"slave\" for the unit"},
        {"bad unit name", OneLine(Unit("", "1", "mode0.json", "u 1")), ":5: name: expected a name"},
        {"slave 0", OneLine(Unit("", "0")),
         ":6: slave: expected a whole number from 1 to 247, not \"0\""},
        {"slave 248", OneLine(Unit("", "248")), ":6: slave: expected a whole number"},
        {"missing settings", OneLine(Unit("", "1", "nowhere.json")), ":7: settings: no file "},
        {"settings not JSON", OneLine(Unit("", "1", "broken.json")), ":7: settings: "},
        {"missing config dir", OneUnit("        configDir: nowhere\n"),
         ":8: configDir: no directory "},
        {"config dir is a file", OneUnit("        configDir: mode0.json\n"),
         ":8: configDir: no directory"},
        {"data id negative", OneUnit("        dataId: -1\n"),
         ":8: dataId: expected a whole number from 0 to 4294967295"},
        {"scenario on a port", OneUnit("        scenario: hot.yaml\n", "port: /dev/ttyS1"),
         ":8: scenario: only a \"sim\" line runs a scenario"},
        {"missing scenario", OneUnit("        scenario: cold.yaml\n"), ":8: scenario: no file "},
        {"bad scenario", OneUnit("        scenario: bad-scenario.yaml\n"), ":8: scenario: "},
        {"writable not a list", OneUnit("        writable: 768\n"),
         ":8: writable: expected a list"},
        {"writable too high", OneUnit("        writable: [70000]\n"),
         ":8: writable: expected a register from 0 to 65535 or a range like 768-790, not "
         "\"70000\""},
        {"writable backwards", OneUnit("        writable:\n          - 768\n          - 790-768\n"),
         ":10: writable: expected a register"},
        {"writable open range", OneUnit("        writable: [768-]\n"), ":8: writable: expected"},
    };
    for (const auto& [what, yaml, expected] : planted) {
        const auto texts = Texts(ReadSite(yaml));
        // Contains lets other problems stand beside the expected one. The text with the unknown
        // top key, for example, also has an empty "lines" list, which is a problem in itself. With
        // "site.yaml" in front, ":3:" cannot match the end of a longer line number.
        EXPECT_THAT(texts, ::testing::Contains(::testing::HasSubstr("site.yaml" + expected)))
            << what << ":\n"
            << yaml;
    }
}

TEST_F(SiteFileTest, ReportsNamesAddressesAndPortsUsedTwice) {
    const std::vector<Planted> planted{
        {"unit name on two lines",
         "site: s\nlines:\n  - port: sim\n    units:\n" + Unit() + "  - port: /dev/ttyS1\n" +
             "    units:\n" + Unit(),
         ":10: name: \"u1\" is taken by the unit on line 5"},
        {"line name twice",
         "site: s\nlines:\n  - name: a\n    port: sim\n    units:\n" + Unit() +
             "  - name: a\n    port: sim\n    units:\n" + Unit("", "1", "mode0.json", "u2"),
         ":9: name: \"a\" is taken by the line on line 3"},
        {"a default line name taken",
         "site: s\nlines:\n  - name: line2\n    port: sim\n    units:\n" + Unit() +
             "  - port: sim\n    units:\n" + Unit("", "1", "mode0.json", "u2"),
         ":9: name: \"line2\" is taken by the line on line 3"},
        {"one slave twice on a line", OneLine(Unit() + Unit("", "1", "mode0.json", "u2")),
         ":9: slave: 1 is also unit \"u1\"'s (line 6)"},
        {"one port for two lines",
         "site: s\nlines:\n  - port: /dev/ttyS1\n    units:\n" + Unit() +
             "  - port: /dev/../dev/ttyS1\n    units:\n" + Unit("", "1", "mode0.json", "u2"),
         ":8: port: /dev/ttyS1 is also the port of line \"line1\""},
    };
    for (const auto& [what, yaml, expected] : planted) {
        const auto texts = Texts(ReadSite(yaml));
        EXPECT_THAT(texts, ::testing::Contains(::testing::HasSubstr("site.yaml" + expected)))
            << what << ":\n"
            << yaml;
    }
}

TEST_F(SiteFileTest, AliasesDoNotMultiplyTheWork) {
    // x0 holds 10 values and each further level lists the one below it ten times, so x8 stands for
    // 10^9 values in a text of a few lines. A reader that walked through the aliases instead of
    // stopping at the unknown key would practically never finish.
    std::string lineKeys = "port: sim\n    x0: &x0 [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]";
    for (int level = 1; level <= 8; ++level) {
        const std::string below = "*x" + std::to_string(level - 1);
        lineKeys += "\n    x" + std::to_string(level) + ": &x" + std::to_string(level) + " [";
        for (int i = 0; i < 10; ++i) {
            lineKeys += (i == 0 ? "" : ", ") + below;
        }
        lineKeys += "]";
    }
    EXPECT_THAT(Texts(ReadSite(OneUnit("", lineKeys))),
                ::testing::Contains(::testing::HasSubstr("site.yaml:12: x8: unknown setting")));
}

TEST_F(SiteFileTest, SettingsThatSayOtherwiseAboutTheLineNameBothFiles) {
    const auto texts = Texts(ReadSite(OneLine(Unit("", "1", "other-line.json"))));
    // The part that all six messages share. It names the site file with the line of "settings",
    // then the settings file and the path of the key within it.
    const std::string where = "site.yaml:7: settings: " + (dir_ / "other-line.json").string() +
                              ": frameworkSetting.line.";
    // ElementsAre demands exactly these problems in this order. The site sets only its port and
    // the unit's slave; 9600, N, 8 and 1 are the line's defaults. Parity is compared by meaning
    // and printed as a letter, so "even" appears as E.
    EXPECT_THAT(texts, ::testing::ElementsAre(
                           ::testing::HasSubstr(where + "port is /dev/ttyS9, the site's sim"),
                           ::testing::HasSubstr(where + "baudRate is 19200, the site's 9600"),
                           ::testing::HasSubstr(where + "parity is E, the site's N"),
                           ::testing::HasSubstr(where + "dataBits is 7, the site's 8"),
                           ::testing::HasSubstr(where + "stopBits is 2, the site's 1"),
                           ::testing::HasSubstr(where + "slave is 4, the site's 1")));
    // Settings that agree, or whose values the settings check reports, pass here.
    EXPECT_THAT(Texts(ReadSite(
                    OneLine(Unit("", "2", "slave2.json") + Unit("", "3", "bad-line.json", "u2")))),
                ::testing::IsEmpty());
}

TEST_F(SiteFileTest, CollectsEveryProblemOfOneFile) {
    const auto texts = Texts(ReadSite(
        "site: s\nlines:\n  - port: sim\n    baudRate: 0\n"
        "    units:\n" +
        Unit("        color: red\n", "300", "nowhere.json") + Unit("", "2", "mode0.json", "u1")));
    // The problems come in the order of their lines, and one does not stop the search for the
    // next. The first unit is faulty in three places, yet its name still counts as taken when the
    // second one uses it.
    EXPECT_THAT(texts,
                ::testing::ElementsAre(
                    ::testing::HasSubstr(":4: baudRate: expected"),
                    ::testing::HasSubstr(":7: slave: expected a whole number"),
                    ::testing::HasSubstr(":8: settings: no file"),
                    ::testing::HasSubstr(":9: unknown key \"color\""),
                    ::testing::HasSubstr(":10: name: \"u1\" is taken by the unit on line 6")));
}

TEST_F(SiteFileTest, ReadsATwoLineSiteWithItsDefaults) {
    const SiteRead read = ReadSite(R"(# two lines
site: room-3
lines:
  - name: trunk-a
    port: sim
    baudRate: 19200
    parity: even
    stopBits: 2
    responseTimeoutMs: 250
    retries: 2
    gapMs: 5
    downAfter: 2
    retryEvery: 4
    units:
      - name: crac-1
        slave: 1
        settings: mode0.json
        dataId: 21
        configDir: cfg
        scenario: hot.yaml
        writable: [768, 770-790]
      - {name: crac_2, slave: 2, settings: mode0.json}
  - port: /dev/ttyUSB0
    echo: true
    rs485: {mode: rts-on-send, delayAfterMs: 2}
    units:
      - name: crac-3
        slave: 1
        settings: mode0.json
)");
    // Stops here if anything was reported, since the checks below rely on a site that was read
    // completely.
    ASSERT_THAT(Texts(read), ::testing::IsEmpty());
    const Site& site = read.site;
    EXPECT_EQ(site.name, "room-3");
    EXPECT_EQ(site.file, (dir_ / "site.yaml").string());
    ASSERT_EQ(site.lines.size(), 2U);

    const SiteLine& a = site.lines[0];
    EXPECT_EQ(a.name, "trunk-a");
    EXPECT_TRUE(a.Simulated());
    EXPECT_EQ(a.settings.baudRate, 19200);
    EXPECT_EQ(a.settings.parity, PARITY_EVEN);
    // The one serial setting that trunk-a leaves out.
    EXPECT_EQ(a.settings.dataBits, 8);
    EXPECT_EQ(a.settings.stopBits, 2);
    EXPECT_EQ(a.settings.responseTimeoutMs, 250);
    EXPECT_EQ(a.settings.retries, 2);
    EXPECT_EQ(a.gapMs, 5);
    EXPECT_EQ(a.downAfter, 2);
    EXPECT_EQ(a.retryEvery, 4);
    EXPECT_EQ(a.sourceLine, 4);
    ASSERT_EQ(a.units.size(), 2U);
    const SiteUnit& one = a.units[0];
    EXPECT_EQ(one.name, "crac-1");
    EXPECT_EQ(one.slave, 1);
    // A relative path in the file comes out as a full path below the site file's folder.
    EXPECT_EQ(one.settings, (dir_ / "mode0.json").string());
    EXPECT_EQ(one.dataId, 21U);
    EXPECT_EQ(one.configDir, (dir_ / "cfg").string());
    EXPECT_EQ(one.scenario, (dir_ / "hot.yaml").string());
    ASSERT_EQ(one.writable.size(), 2U);
    // A single register is stored as a range whose first and last are equal, so code that uses the
    // list has one form to handle.
    EXPECT_EQ(one.writable[0].first, 768);
    EXPECT_EQ(one.writable[0].last, 768);
    EXPECT_EQ(one.writable[1].first, 770);
    EXPECT_EQ(one.writable[1].last, 790);
    EXPECT_EQ(one.sourceLine, 15);
    const SiteUnit& two = a.units[1];
    EXPECT_EQ(two.name, "crac_2");
    EXPECT_EQ(two.dataId, 12U);
    // Without "configDir" the unit gets this folder, which here holds both the site file and the
    // settings.
    EXPECT_EQ(two.configDir, dir_.string());
    EXPECT_TRUE(two.scenario.empty());
    EXPECT_TRUE(two.writable.empty());

    const SiteLine& b = site.lines[1];
    // Unnamed lines are numbered by their position, starting at 1.
    EXPECT_EQ(b.name, "line2");
    EXPECT_FALSE(b.Simulated());
    EXPECT_EQ(b.settings.port, "/dev/ttyUSB0");
    // From here on the values that the text does not give are the defaults, so a changed default
    // has to be changed here too.
    EXPECT_EQ(b.settings.baudRate, 9600);
    EXPECT_EQ(b.settings.parity, PARITY_NONE);
    EXPECT_EQ(b.settings.stopBits, 1);
    EXPECT_EQ(b.settings.responseTimeoutMs, 1000);
    EXPECT_TRUE(b.settings.echo);
    EXPECT_EQ(b.settings.rs485.mode, SMDSPDevice::Rs485Mode::RtsOnSend);
    EXPECT_EQ(b.settings.rs485.delayAfterMs, 2);
    EXPECT_EQ(b.gapMs, 0);
    EXPECT_EQ(b.downAfter, 3);
    EXPECT_EQ(b.retryEvery, 10);
    ASSERT_EQ(b.units.size(), 1U);
    // The same address as crac-1, without a complaint: slave addresses have to differ only within
    // one line.
    EXPECT_EQ(b.units[0].slave, 1);
}

TEST_F(SiteFileTest, PathsCountFromTheSiteFilesFolder) {
    Write("sites/north/site.yaml", R"(site: north
lines:
  - port: ../ports/tty0
    units:
      - name: u1
        slave: 1
        settings: ../../mode0.json
        configDir: .
)");
    // Named relative to the working directory, as a user would.
    const fs::path relative = fs::relative(dir_ / "sites/north/site.yaml");
    // A relative name works for reading, and the Site still holds full paths, so it does not
    // depend on a later change of the working directory.
    const SiteRead read = ReadSiteFile(relative.string());
    ASSERT_THAT(Texts(read), ::testing::IsEmpty());
    EXPECT_EQ(read.site.file, (dir_ / "sites/north/site.yaml").string());
    // The "../" is resolved in the result. No such port exists in the scratch folder, and no
    // problem was reported: reading a site does not look for the device.
    EXPECT_EQ(read.site.lines[0].settings.port, (dir_ / "sites/ports/tty0").string());
    EXPECT_EQ(read.site.lines[0].units[0].settings, (dir_ / "mode0.json").string());
    EXPECT_EQ(read.site.lines[0].units[0].configDir, (dir_ / "sites/north").string());
    // Problems name the file as the user did.
    fs::remove(dir_ / "mode0.json");
    // The site file appears as it was passed in, while the missing settings file appears with its
    // full path, which shows where it was looked for.
    EXPECT_THAT(Texts(ReadSiteFile(relative.string())),
                ::testing::ElementsAre(relative.string() + ":7: settings: no file " +
                                       (dir_ / "mode0.json").string()));
    // A site file that cannot be read is returned as a problem like the others, without a line
    // number, and not thrown.
    EXPECT_THAT(
        Texts(ReadSiteFile((dir_ / "none.yaml").string())),
        ::testing::ElementsAre((dir_ / "none.yaml").string() + ": cannot read the site file"));
}

TEST_F(SiteFileTest, ASkeletonForWhatAScanFoundReadsBack) {
    // The fields are port, baud rate, parity, data bits, stop bits and slave. On /dev/ttyUSB0
    // slaves 3 and 7 answered at 19200 8E1 and slave 9 at 9600 8N1. A line has one setting for all
    // its units, so these three cannot share an entry.
    const std::vector<FoundUnit> found{
        {"/dev/ttyUSB0", 19200, PARITY_EVEN, 8, 1, 3},
        {"/dev/ttyUSB0", 9600, PARITY_NONE, 8, 1, 9},
        {"/dev/ttyUSB0", 19200, PARITY_EVEN, 8, 1, 7},
        {"/dev/serial/by-id/usb-\"odd\" name", 9600, PARITY_NONE, 8, 2, 1},
    };
    // The space is deliberate input: a site name may not contain one, as the "room 3" case shows,
    // so the skeleton turns "scan site" into "scan-site".
    const fs::path file = dir_ / "scan site.yaml";
    WriteSiteSkeleton(file.string(), found, testing::ReadExampleSettings("settings-mode1.json"));

    const SiteRead read = ReadSiteFile(file.string());
    ASSERT_THAT(Texts(read), ::testing::IsEmpty());
    EXPECT_EQ(read.site.name, "scan-site");
    // Four answers give two lines, one for each port, with slaves 3 and 7 together on the first.
    ASSERT_EQ(read.site.lines.size(), 2U);
    const SiteLine& first = read.site.lines[0];
    EXPECT_EQ(first.settings.port, "/dev/ttyUSB0");
    EXPECT_EQ(first.settings.baudRate, 19200);
    EXPECT_EQ(first.settings.parity, PARITY_EVEN);
    ASSERT_EQ(first.units.size(), 2U);
    EXPECT_EQ(first.units[0].slave, 3);
    EXPECT_EQ(first.units[1].slave, 7);
    // The settings file is written next to the site file and named after it.
    EXPECT_EQ(first.units[0].settings, (dir_ / "scan-site-unit.json").string());
    const SiteLine& second = read.site.lines[1];
    // The quotes in the device path must be escaped when the YAML is written, or the value would
    // end early on reading.
    EXPECT_EQ(second.settings.port, "/dev/serial/by-id/usb-\"odd\" name");
    EXPECT_EQ(second.settings.stopBits, 2);
    ASSERT_EQ(second.units.size(), 1U);
    EXPECT_EQ(second.units[0].slave, 1);

    // The slave that answered only at another setting stays a comment.
    std::ifstream text(file);
    // The raw text is needed here because comments are not part of the Site that was read.
    const std::string written{std::istreambuf_iterator<char>(text),
                              std::istreambuf_iterator<char>()};
    EXPECT_THAT(written, ::testing::HasSubstr("slave 9 answered at 9600 8N1"));
    // The unit settings keep all but the line, which the site decides.
    const Json::Value settings = LoadSettings((dir_ / "scan-site-unit.json").string());
    // A "line" section left in the settings would be compared with the site and, where it differs,
    // be reported, as with other-line.json above.
    EXPECT_FALSE(settings["frameworkSetting"].isMember("line"));
    EXPECT_TRUE(settings["frameworkSetting"].isMember("aoSetting"));
    // The site file exists from the first call and the list of units is empty; the call must
    // throw.
    EXPECT_THROW(WriteSiteSkeleton(file.string(), {}, settings), std::runtime_error);
}

TEST_F(SiteFileTest, ASkeletonsUnitsSearchTheirMapWhereTheScanSaid) {
    const fs::path file = dir_ / "scan.yaml";
    const fs::path maps = dir_ / "maps";
    // The folder has to exist, because the reader reports a "configDir" that is not a directory.
    fs::create_directories(maps);
    WriteSiteSkeleton(file.string(), {{"/dev/ttyUSB0", 19200, PARITY_NONE, 8, 1, 3}},
                      testing::ReadExampleSettings("settings-mode1.json"), maps.string());
    const SiteRead read = ReadSiteFile(file.string());
    ASSERT_THAT(Texts(read), ::testing::IsEmpty());
    // Using at() makes an empty list of lines a reported exception instead of undefined behaviour.
    ASSERT_EQ(read.site.lines.at(0).units.size(), 1U);
    // The last argument of WriteSiteSkeleton reaches the unit as its "configDir", in place of the
    // default folder seen in the two-line site.
    EXPECT_EQ(read.site.lines[0].units[0].configDir, maps.string());
}

}  // namespace
}  // namespace kt9::host
