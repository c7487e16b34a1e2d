/*
 * Loads signal map files in YAML and INI form into a device and checks what lands in its two maps,
 * what is printed and which error comes out. One parameterized test body serves both case tables:
 * it writes the file, loads it with stdout captured, then compares the log, the kind of error and
 * the maps. Separate tests cover repeated loads, the choice of reader by file ending and the size
 * limit. The paths are relative, so a ScratchDir must be alive from the write to the load.
 */
#include "config/SignalMapReaders.h"
#include "tests/config/ScratchDir.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ini_parser.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::ScratchDir;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using AnalogMap = std::map<std::string, std::pair<std::string, std::string>>;
using AlarmMap = std::map<std::string, std::string>;

// The kinds are split by library and by cause, so a case also fails when its file is refused for
// the wrong reason.
enum class Failure {
    None,
    IniSyntax,
    IniPath,
    YamlBadFile,
    YamlParser,
    YamlBadSubscript,
    YamlBadConversion,
    YamlInvalidNode,
};

// The kind of the reader error, so each case names what it expects.
Failure Classify(const std::exception_ptr& error) {
    // This check must come first, because rethrowing a null exception_ptr is undefined behaviour.
    if (!error) {
        return Failure::None;
    }
    // Rethrowing is how the type of a stored exception is recovered. None of the caught types
    // derives from another, so the order of the handlers does not matter. An error of a type not
    // listed leaves the function and fails the calling test.
    try {
        std::rethrow_exception(error);
    } catch (const boost::property_tree::ini_parser_error&) {
        return Failure::IniSyntax;
    } catch (const boost::property_tree::ptree_bad_path&) {
        return Failure::IniPath;
    } catch (const YAML::BadFile&) {
        return Failure::YamlBadFile;
    } catch (const YAML::ParserException&) {
        return Failure::YamlParser;
    } catch (const YAML::BadSubscript&) {
        return Failure::YamlBadSubscript;
    } catch (const YAML::BadConversion&) {
        // The as<T>() calls of yaml-cpp throw TypedBadConversion<T>, which derives from
        // BadConversion, so this handler works whatever type was asked for.
        return Failure::YamlBadConversion;
    } catch (const YAML::InvalidNode&) {
        return Failure::YamlInvalidNode;
    }
}

// One table row: the file to write and everything a load must leave behind. The rows fill the
// fields by position, so moving a field changes the meaning of every row. The two maps are
// compared after a failure as well, and then hold the entries stored before the error.
struct FileCase {
    const char* name;
    const char* path;
    const char* content;  // nullptr: no file at all
    Failure failure;
    // Maps a key to the text before the first comma and the text after it, so "2,t2" is the pair 2
    // and t2.
    AnalogMap analog;
    AlarmMap alarms;
    // The whole captured output, compared exactly. It is empty in each row that expects a failure.
    const char* log;
    const char* errorText;  // part of what() when the reader fails
};

// GoogleTest finds this overload through the namespace of FileCase, so it has to stay beside the
// type. It makes a failing case show its name instead of a dump of its bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// The YAML and INI tables both instantiate this fixture. Their prefixes keep the test names apart,
// since names such as Missing and SplitForms occur in both tables.
class SignalMapFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SignalMapFile, StoresWhatWasReadBeforeAnyError) {
    const FileCase& c = GetParam();
    // Has to come before the write and the load, as both resolve the case's path against the
    // working directory set here.
    ScratchDir scratch;
    if (c.content != nullptr) {
        ScratchDir::Write(c.path, c.content);
    }
    AttachedDevice attached;

    // GoogleTest allows one stdout capture at a time, so it is closed straight after the load,
    // whether or not that threw.
    CaptureStdout();
    std::exception_ptr error;
    try {
        attached.device.LoadSignalMapFile(c.path);
    } catch (...) {
        // Holding the error instead of letting it out lets the test end the capture and still
        // compare the maps after a failed load.
        error = std::current_exception();
    }
    EXPECT_EQ(GetCapturedStdout(), c.log);

    EXPECT_EQ(Classify(error), c.failure);
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            // An empty errorText is found in any message, so the SyntaxError row of the YAML table
            // checks only the kind of error.
            EXPECT_NE(std::string(e.what()).find(c.errorText), std::string::npos) << e.what();
        }
    }
    // A failed load is not rolled back. In the SequenceValue case A is stored, B fails on its list
    // value, and C is never reached.
    EXPECT_EQ(attached.device.analogSignalMap_, c.analog);
    EXPECT_EQ(attached.device.alarmSignalIdMap_, c.alarms);
}

