#pragma once

#include <json/value.h>
#include <json/writer.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kt9::host {

enum class ExportFormat { Csv, Jsonl };

// One field of a CSV line as RFC 4180 has it: quoted, with its quotes
// doubled, when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);

// Writes exported records: a row per record with its time and unit, then one
// column per snapshot member in the snapshot's order (that of the first
// record). CSV: a header line, lines ending in CR LF, texts as they are,
// numbers and nested objects as JSON. JSON Lines: one object per record.
// Everything written is valid UTF-8.
class ExportTable {
public:
    ExportTable(std::FILE* out, ExportFormat format);

    void Row(const std::string& savedAt, const std::string& unit, const Json::Value& snapshot);
    // Writes the header if no row came (CSV), flushes; false on a write error.
    bool Finish();

private:
    void Header();
    std::string JsonText(const Json::Value& value) const;
    void Write(const std::string& line);

    std::FILE* out_;
    ExportFormat format_;
    std::unique_ptr<Json::StreamWriter> writer_;
    std::vector<std::string> keys_;
    bool started_ = false;
};

}  // namespace kt9::host
