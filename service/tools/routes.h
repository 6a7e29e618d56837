// The tools' routes: the corrector, the reference tools and the assistant's fifteen endpoints.
#pragma once

#include <filesystem>

namespace pennox::service {

// From the service's configuration ("tools" and "assistant" sections, the data folder); says on
// standard error which tools have no data here.
void register_tool_routes();

namespace tools {
struct ToolsConfig;
struct AssistantConfig;
// The same with explicit settings (tests); assistant data goes under assistant_dir.
void register_tool_routes(const ToolsConfig& tools, const AssistantConfig& assistant,
                          const std::filesystem::path& assistant_dir);
}  // namespace tools

}  // namespace pennox::service