// Both YAML sections are optional: a missing, empty or scalar one adds no entries, and other keys
// such as OTHER are ignored. The log is written after both sections are read, in map order, so T1
// comes before T2 although the file has T2 first. In SplitForms the plain 0123 keeps its leading
// zero, and G without a value reads as the text null, which fills both halves. AI is read before
// ALARM whatever the file order, so T is stored before the list under ALARM fails.
INSTANTIATE_TEST_SUITE_P(
    Yaml, SignalMapFile,
    ::testing::Values(
        FileCase{"BothSections",
                 "m.yaml",
                 "AI:\n  T2: \"2,t2\"\n  T1: 1,t1\nALARM:\n  A: \"9,x\"\nOTHER: 5\n",
                 Failure::None,
                 {{"T1", {"1", "t1"}}, {"T2", {"2", "t2"}}},
                 {{"A", "9"}},
                 "AI 12\nfirst:T1 second:1 name:t1\nfirst:T2 second:2 name:t2\n",
                 ""},
        FileCase{"OnlyAlarm",
                 "m.yaml",
                 "ALARM:\n  A: 9\n",
                 Failure::None,
                 {},
                 {{"A", "9"}},
                 "AI 12\n",
                 ""},
        FileCase{"SplitForms",
                 "m.yaml",
                 "AI:\n  A: A\n  B: A,B,C\n  C: 'A,'\n  D: ',B'\n  E: ''\n  F: 0123\n  G:\n"
                 "ALARM:\n  X: ',B'\n  Y: ''\n  Z: 7,7\n",
                 Failure::None,
                 {{"A", {"A", "A"}},
                  {"B", {"A", "B,C"}},
                  {"C", {"A", ""}},
                  {"D", {"", "B"}},
                  {"E", {"", ""}},
                  {"F", {"0123", "0123"}},
                  {"G", {"null", "null"}}},
                 {{"X", ""}, {"Y", ""}, {"Z", "7"}},
                 "AI 12\nfirst:A second:A name:A\nfirst:B second:A name:B,C\nfirst:C second:A "
                 "name:\nfirst:D second: name:B\nfirst:E second: name:\nfirst:F second:0123 "
                 "name:0123\nfirst:G second:null name:null\n",
                 ""},
        FileCase{"QuotedKeyKeepsItsBlank",
                 "m.yaml",
                 "AI:\n  \"T \": 1,t\n",
                 Failure::None,
                 {{"T ", {"1", "t"}}},
                 {},
                 "AI 12\nfirst:T  second:1 name:t\n",
                 ""},
        FileCase{"SectionsWithoutEntries",
                 "m.yaml",
                 "AI: {}\nALARM:\n",
                 Failure::None,
                 {},
                 {},
                 "AI 12\n",
                 ""},
        FileCase{"SectionsAsScalars",
                 "m.yaml",
                 "AI: x\nALARM: 5\n",
                 Failure::None,
                 {},
                 {},
                 "AI 12\n",
                 ""},
        FileCase{"EmptyDocument", "m.yaml", "", Failure::None, {}, {}, "AI 12\n", ""},
        FileCase{"AnalogBeforeAlarmWhateverTheFileOrder",
                 "m.yaml",
                 "ALARM:\n  - A\nAI:\n  T: 1,t\n",
                 Failure::YamlInvalidNode,
                 {{"T", {"1", "t"}}},
                 {},
                 "",
                 "invalid node"},
        FileCase{"Missing", "m.yaml", nullptr, Failure::YamlBadFile, {}, {}, "", "bad file"},
        FileCase{"SyntaxError", "m.yaml", "AI: [1,\n", Failure::YamlParser, {}, {}, "", ""},
        FileCase{"ScalarDocument",
                 "m.yaml",
                 "hello\n",
                 Failure::YamlBadSubscript,
                 {},
                 {},
                 "",
                 "operator[] call on a scalar"},
        FileCase{"SequenceValue",
                 "m.yaml",
                 "AI:\n  A: 1,a\n  B: [1]\n  C: 3,c\n",
                 Failure::YamlBadConversion,
                 {{"A", {"1", "a"}}},
                 {},
                 "",
                 "bad conversion"},
        FileCase{"MappingKey",
                 "m.yaml",
                 "ALARM:\n  A: 1\n  {k: v}: 2\n",
                 Failure::YamlBadConversion,
                 {},
                 {{"A", "1"}},
                 "",
                 "bad conversion"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// Unlike YAML, the INI form needs both sections with at least one entry: Boost's parser drops an
// empty section, so it fails like a missing one. The file is parsed completely before anything is
// stored, so a syntax error in ALARM leaves even a good AI section out. NoAlarmSection does parse,
// and therefore keeps T from AI. The alarm lines are logged in file order, B before A, ahead of
// the sorted analog entries.
INSTANTIATE_TEST_SUITE_P(
    Ini, SignalMapFile,
    ::testing::Values(
        FileCase{"BothSectionsTrimmedWithComments",
                 "m.ini",
                 "; comment\n# comment\n\n[ AI ]\n  T2 = 2,t2 \nT1=1,t1\n[ALARM]\nB=8\n A = 9,x\n",
                 Failure::None,
                 {{"T1", {"1", "t1"}}, {"T2", {"2", "t2"}}},
                 {{"A", "9"}, {"B", "8"}},
                 "alarmSignalIdMap_ B : 8\nalarmSignalIdMap_ A : 9\nAI 12\nfirst:T1 second:1 "
                 "name:t1\nfirst:T2 second:2 name:t2\n",
                 ""},
        FileCase{"SplitForms",
                 "m.ini",
                 "[AI]\nA=A\nB=A,B,C\nC=A,\nD=,B\nE=\n[ALARM]\nX=,B\n",
                 Failure::None,
                 {{"A", {"A", "A"}},
                  {"B", {"A", "B,C"}},
                  {"C", {"A", ""}},
                  {"D", {"", "B"}},
                  {"E", {"", ""}}},
                 {{"X", ""}},
                 "alarmSignalIdMap_ X : \nAI 12\nfirst:A second:A name:A\nfirst:B second:A "
                 "name:B,C\nfirst:C second:A name:\nfirst:D second: name:B\nfirst:E second: "
                 "name:\n",
                 ""},
        FileCase{"OnlyAlarm",
                 "m.ini",
                 "[ALARM]\nA=9\n",
                 Failure::IniPath,
                 {},
                 {},
                 "",
                 "No such node (AI)"},
        FileCase{"EmptyAnalogSection",
                 "m.ini",
                 "[AI]\n[ALARM]\nA=9\n",
                 Failure::IniPath,
                 {},
                 {},
                 "",
                 "No such node (AI)"},
        FileCase{"NoAlarmSection",
                 "m.ini",
                 "[AI]\nT=1,t\n",
                 Failure::IniPath,
                 {{"T", {"1", "t"}}},
                 {},
                 "",
                 "No such node (ALARM)"},
        FileCase{"EmptyAlarmSection",
                 "m.ini",
                 "[AI]\nT=1,t\n[ALARM]\n",
                 Failure::IniPath,
                 {{"T", {"1", "t"}}},
                 {},
                 "",
                 "No such node (ALARM)"},
        FileCase{"LineWithoutEquals",
                 "m.ini",
                 "[AI]\nT=1\n[ALARM]\nA\n",
                 Failure::IniSyntax,
                 {},
                 {},
                 "",
                 "'=' character not found in line"},
        FileCase{"LineStartingWithEquals",
                 "m.ini",
                 "[AI]\nT=1\n=2\n[ALARM]\nA=1\n",
                 Failure::IniSyntax,
                 {},
                 {},
                 "",
                 "key expected"},
        FileCase{"UnclosedHeader",
                 "m.ini",
                 "[AI\nT=1\n",
                 Failure::IniSyntax,
                 {},
                 {},
                 "",
                 "unmatched '['"},
        FileCase{"DuplicateKey",
                 "m.ini",
                 "[AI]\nT=1\nT=2\n[ALARM]\nA=1\n",
                 Failure::IniSyntax,
                 {},
                 {},
                 "",
                 "duplicate key name"},
        FileCase{"DuplicateSection",
                 "m.ini",
                 "[AI]\nT=1\n[ALARM]\nA=1\n[AI]\nU=2\n",
                 Failure::IniSyntax,
                 {},
                 {},
                 "",
                 "duplicate section name"},
        FileCase{"Missing", "m.ini", nullptr, Failure::IniSyntax, {}, {}, "", "cannot open file"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// Loads accumulate in one device: a second file adds new keys, overwrites the ones it shares with
// the first and leaves the rest alone.
TEST(SignalMapFileLoads, AddAndOverwriteAndDumpEverythingInByteOrder) {
    ScratchDir scratch;
    ScratchDir::Write("first.yaml", "AI:\n  b: 1,one\n  a: 2,two\nALARM:\n  X: 5\n");
    ScratchDir::Write("second.ini", "[AI]\nb=3,three\nc=4,four\n[ALARM]\nY=6\n");
    AttachedDevice attached;

    CaptureStdout();
    attached.device.LoadSignalMapFile("first.yaml");
    attached.device.LoadSignalMapFile("second.ini");
    // The second dump lists the merged map, not just the second file: a is kept, b changes from 1
    // to 3 and c is new. X comes from the YAML file, whose reader prints no alarm lines, so only Y
    // is logged.
    EXPECT_EQ(GetCapturedStdout(),
              "AI 12\nfirst:a second:2 name:two\nfirst:b second:1 name:one\n"
              "alarmSignalIdMap_ Y : 6\n"
              "AI 12\nfirst:a second:2 name:two\nfirst:b second:3 name:three\n"
              "first:c second:4 name:four\n");

    const AnalogMap analog{{"a", {"2", "two"}}, {"b", {"3", "three"}}, {"c", {"4", "four"}}};
    EXPECT_EQ(attached.device.analogSignalMap_, analog);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(attached.device.alarmSignalIdMap_, (AlarmMap{{"X", "5"}, {"Y", "6"}}));
}

TEST(SignalMapFileLoads, UsesTheReaderOfTheEnding) {
    ScratchDir scratch;
    // YAML content under an INI name is read as INI, and fails as such.
    ScratchDir::Write("a.ini", "AI:\n  T: 1,t\n");
    // Only the last ending counts, so this name selects the INI reader despite the .yaml in the
    // middle.
    ScratchDir::Write("b.yaml.ini", "[AI]\nT=1,t\n[ALARM]\nA=1\n");
    AttachedDevice attached;
    CaptureStdout();
    EXPECT_THROW(attached.device.LoadSignalMapFile("a.ini"),
                 boost::property_tree::ini_parser_error);
    attached.device.LoadSignalMapFile("b.yaml.ini");
    GetCapturedStdout();
    // Only A from the second file is present, so the failed first load neither left an entry nor
    // kept the device from loading again.
    EXPECT_EQ(attached.device.alarmSignalIdMap_, (AlarmMap{{"A", "1"}}));
}

// A map file of exactly `size` bytes: the map, then one comment line.
std::string PaddedMap(const std::string& map, std::uintmax_t size) {
    // The map must end in a newline so that "#", a comment sign in both formats, starts its own
    // line. The size must be at least the map's length plus two, or the unsigned subtraction below
    // wraps. For the 27-byte YAML map and 4194304 bytes, "#" makes 28, then 4194275 fillers and
    // the newline reach the exact size.
    std::string text = map + "#";
    text.append(size - text.size() - 1, 'x');
    return text + "\n";
}

// Tests both sides of the limit with each format: 4194304 bytes load normally, and one byte more
// is refused.
TEST(SignalMapFileSize, UpToTheLimitIsReadAndLargerIsRefusedUnread) {
    struct Case {
        const char* path;
        const char* map;
    };
    const Case cases[] = {{"m.yaml", "AI:\n  T: 1,t\nALARM:\n  A: 9\n"},
                          {"m.ini", "[AI]\nT=1,t\n[ALARM]\nA=9\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScratchDir scratch;
        ScratchDir::Write(c.path, PaddedMap(c.map, 4194304));
        // The size was written above as a plain number, so this check fails if kMaxSignalMapBytes
        // changes or the padding is off by a byte.
        ASSERT_EQ(std::filesystem::file_size(c.path), kt9::kMaxSignalMapBytes);
        AttachedDevice atLimit;
        CaptureStdout();
        EXPECT_NO_THROW(atLimit.device.LoadSignalMapFile(c.path));
        GetCapturedStdout();
        EXPECT_EQ(atLimit.device.analogSignalMap_, (AnalogMap{{"T", {"1", "t"}}}));
        EXPECT_EQ(atLimit.device.alarmSignalIdMap_, (AlarmMap{{"A", "9"}}));

        // Sparse tails; the second size does not fit in 32 bits.
        for (const std::uintmax_t size : {std::uintmax_t{4194305}, std::uintmax_t{4294967297}}) {
            // Growing the file keeps the valid map at its start, so a reader that opened it would
            // still find entries there. 4294967297 is 2^32 + 1, and cut to 32 bits it would be 1
            // and pass the limit.
            std::filesystem::resize_file(c.path, size);
            // A new device for each size, as atLimit already holds entries and could not show that
            // nothing was stored.
            AttachedDevice overLimit;
            CaptureStdout();
            std::exception_ptr error;
            try {
                overLimit.device.LoadSignalMapFile(c.path);
            } catch (...) {
                error = std::current_exception();
            }
            EXPECT_EQ(GetCapturedStdout(), "");
            // Must be an ASSERT: it leaves the test when nothing was thrown, before the rethrow
            // below would use a null pointer.
            ASSERT_TRUE(error) << size << " bytes were read";
            try {
                std::rethrow_exception(error);
            } catch (const kt9::SignalMapTooLarge& refused) {
                EXPECT_EQ(refused.what(), "signal map file " + std::string(c.path) + " is " +
                                              std::to_string(size) +
                                              " bytes, more than the 4194304 allowed");
            } catch (const std::exception& other) {
                // An error of any other type does not count as a refusal for size, even though the
                // load failed.
                ADD_FAILURE() << size << " bytes were read: " << other.what();
            }
            EXPECT_TRUE(overLimit.device.analogSignalMap_.empty());
            EXPECT_TRUE(overLimit.device.alarmSignalIdMap_.empty());
        }
    }
}

}  // namespace
