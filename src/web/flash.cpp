#include "web/flash.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

namespace velmora::web {

using nlohmann::json;

namespace {

// Not a key of the Session's own table: the leading "_" keeps it apart.
constexpr std::string_view kFlashesKey = "_mensagens";

// The messages that `session` holds, as a JSON list of texts.
std::vector<std::string> pending(const http::Session& session) {
  std::vector<std::string> messages;
  std::optional<std::string> held = session.get(kFlashesKey);
  if (!held) return messages;
  json list = json::parse(*held, nullptr, false);
  if (!list.is_array()) return messages;
  for (const json& message : list) {
    if (message.is_string()) messages.push_back(message.get<std::string>());
  }
  return messages;
}

}  // namespace

void flash(http::Session& session, std::string message) {
  std::vector<std::string> messages = pending(session);
  messages.push_back(std::move(message));
  session.set(kFlashesKey, json(messages).dump());
}

std::vector<std::string> take_flashes(http::Session& session) {
  std::vector<std::string> messages = pending(session);
  session.remove(kFlashesKey);
  return messages;
}

}  // namespace velmora::web
