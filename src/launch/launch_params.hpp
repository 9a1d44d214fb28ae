#pragma once
// The launch request that the pages send with `launch_game`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"

namespace qm {

struct LaunchParams {
  std::string instance_id;
  std::string mc_version;
  std::string loader;  // "Vanilla", "Fabric", "Quilt", "Forge" or "NeoForge"
  std::uint32_t ram_mb = 0;
  std::optional<std::string> java_path;
  std::optional<std::string> jvm_args;
  std::string username;
  std::optional<std::string> uuid;
  std::optional<std::string> access_token;
  std::optional<std::string> user_type;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  bool fullscreen = false;
  std::optional<std::string> join;
  std::optional<std::string> pre_cmd;
  std::optional<std::string> post_cmd;
};

// Decodes the argument `key` ("params") with the refusal texts of the command layer.
[[nodiscard]] LaunchParams decode_launch_params(const Args& args, std::string_view key = "params");

}  // namespace qm
