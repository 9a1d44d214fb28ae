/*
 * Fills the command table with the handlers of the online services. A handler takes its arguments
 * out of Args by name, passes them to the function that does the work and returns the result as
 * Json. The handlers that go to the network are added as async, the two for the stored token as
 * sync. The ping command has its own registration function, as it replies through a responder
 * instead of a return value.
 */
#include "online/commands.hpp"

#include "auth/token_store.hpp"
#include "online/fetch_text.hpp"
#include "online/ping_commands.hpp"
#include "online/relay.hpp"
#include "online/wiki.hpp"

namespace qm {

void register_online_commands(CommandTable& t) {
  t.add("fetch_text", Shape::async, [](CommandContext&, const Args& a) -> Json { return fetch_text(a.text("url")); });
  register_ping_commands(t);
  t.add("net_api", Shape::async, [](CommandContext&, const Args& a) -> Json {
    // A braced list is evaluated in the order written, so the arguments are decoded from base to
    // token without separate variables.
    return relay_request(NetApiRequest{.base = a.text("base"),
                                       .method = a.text("method"),
                                       .path = a.text("path"),
                                       .body = a.opt_text("body"),
                                       .token = a.opt_text("token")});
  });
  t.add("net_file", Shape::async, [](CommandContext&, const Args& a) -> Json {
    // Decoded in order: a call's arguments are evaluated in no set order.
    const std::string base = a.text("base");
    const std::string path = a.text("path");
    return relay_fetch_file(base, path);
  });
  t.add("wiki_search", Shape::async,
        [](CommandContext&, const Args& a) -> Json { return wiki_search(a.text("query")); });
  t.add("wiki_page", Shape::async, [](CommandContext&, const Args& a) -> Json { return wiki_page(a.text("title")); });
  // The network sign-in token, in the protected per-user store beside the account tokens.
  t.add("load_net_token", Shape::sync, [](CommandContext&, const Args&) -> Json { return load_network_token(); });
  t.add("save_net_token", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    // Saving yields no value, so success is answered with a JSON null.
    save_network_token(a.text("token"));
    return nullptr;
  });
}

}  // namespace qm
