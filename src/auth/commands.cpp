// The sign-in commands: Microsoft device-code sign-in, refresh, and offline identities.
#include "auth/commands.hpp"
#include "auth/ms_login.hpp"
#include "auth/offline_uuid.hpp"
#include "auth/token_store.hpp"

namespace qm {

void register_auth_commands(CommandTable& t) {
  t.add("ms_login_start", Shape::async,
        [](CommandContext&, const Args&) -> Json { return write_device_code(ms_login_start()); });
  t.add("ms_login_poll", Shape::async,
        [](CommandContext&, const Args& a) -> Json { return write_poll_result(ms_login_poll(a.text("deviceCode"))); });
  t.add("ms_refresh", Shape::async,
        [](CommandContext&, const Args& a) -> Json { return write_account_data(ms_refresh(a.text("refreshToken"))); });
  t.add("offline_uuid", Shape::sync,
        [](CommandContext&, const Args& a) -> Json { return offline_uuid(a.text("name")); });
  // The protected store of the Microsoft accounts' tokens (the pages keep the list itself).
  t.add("load_account_tokens", Shape::sync, [](CommandContext&, const Args&) -> Json { return load_account_tokens(); });
  t.add("save_account_tokens", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    save_account_tokens(a.structure("tokens", "map of account tokens"), a.opt_texts("accounts"));
    return nullptr;
  });
}

}  // namespace qm
