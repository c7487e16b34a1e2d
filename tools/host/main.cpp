// kt9-host: loads the plug-in, drives its device over Modbus RTU and shows
// what it reports.
#include "present/RequestCodes.h"
#include "tools/common/StopSignal.h"
#include "tools/common/UniqueFd.h"
#include "tools/host/ConfigCheck.h"
#include "tools/host/DefaultPaths.h"
#include "tools/host/HostOptions.h"
#include "tools/host/HostRun.h"
#include "tools/host/Log.h"
#include "tools/host/Plugin.h"
#include "tools/host/Settings.h"
#include "tools/host/history/HistoryExport.h"
#include "tools/host/history/HistoryTime.h"
#include "tools/host/line/Rs485.h"
#include "tools/host/line/SerialPort.h"
#include "tools/host/run/SiteRun.h"
#include "tools/host/scan/ScanCommand.h"
#include "tools/host/sinks/FanOutSink.h"
#include "tools/host/sinks/InfluxSink.h"
#include "tools/host/sinks/JsonLinesSink.h"
#include "tools/host/sinks/PrometheusAddress.h"
#include "tools/host/sinks/ReadableSink.h"
#ifdef KT9_HAVE_PROMETHEUS
#include "tools/host/sinks/PrometheusSink.h"
#endif
#include "tools/host/sinks/UnitFilterSink.h"
#include "tools/host/sinks/UnitRowsSink.h"
#include "tools/host/site/SiteCommand.h"
#ifdef KT9_HAVE_MOSQUITTO
#include "tools/host/mqtt/MqttOptions.h"
#include "tools/host/sinks/MqttSink.h"
#endif

#include <fcntl.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

