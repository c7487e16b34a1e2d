/*
 * Writes snapshots as CSV or JSON Lines, one row per call. The first Row fixes the columns for the
 * whole export and triggers Header; later rows are fitted to those columns. Finish must come last,
 * since write errors are only looked at there.
 */
#include "tools/host/history/ExportTable.h"

#include "tools/host/sinks/ValidUtf8.h"

#include <iterator>
#include <sstream>

namespace kt9::host {
namespace {

constexpr const char* kLeadingColumns[] = {"saved_at", "unit"};

std::unique_ptr<Json::StreamWriter> CompactWriter() {
    Json::StreamWriterBuilder builder;
    // No indentation keeps each value on one line, which JSON Lines depends on.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

}  // namespace

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        // Each quote is written twice: a"b becomes "a""b".
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

ExportTable::ExportTable(std::FILE* out, ExportFormat format)
    : out_(out), format_(format), writer_(CompactWriter()) {}

std::string ExportTable::JsonText(const Json::Value& value) const {
    std::ostringstream text;
    writer_->write(value, &text);
    return text.str();
}

void ExportTable::Write(const std::string& line) {
    const std::string valid = ValidUtf8(line);
    std::fwrite(valid.data(), 1, valid.size(), out_);
}

void ExportTable::Header() {
    // Set for JSON Lines too, so that later rows keep the first row's columns.
    started_ = true;
    if (format_ != ExportFormat::Csv) {
        return;
    }
    std::string line;
    for (const char* column : kLeadingColumns) {
        line += CsvField(column) + ",";
    }
    for (const auto& key : keys_) {
        line += CsvField(key) + ",";
    }
    // The comma after the last column becomes the CR of the line end; the leading columns ensure
    // there is one.
    line.back() = '\r';
    Write(line + "\n");
}

void ExportTable::Row(const std::string& savedAt, const std::string& unit,
                      const Json::Value& snapshot) {
    if (!started_) {
        // A first snapshot that is not an object leaves only the time and unit columns.
        keys_ = snapshot.isObject() ? snapshot.getMemberNames() : std::vector<std::string>();
        Header();
    }
    const std::string leading[] = {savedAt, unit};
    std::string line;
    if (format_ == ExportFormat::Csv) {
        for (const auto& text : leading) {
            line += CsvField(text) + ",";
        }
        for (const auto& key : keys_) {
            const Json::Value& value = snapshot[key];
            // Nested values go through both steps: {"a":1} is written as "{""a"":1}". A missing
            // member gives an empty field.
            line += CsvField(value.isString() ? value.asString()
                             : value.isNull() ? std::string()
                                              : JsonText(value)) +
                    ",";
        }
        line.back() = '\r';
        Write(line + "\n");
        return;
    }
    line = "{";
    for (std::size_t i = 0; i < std::size(kLeadingColumns); ++i) {
        line += JsonText(kLeadingColumns[i]) + ":" + JsonText(leading[i]) + ",";
    }
    for (const auto& key : keys_) {
        // A member this snapshot lacks is written as null, and one the first snapshot lacked is
        // left out.
        line += JsonText(key) + ":" + JsonText(snapshot[key]) + ",";
    }
    line.back() = '}';
    Write(line + "\n");
}

bool ExportTable::Finish() {
    if (!started_) {
        Header();
    }
    // The flush comes first, so that errors in buffered output show up too; ferror also remembers
    // earlier failed writes.
    return std::fflush(out_) == 0 && std::ferror(out_) == 0;
}

}  // namespace kt9::host
