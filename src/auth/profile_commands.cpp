// The commands of the game profile, capes, skin upload and skin lookup.
#include "auth/commands.hpp"
#include "auth/profile.hpp"
#include "auth/profile_skin_upload.hpp"
#include "auth/skin_lookup.hpp"

namespace qm {

// Binds the page's commands to the profile, cape and skin functions. All are async since they may
// wait on the network.
void register_profile_commands(CommandTable& t) {
  t.add("account_profile", Shape::async,
        [](CommandContext&, const Args& a) -> Json { return account_profile(a.text("token")); });
  t.add("set_cape", Shape::async, [](CommandContext&, const Args& a) -> Json {
    const auto token = a.text("token");
    // A nullopt capeId takes the cape off.
    set_cape(token, a.opt_text("capeId"));
    return nullptr;
  });
  t.add("upload_skin", Shape::async, [](CommandContext&, const Args& a) -> Json {
    // C++ leaves the evaluation order of call arguments unspecified; the locals fix it as token,
    // pngB64, variant.
    const auto token = a.text("token");
    const auto png = a.text("pngB64");
    const auto variant = a.text("variant");
    upload_skin(token, png, variant);
    return nullptr;
  });
  t.add("fetch_skin", Shape::async, [](CommandContext& ctx, const Args& a) -> Json {
    return skin_data_json(lookup_skin(ctx.app, a.text("name")));
  });
}

}  // namespace qm