namespace {

using kt9::host::HostOptions;

// Line settings given on the command line override the settings file.
template <typename T>
void TakeIfGiven(const CLI::Option* option, const T& value, std::optional<T>& target) {
    // Tests whether the option was given, not its value: without --baud the variable still holds
    // 9600, but the target stays empty and the settings file keeps its say.
    if (option->count() > 0) {
        target = value;
    }
}

// "N", "E", "O" in either case, or "none", "even", "odd".
std::string NormalParity(std::string text) {
    // Keys are lower case because the text is lowered before the lookup; the values are the
    // letters that the --parity check accepts.
    static const std::map<std::string, std::string> kNames{
        {"n", "N"}, {"e", "E"}, {"o", "O"}, {"none", "N"}, {"even", "E"}, {"odd", "O"}};
    for (auto& c : text) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto found = kNames.find(text);
    // Unknown text is passed on, lowered, for the option's check to refuse: "Even" becomes "E",
    // but "Mark" stays "mark" and fails there.
    return found != kNames.end() ? found->second : text;
}

// Loads the settings as a run would, overrides included, asks the plug-in for its device type and
// hands both to CheckConfig. A failure to load ends the command with that one message and no
// summary line; otherwise each problem gets its own line.
int CheckConfigCommand(const HostOptions& options, std::FILE* out) {
    std::string deviceType;
    Json::Value settings;
    try {
        settings = kt9::host::LoadSettings(options.settings);
        kt9::host::ApplyOverrides(options, settings);
        // The plug-in lives only until the end of this block; deviceType is a string of its own,
        // so it stays valid for the check below.
        const kt9::host::PluginDevice plugin(options.plugin);
        deviceType = plugin.Device().DeviceType();
    } catch (const std::exception& error) {
        std::fprintf(out, "%s\n", error.what());
        return 1;
    }
    const auto report = kt9::host::CheckConfig(settings, options.settings, options.configDir,
                                               options.dataId, deviceType);
    for (const auto& problem : report.problems) {
        std::fprintf(out, "%s\n", problem.c_str());
    }
    // The plural depends on the count: "1 problem", but "0 problems" and "2 problems".
    std::fprintf(out, "%s: %zu problem%s\n", report.summary.c_str(), report.problems.size(),
                 report.problems.size() == 1 ? "" : "s");
    return report.problems.empty() ? 0 : 1;
}

// The site counterpart of CheckConfigCommand: the plug-in is loaded only to learn its device type,
// and CheckSiteConfig does the reporting and supplies the exit code.
int CheckSiteCommand(const std::string& site, const std::string& pluginPath, std::FILE* out) {
    std::string deviceType;
    try {
        const kt9::host::PluginDevice plugin(pluginPath);
        deviceType = plugin.Device().DeviceType();
    } catch (const std::exception& error) {
        std::fprintf(out, "%s\n", error.what());
        return 1;
    }
    return kt9::host::CheckSiteConfig(site, deviceType, out);
}

// The plan's line of `unit`; empty when it has no such unit.
std::string LineOfUnit(const kt9::host::RunPlan& plan, const std::string& unit) {
    // The first unit with a matching name decides. RunCommand takes an empty result to mean that
    // the unit does not exist.
    for (const auto& line : plan.lines) {
        for (const auto& planned : line.units) {
            if (planned.name == unit) {
                return line.name;
            }
        }
    }
    return {};
}

std::size_t UnitCount(const kt9::host::RunPlan& plan) {
    std::size_t count = 0;
    for (const auto& line : plan.lines) {
        count += line.units.size();
    }
    return count;
}

// Where the events go besides the view.
struct Outputs {
    std::string metrics;  // civetweb's listening address; empty: no /metrics
    bool influx = false;  // Influx line protocol instead of the view
};

// What shows the run on `out`: the Influx lines, JSON Lines or a readable view.
std::unique_ptr<kt9::host::EventSink> View(const HostOptions& options, const Outputs& outputs,
                                           const kt9::host::RunPlan& plan, bool oneUnit,
                                           std::FILE* out) {
    // Influx is tested before JSON, though the parser refuses the two together. A plan without a
    // site name is labelled "local".
    if (outputs.influx) {
        return std::make_unique<kt9::host::InfluxSink>(out,
                                                       plan.site.empty() ? "local" : plan.site);
    }
    if (options.json) {
        return std::make_unique<kt9::host::JsonLinesSink>(out);
    }
    // The single-unit view also serves a site file that holds just one unit, and --unit on a
    // larger site, where the filter in RunCommand narrows the events.
    if (oneUnit || UnitCount(plan) == 1) {
        return std::make_unique<kt9::host::ReadableSink>(out);
    }
    return std::make_unique<kt9::host::UnitRowsSink>(out);
}

// The /metrics endpoint when asked for. Throws when it cannot listen.
std::unique_ptr<kt9::host::EventSink> MetricsSink([[maybe_unused]] const Outputs& outputs) {
#ifdef KT9_HAVE_PROMETHEUS
    // An empty address means that --metrics was not given; the caller then gets a null pointer and
    // adds no sink.
    if (!outputs.metrics.empty()) {
        try {
            auto metrics = std::make_unique<kt9::host::PrometheusSink>(outputs.metrics);
            kt9::host::Log(kt9::host::LogLevel::Info,
                           "serving /metrics on port " + std::to_string(metrics->Port()));
            return metrics;
        } catch (const std::exception& error) {
            // Rethrown with the option and its address in front, so that the logged message tells
            // which setting to change.
            throw std::runtime_error("--metrics " + outputs.metrics + ": cannot listen (" +
                                     error.what() + ")");
        }
    }
#endif
    return nullptr;
}

// Polls the site file's units, or the one unit of the other options.
int RunCommand(const HostOptions& options, const Outputs& outputs, const std::string& site,
               bool oneUnit, std::FILE* out) {
    // Set-up goes from plan to sinks to run, and a plan, --unit, metrics or MQTT failure returns
    // kExitSetup before any polling. The sinks are locals, so they outlive RunPlanned and are
    // destroyed in reverse order, each before the ones it was built on.
    kt9::host::RunPlan plan;
    try {
        plan =
            site.empty() ? kt9::host::SingleUnitPlan(options) : kt9::host::SitePlan(site, options);
    } catch (const std::exception& error) {
        kt9::host::Log(kt9::host::LogLevel::Error, error.what());
        return kt9::host::kExitSetup;
    }
    // Does two jobs: it proves that the unit exists, and it gives the filter the line whose events
    // belong with that unit.
    const std::string unitLine = oneUnit ? LineOfUnit(plan, options.unit) : std::string();
    if (oneUnit && unitLine.empty()) {
        kt9::host::Log(kt9::host::LogLevel::Error, "--unit " + options.unit + ": no such unit");
        return kt9::host::kExitSetup;
    }
    std::unique_ptr<kt9::host::EventSink> metrics;
    try {
        metrics = MetricsSink(outputs);
    } catch (const std::exception& error) {
        kt9::host::Log(kt9::host::LogLevel::Error, error.what());
        return kt9::host::kExitSetup;
    }
    // --unit narrows what is shown; the monitoring outputs keep every unit.
    const auto view = View(options, outputs, plan, oneUnit, out);
    // Stays empty without --unit; the view then receives the events directly.
    std::optional<kt9::host::UnitFilterSink> filtered;
    if (oneUnit) {
        filtered.emplace(*view, options.unit, unitLine);
    }
    kt9::host::FanOutSink sinks;
    // The cast gives both arms of the conditional the common type EventSink&, since the filter and
    // the view have different static types.
    sinks.Add(filtered ? static_cast<kt9::host::EventSink&>(*filtered) : *view);
    if (metrics) {
        sinks.Add(*metrics);
    }
    // Created before the run and kept in scope until it returns, because RunPlanned is handed its
    // read descriptor.
    const kt9::tools::StopSignal interrupt;
    // The head of the sink chain: the fan-out alone, or the MQTT sink in front of it when a broker
    // is configured.
    kt9::host::EventSink* all = &sinks;
#ifdef KT9_HAVE_MOSQUITTO
    // The broker gets every unit, and the other outputs its dropped count.
    std::optional<kt9::host::MqttSink> mqtt;
    if (!options.mqtt.url.empty()) {
        try {
            // SettingsForRun needs the finished plan, so this cannot move above the planning step
            // or below the std::move at the end.
            mqtt.emplace(sinks, kt9::host::SettingsForRun(options.mqtt, site, plan));
        } catch (const std::exception& error) {
            kt9::host::Log(kt9::host::LogLevel::Error, error.what());
            return kt9::host::kExitSetup;
        }
        // Has to be set before the plan is moved into RunPlanned; it gives the run the MQTT sink's
        // source of writes.
        plan.remoteWrites = mqtt->Writes();
        all = &*mqtt;
    }
#endif
    // The plan is moved from here on and must not be read afterwards.
    return kt9::host::RunPlanned(std::move(plan), *all, interrupt.ReadFd());
}

}  // namespace

