/*
 * Prints the results of a scan to a stream the caller owns, either as JSON Lines or as text for
 * people. Both reports flush after each line, so a reader sees a unit while the scan is still
 * running. Refused settings go to standard error in both, which keeps the output stream to
 * results.
 */
#include "tools/host/scan/ScanOutput.h"

#include "tools/host/site/FrameworkLine.h"

#include <json/value.h>
#include <json/writer.h>

#include <cmath>
#include <string>

namespace kt9::host {
namespace {

void WriteLine(std::FILE* out, const Json::Value& json) {
    Json::StreamWriterBuilder builder;
    // Without indentation the writer puts the whole object on one line, as JSON Lines needs.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const std::string text = Json::writeString(builder, json) + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

// Still seconds, rounded to three decimals: 1.23456 becomes 1235 / 1000 = 1.235.
double Milliseconds(double seconds) {
    return std::round(seconds * 1000.0) / 1000.0;
}

std::string Setting(const FoundUnit& unit) {
    return std::to_string(unit.baudRate) + " " + std::to_string(unit.dataBits) +
           ParityLetter(unit.parity) + std::to_string(unit.stopBits);
}

void SayRefused(const std::string& what) {
    std::fprintf(stderr, "kt9-host: skipping %s\n", what.c_str());
}

}  // namespace

void JsonScanReport::Found(const ScanFound& found) {
    const FoundUnit& unit = found.unit;
    Json::Value json;
    json["event"] = "found";
    json["line"] = kScanLine;
    json["port"] = unit.port;
    json["slave"] = unit.slave;
    json["baud"] = unit.baudRate;
    json["parity"] = ParityLetter(unit.parity);
    json["data_bits"] = unit.dataBits;
    json["stop_bits"] = unit.stopBits;
    json["answer"] = found.answer;
    WriteLine(out_, json);
}

void JsonScanReport::Refused(const std::string& what) {
    SayRefused(what);
}

// Json::Value sorts members by name, so the order of these assignments does not show in the
// output.
void JsonScanReport::Done(const ScanSummary& summary) {
    Json::Value json;
    json["event"] = "scan";
    json["line"] = kScanLine;
    json["tried"] = summary.tried;
    json["found"] = static_cast<int>(summary.found.size());
    json["noise"] = summary.noise;
    json["refused"] = summary.refused;
    json["seconds"] = Milliseconds(summary.seconds);
    json["interrupted"] = summary.interrupted;
    WriteLine(out_, json);
}

void ReadableScanReport::Found(const ScanFound& found) {
    // Three places for the slave keep the lines aligned.
    std::fprintf(out_, "found slave %3d at %s on %s: %s\n", found.unit.slave,
                 Setting(found.unit).c_str(), found.unit.port.c_str(), found.answer.c_str());
    std::fflush(out_);
}

void ReadableScanReport::Refused(const std::string& what) {
    SayRefused(what);
}

void ReadableScanReport::Done(const ScanSummary& summary) {
    // The plural follows the count: "1 setting refused", but "0 settings refused".
    std::fprintf(out_, "scan %s: %d tried, %zu found, %d noise, %d setting%s refused, %.1f s\n",
                 summary.interrupted ? "interrupted" : "done", summary.tried, summary.found.size(),
                 summary.noise, summary.refused, summary.refused == 1 ? "" : "s", summary.seconds);
    std::fflush(out_);
}

}  // namespace kt9::host
