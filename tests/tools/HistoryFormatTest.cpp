/*
 * Pins the exact formats of stored and exported history: the record checksum, the time text and
 * the two export formats. Written runs snapshots through an ExportTable into a temporary file and
 * returns the resulting bytes, so the export test compares whole files.
 */
#include "tools/host/history/ExportTable.h"
#include "tools/host/history/HistoryTime.h"
#include "tools/host/history/RecordCrc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kt9::host {
namespace {

TEST(RecordCrcTest, IsTheCrc32OfZlib) {
    const struct {
        std::string bytes;
        std::uint32_t crc;
    } cases[] = {
        {"", 0x00000000U},
        {"123456789", 0xCBF43926U},
        {std::string(551, '\0'), 0x604CEBDAU},
    };
    // The size is passed separately, so zero bytes count as data: 551 of them must not give the
    // checksum of an empty input.
    for (const auto& c : cases) {
        EXPECT_EQ(RecordCrc(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
                  c.crc)
            << c.bytes.size();
    }
}

TEST(HistoryTimeTest, TakesLocalTimesInOneFormAndPadsThem) {
    const struct {
        const char* text;
        const char* normal;  // nullptr: refused
    } cases[] = {
        {"2026-12-15 08:02:13", "2026-12-15 08:02:13"},
        {"2026-1-5 7:4:9", "2026-01-05 07:04:09"},
        {"2026-12-15", nullptr},
        {"2026-12-15T08:02:13", nullptr},
        {"2026-13-01 00:00:00", nullptr},
        {"2026-12-15 24:00:00", nullptr},
        {"2026-12-15 08:02:13 x", nullptr},
        {"2026-12-15 08:02:13' OR '1'='1", nullptr},
        {"", nullptr},
    };
    // One-digit fields are padded, 7:4:9 becoming 07:04:09, while a missing time, month 13, hour
    // 24 or anything after the seconds is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto normal = HistoryTimeText(c.text);
        if (c.normal == nullptr) {
            EXPECT_FALSE(normal);
        } else {
            EXPECT_EQ(normal, std::string(c.normal));
        }
    }
}

TEST(ExportTableTest, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"1#回风温度", "1#回风温度"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
    };
    // A comma, a quote, LF or CR forces quotes around the field, and a quote inside it is doubled.
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    }
}

std::string Written(ExportFormat format, const std::vector<Json::Value>& snapshots) {
    std::FILE* file = std::tmpfile();
    ExportTable table(file, format);
    int second = 0;
    for (const auto& snapshot : snapshots) {
        // Each row gets its own second, from 08:02:10 on; with more than ten snapshots the text
        // would no longer be a valid time.
        table.Row("2026-12-15 08:02:1" + std::to_string(second++), "unit", snapshot);
    }
    EXPECT_TRUE(table.Finish());
    std::rewind(file);
    std::string text;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

TEST(ExportTableTest, WritesOneRowPerRecordWithTheFirstSnapshotsColumns) {
    Json::Value first;
    first["b,温度"] = 23.5;
    first["a"] = "开启";
    first["AlertArray"]["x"] = true;
    // E9 alone is not valid UTF-8; both formats must write U+FFFD, the bytes EF BF BD, in its
    // place.
    first["bad"] = std::string("caf\xE9");
    Json::Value second = first;
    // The columns stay those of the first snapshot, so the missing value must leave an empty field
    // instead of shifting the row.
    second.removeMember("a");
    second["b,温度"] = 24.0;
    EXPECT_EQ(Written(ExportFormat::Csv, {first, second}),
              "saved_at,unit,AlertArray,a,\"b,温度\",bad\r\n"
              "2026-12-15 08:02:10,unit,\"{\"\"x\"\":true}\",开启,23.5,caf\xEF\xBF\xBD\r\n"
              "2026-12-15 08:02:11,unit,\"{\"\"x\"\":true}\",,24.0,caf\xEF\xBF\xBD\r\n");
    EXPECT_EQ(Written(ExportFormat::Jsonl, {first}),
              "{\"saved_at\":\"2026-12-15 08:02:10\",\"unit\":\"unit\",\"AlertArray\":{\"x\":true},"
              "\"a\":\"开启\",\"b,温度\":23.5,\"bad\":\"caf\xEF\xBF\xBD\"}\n");
    // With no snapshot to take columns from, CSV still gets its two fixed ones, while JSONL stays
    // empty.
    EXPECT_EQ(Written(ExportFormat::Csv, {}), "saved_at,unit\r\n");
    EXPECT_EQ(Written(ExportFormat::Jsonl, {}), "");
}

}  // namespace
}  // namespace kt9::host
