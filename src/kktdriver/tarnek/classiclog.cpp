#include "tarnek/classiclog.h"

#include "ng_tools/logging.h"

#include <algorithm>
#include <string_view>

namespace tarnek {

bool startClassicLog()
{
    auto logger = ng_tools::getLogger("classic_tarnek");
    logger->set_level(spdlog::level::info);
    logger->info("classic_tarnek log start!");
    logger->info("classic_tarnek version: {}", kClassicVersion);
    logger->info("build date: {}", kClassicBuildDate);
    return true;
}

void dapiLogBridge(void *userData, int level, const char *text, std::size_t length)
{
    const auto lvl = static_cast<spdlog::level::level_enum>(std::clamp(level, 0, 6));
    if (lvl == spdlog::level::off)
        return; // "off" is no level to write at
    const std::string_view message = text ? std::string_view(text, length) : std::string_view();
    if (!userData) {
        static const ng_tools::Logger declarative = ng_tools::getLogger("declarative");
        declarative->log(lvl, "{}", message);
        return;
    }
    auto *owner = *static_cast<spdlog::logger **>(userData);
    if (!owner) {
        static const ng_tools::Logger fallback = ng_tools::getLogger("g_dapi_logger");
        fallback->log(lvl, "dapi: {}", message);
        return;
    }
    owner->log(lvl, "dapi: {}", message);
}

} // namespace tarnek
