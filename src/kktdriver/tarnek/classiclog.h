#pragma once

#include <cstddef>

namespace tarnek {

inline constexpr const char *kClassicVersion = "1.6.0.447";
inline constexpr const char *kClassicBuildDate = "2026-04-07T15:57:02";

// Writes the classic interface's start lines under "classic_tarnek" at info
// level; always true. The first classic-interface object of a process calls
// it once.
bool startClassicLog();

// The marking client's log callback. User data: null writes the text under
// "declarative"; a pointer to a null address writes "dapi: TEXT" under
// "g_dapi_logger"; otherwise it points at a classic-interface object's
// logger (a spdlog::logger*) that writes "dapi: TEXT". The level is the
// logging library's (0 trace .. 6 off), clamped to that range.
void dapiLogBridge(void *userData, int level, const char *text, std::size_t length);

} // namespace tarnek