// The function try block covers the whole body, so an exception thrown anywhere in it reaches the
// handler at the end and gives exit code 1.
int main(int argc, char** argv) try {
    // Decided before the normal parser exists, because scan mode takes lists for --baud, --parity
    // and --slave, which the single-value options below would refuse.
    if (kt9::host::AsksForScan(argc, argv)) {
        return kt9::host::ScanCommand(argc, argv);
    }
    HostOptions options;
    // The defaults must be in place before the options are declared: capture_default_str copies
    // the current value into the help text, and parsing overwrites just what is given.
    options.plugin = kt9::host::DefaultPluginPath();
    const std::string examples = kt9::host::DefaultExamplesDir();
    options.settings = examples + "/settings-mode1.json";
    options.configDir = examples;

    CLI::App app{
        "Command-line host for the KT9 plug-in: loads it, polls the unit over Modbus "
        "RTU and shows what the device reports"};
    // These locals hold the documented defaults, but they reach the options only through
    // TakeIfGiven after parsing. They are bound by reference, so they must stay in scope until
    // app.parse has run.
    int baud = 9600;
    std::string parity = "N";
    int dataBits = 8;
    int stopBits = 1;
    int slave = 1;
    int timeoutMs = 1000;
    int mode = 1;
    std::string logLevel = "info";
    std::vector<std::string> writes;
    std::vector<std::string> writeMultis;
    app.add_option("--plugin", options.plugin, "Plug-in library")->capture_default_str();
    app.set_version_flag("--version", KT9_VERSION);
    auto* portOption = app.add_option(
        "--port", options.port,
        "Serial device of the unit (default: the settings' frameworkSetting.line.port, else "
        "the built-in simulated unit)");
    app.add_flag("--sim", options.sim, "Poll the built-in simulated unit whatever the settings say")
        ->excludes(portOption);
    app.add_option("--scenario", options.scenario, "Scenario for the built-in simulated unit")
        ->check(CLI::ExistingFile);
    // The allowed values come from the table that SerialPort::Configure searches, so a rate
    // accepted here is not refused there as unsupported.
    const auto* baudOption =
        app.add_option("--baud", baud, "Baud rate (default 9600, or the settings' line)")
            ->check(CLI::IsMember(kt9::host::SupportedBauds()));
    // CLI11 runs the transform before the check, so "even" is already "E" when it is compared with
    // the three letters.
    const auto* parityOption =
        app.add_option("--parity", parity, "Parity N, E or O (default N, or the settings' line)")
            ->transform(NormalParity)
            ->check(CLI::IsMember({"N", "E", "O"}));
    const auto* dataBitsOption =
        app.add_option("--data-bits", dataBits, "Data bits (default 8)")->check(CLI::Range(5, 8));
    const auto* stopBitsOption =
        app.add_option("--stop-bits", stopBits, "Stop bits (default 1)")->check(CLI::Range(1, 2));
    const auto* slaveOption =
        app.add_option("--slave", slave, "Slave address (default 1, or the settings' line)")
            ->check(CLI::Range(1, 247));
    const auto* timeoutOption =
        app.add_option("--timeout-ms", timeoutMs, "Response time-out in ms (default 1000)")
            ->check(CLI::Range(1, 600000));
    // The default of 0 is not copied into the options unless --retries is given, so a value from
    // elsewhere is not overwritten by it.
    int retries = 0;
    const auto* retriesOption =
        app.add_option("--retries", retries, "Tries beyond the first for each request (default 0)")
            ->check(CLI::Range(0, 10));
    app.add_flag("--echo", options.echo,
                 "The adapter echoes what is sent (two-wire RS-485): read and check the echo");
    std::string rs485;
    const auto* rs485Option =
        app.add_option("--rs485", rs485,
                       "RS-485 direction control by the port's driver: rts-on-send, "
                       "rts-after-send or off")
            ->check(CLI::IsMember({"off", "rts-on-send", "rts-after-send"}));
    int delayBefore = 0;
    int delayAfter = 0;
    const auto* delayBeforeOption =
        app.add_option("--rs485-delay-before-ms", delayBefore, "RTS delay before sending, ms")
            ->check(CLI::Range(0, 100));
    const auto* delayAfterOption =
        app.add_option("--rs485-delay-after-ms", delayAfter, "RTS delay after sending, ms")
            ->check(CLI::Range(0, 100));
    app.add_option("--trace", options.trace,
                   "Write every frame sent and received to FILE (- for stderr)");
    app.add_option("--stats-every", options.statsEvery,
                   "Also emit the line's and each unit's statistics every N cycles (default: at "
                   "the end only)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--data-id", options.dataId, "Data id of the device")->capture_default_str();
    app.add_option("--settings", options.settings, "Settings file (JSON)")
        ->capture_default_str()
        ->check(CLI::ExistingFile);
    const auto* modeOption =
        app.add_option("--mode", mode, "Reporting mode; overrides \"appSetting\"/\"b_mode\"")
            ->check(CLI::Range(0, 255));
    app.add_option("--config-dir", options.configDir,
                   "Directory in which the device searches \"./ini/\"")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    app.add_option("--cycles", options.cycles, "Poll cycles; 0 runs until interrupted")
        ->capture_default_str()
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    app.add_option("--interval", options.interval, "Seconds between cycles; 0 polls back to back")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 86400.0));
    // Collected as plain text and parsed after app.parse, so that a bad entry gets its own
    // message. No delimiter is set, so for --write-multi "256=1,2" stays one entry.
    app.add_option("--write", writes,
                   "[UNIT:]REG=VALUE: write one register after the unit's first cycle");
    app.add_option("--write-multi", writeMultis,
                   "[UNIT:]REG=V1,V2,...: write a run of registers after the unit's first cycle");
    // The pointer is kept because --history-keep and --export are meaningless without a history
    // file and declare that they need this option.
    auto* historyOption =
        app.add_option("--history", options.history,
                       "SQLite file keeping every stored record; the newest is loaded at start");
    app.add_option("--history-keep", options.historyKeepDays,
                   "Remove history rows older than DAYS (default: keep every row)")
        ->type_name("DAYS")
        ->check(CLI::Range(1, 3650))
        ->needs(historyOption);
    kt9::host::HistoryExportOptions exportOptions;
    // Its count, not the file name, later decides whether the program exports or polls. --format,
    // --since and --until depend on it.
    auto* exportOption =
        app.add_option("--export", exportOptions.file,
                       "Write the history's records, decoded, to FILE (- for stdout) and exit")
            ->needs(historyOption);
    std::string exportFormat = "csv";
    app.add_option("--format", exportFormat, "Export format: csv (default) or jsonl")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"csv", "jsonl"}))
        ->needs(exportOption);
    // Whether it was given is what counts later: an export then gets the unit's name, and a run
    // gets a filter.
    auto* unitOption =
        app.add_option("--unit", options.unit,
                       "Show only this unit (with --export: export only its records)")
            ->type_name("UNIT");
    // Returns the normalised text, which replaces what the user typed before it is stored. The
    // exception is a CLI11 parse error, so a bad time ends like other usage errors.
    const auto historyTime = [](const std::string& text) {
        const auto normal = kt9::host::HistoryTimeText(text);
        if (!normal) {
            throw CLI::ValidationError("\"" + text +
                                       "\" is no local time of the form YYYY-MM-DD HH:MM:SS");
        }
        return *normal;
    };
    app.add_option("--since", exportOptions.since,
                   "Export records saved at or after TIME (YYYY-MM-DD HH:MM:SS, local)")
        ->type_name("TIME")
        ->transform(historyTime)
        ->needs(exportOption);
    app.add_option("--until", exportOptions.until,
                   "Export records saved at or before TIME (YYYY-MM-DD HH:MM:SS, local)")
        ->type_name("TIME")
        ->transform(historyTime)
        ->needs(exportOption);
    app.add_flag("--check-config", options.checkConfig,
                 "Check the settings and the signal map file, report every problem, exit 1 on any");
    auto* jsonOption =
        app.add_flag("--json", options.json, "JSON Lines on stdout, one event per line");
    Outputs outputs;
    app.add_flag("--influx", outputs.influx,
                 "Influx line protocol on stdout (for Telegraf's execd input) instead of the view")
        ->excludes(jsonOption);
