#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace kt9::host {

// Times in the history are local "YYYY-MM-DD HH:MM:SS" texts, which sort as
// the times do.

// `text` in that form, checked and zero-padded ("2026-1-5 7:04:09" is taken
// too); nothing when it is no such time.
std::optional<std::string> HistoryTimeText(const std::string& text);

// The local time `seconds` before now in that form.
std::string LocalTimeTextBefore(std::time_t seconds);

}  // namespace kt9::host
