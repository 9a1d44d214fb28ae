// The commands of content files and Modrinth modpacks.
#include "content/commands.hpp"

#include "content/content_files.hpp"
#include "content/mrpack_export.hpp"
#include "content/mrpack_install.hpp"

namespace qm {

void register_content_commands(CommandTable& t) {
  t.add("install_mod", Shape::async, [](CommandContext&, const Args& args) -> Json {
    ModInstall r{args.text("instanceId"), args.text("folder"), args.text("url"), args.text("filename"),
                 args.opt_text("sha512")};
    // "job": the pages act on their own (nothing was picked): a link on the way is refused.
    r.job = args.opt_flag("job");
    // "onlyNew": nothing already there is replaced; the reply says whether this call made the file
    // (false: the same file was there), so that an undo removes only what its own run made.
    r.only_new = args.opt_flag("onlyNew");
    const bool made = install_mod(r);
    return r.only_new ? Json(made) : Json(nullptr);
  });

  t.add("toggle_mod", Shape::sync, [](CommandContext&, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string folder = args.text("folder");
    const std::string filename = args.text("filename");
    const bool enable = args.flag("enable");
    return toggle_mod(id, folder, filename, enable, args.opt_flag("job"));
  });

  t.add("remove_mod", Shape::inline_, [](CommandContext&, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string folder = args.text("folder");
    const std::string filename = args.text("filename");
    remove_mod(id, folder, filename, args.opt_flag("job"));
    return nullptr;
  });

  t.add("hash_files", Shape::async, [](CommandContext&, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string folder = args.text("folder");
    Json out = Json::array();
    for (const FileHash& h : hash_files(id, folder))
      out.push_back({{"file", h.file}, {"sha1", h.sha1}, {"size", h.size}});
    return out;
  });

  t.add("export_mrpack", Shape::async, [](CommandContext& ctx, const Args& args) -> Json {
    MrpackExport r{args.text("instanceId"), args.text("name"), args.text("mc"), args.text("loader"),
                   decode_export_entries(args)};
    // What was left out (links the player made) is named in the export's progress texts.
    return build_mrpack(r, [&ctx](const std::string& text) { ctx.emit("export-progress", Json(text)); });
  });

  t.add("install_mrpack", Shape::async, [](CommandContext& ctx, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string url = args.text("url");
    const auto progress = [&ctx](std::uint64_t done, std::uint64_t total, std::string_view text) {
      ctx.emit("pack-progress", Json{{"done", done}, {"total", total}, {"text", text}});
    };
    return install_modpack(id, url, progress).to_json();
  });
}

}  // namespace qm