#ifdef KT9_HAVE_PROMETHEUS
    app.add_option("--metrics", outputs.metrics,
                   "Serve Prometheus metrics at http://[ADDRESS]:PORT/metrics (address "
                   "default 127.0.0.1)")
        ->transform([](const std::string& text) {
            // The stored value is the listening address that MetricsListenAddress returns, not the
            // text typed, so MetricsSink can hand it straight to the exporter.
            const auto address = kt9::host::MetricsListenAddress(text);
            if (!address) {
                throw CLI::ValidationError("\"" + text +
                                           "\" is no [ADDRESS]:PORT with an IP address and a "
                                           "port from 1 to 65535");
            }
            return *address;
        });
#endif
    app.add_option("--log-level", logLevel,
                   "Least important of the host's own messages written: error, warn, info, debug")
        ->capture_default_str()
        ->check([](const std::string& text) {
            // CLI11 reads an empty string from a check as accepted and other text as the error
            // message.
            return kt9::host::LogLevelByName(text)
                       ? std::string()
                       : "\"" + text + "\" is none of error, warn, info, debug";
        });
    app.add_option("--plugin-log", options.pluginLog,
                   "File for the plug-in's own diagnostic lines (default: stderr)");
    std::string site;
    auto* siteOption = app.add_option(
        "--site", site, "Site file (YAML): the lines and units to drive; see --check-config");
    siteOption->check(CLI::ExistingFile);
    // These options describe a single line or unit, which the site file does itself. excludes
    // finds an option by name and throws if it is unknown, so the loop must follow their
    // declarations.
    for (const char* single : {"--port", "--slave", "--settings", "--baud", "--parity", "--data-id",
                               "--config-dir", "--scenario"}) {
        siteOption->excludes(single);
    }
    // Listed for --help; a command line with --scan goes to ScanCommand.
    app.add_flag("--scan",
                 "Find the units on --port: one read of register 256 at each --baud, --parity "
                 "and --slave, which take lists here (default 9600,19200, N,E and 1-32; "
                 "--timeout-ms 100); kt9-host --scan --help tells more");
    app.add_option("--scan-write", "With --scan: write a site file skeleton for the units found");
#ifdef KT9_HAVE_MOSQUITTO
    // Takes siteOption, so it has to come after the --site declaration, and before parsing like
    // the other options.
    kt9::host::AddMqttOptions(app, options.mqtt, siteOption);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end well; every usage error is a set-up problem.
        const int code = app.exit(error);
        // CLI11's own non-zero codes are replaced by kExitSetup, so callers see one code for usage
        // errors. app.exit has already printed the help or the error text.
        return code == 0 ? kt9::host::kExitOk : kt9::host::kExitSetup;
    }

    // The option's check has already refused unknown names, so the fallback to Info is there just
    // to unwrap the optional.
    kt9::host::SetLogLevel(kt9::host::LogLevelByName(logLevel).value_or(kt9::host::LogLevel::Info));
    // Runs after parsing, when the counts are known. An option left out keeps its field empty,
    // which lets the settings file decide.
    TakeIfGiven(baudOption, baud, options.baud);
    TakeIfGiven(parityOption, parity, options.parity);
    TakeIfGiven(dataBitsOption, dataBits, options.dataBits);
    TakeIfGiven(stopBitsOption, stopBits, options.stopBits);
    TakeIfGiven(slaveOption, slave, options.slave);
    TakeIfGiven(timeoutOption, timeoutMs, options.timeoutMs);
    TakeIfGiven(modeOption, mode, options.mode);
    TakeIfGiven(retriesOption, retries, options.retries);
    TakeIfGiven(rs485Option, rs485, options.rs485);
    TakeIfGiven(delayBeforeOption, delayBefore, options.rs485DelayBeforeMs);
    TakeIfGiven(delayAfterOption, delayAfter, options.rs485DelayAfterMs);
    // One loop serves both options, each list paired with its request code. All --write entries
    // are queued before the --write-multi ones, whatever their order on the command line.
    for (const auto& [texts, code] : {std::pair{&writes, kt9::kWriteSingleRequest},
                                      std::pair{&writeMultis, kt9::kWriteMultipleRequest}}) {
        for (const auto& text : *texts) {
            // The code is passed along so that the parser knows which form to expect; an empty
            // result means that the text does not fit it.
            const auto request = kt9::host::ParseWrite(text, code);
            if (!request) {
                kt9::host::Log(kt9::host::LogLevel::Error,
                               "bad write \"" + text + "\": [UNIT:]REG=VALUE" +
                                   (code == kt9::kWriteSingleRequest ? "" : ",VALUE...") +
                                   " with numbers from 0 to 65535");
                return kt9::host::kExitSetup;
            }
            options.writes.push_back(*request);
        }
    }

    // Our output keeps the original stdout; the plug-in's std::cout lines go
    // to stderr (or the --plugin-log file).
    std::fflush(stdout);
    // The duplicate has to be taken before the dup2 below, which points descriptor 1 elsewhere;
    // afterwards the original stdout would be out of reach.
    kt9::tools::UniqueFd outFd(::dup(STDOUT_FILENO));
    // Release hands the descriptor to the stream, so fclose at the end closes it and outFd must
    // not.
    std::FILE* out = outFd.Valid() ? ::fdopen(outFd.Release(), "w") : nullptr;
    if (out == nullptr) {
        std::perror("kt9-host: stdout");
        return 1;
    }
    // Without --plugin-log this is a copy of stderr. A named file is emptied at each start because
    // of O_TRUNC.
    kt9::tools::UniqueFd logFd(
        options.pluginLog.empty()
            ? ::dup(STDERR_FILENO)
            : ::open(options.pluginLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // From here on, anything written to descriptor 1 lands in the log, so our own output has to go
    // through `out`.
    if (!logFd.Valid() || ::dup2(logFd.Get(), STDOUT_FILENO) < 0) {
        std::perror("kt9-host: plug-in log");
        return 1;
    }

    int result = 0;
    // The order of the tests sets the precedence: --check-config wins over --export, and polling
    // is what remains when neither was asked for.
    if (!site.empty() && options.checkConfig) {
        result = CheckSiteCommand(site, options.plugin, out);
    } else if (options.checkConfig) {
        result = CheckConfigCommand(options, out);
    } else if (exportOption->count() > 0) {
        exportOptions.history = options.history;
        exportOptions.format =
            exportFormat == "jsonl" ? kt9::host::ExportFormat::Jsonl : kt9::host::ExportFormat::Csv;
        exportOptions.plugin = options.plugin;
        // Left unset without --unit, so that the export is not narrowed to one unit.
        if (unitOption->count() > 0) {
            exportOptions.unit = options.unit;
        }
        result = kt9::host::ExportHistory(exportOptions, out);
    } else {
        result = RunCommand(options, outputs, site, unitOption->count() > 0, out);
    }
    // Writes out what is still buffered for the original stdout and closes the duplicate.
    std::fclose(out);
    return result;
} catch (const std::exception& error) {
    // main's locals are already destroyed when this handler runs, so it can use nothing but the
    // exception.
    kt9::host::Log(kt9::host::LogLevel::Error, error.what());
    return 1;
}
