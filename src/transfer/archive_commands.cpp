// The commands of the instance archive.
#include "transfer/archive_commands.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "platform/environment_folders.hpp"
#include "platform/platform.hpp"
#include "transfer/archive_export.hpp"
#include "transfer/discovery_files.hpp"
#include "transfer/handover_inbox.hpp"
#include "transfer/unpack_archive.hpp"

namespace qm {
namespace {

// The main window shown, restored and focused: what a hand-over asks of the copy that runs.
void bring_forward(CommandContext& ctx) {
  if (ctx.app.host == nullptr) return;
  if (Window* w = ctx.app.host->window("main")) {
    w->unminimize();
    w->show();
    w->focus();
  }
}

}  // namespace

void register_archive_commands(CommandTable& t) {
  // Packing and unpacking are long file work: asynchronous, never on the window's thread.
  t.add("export_instance", Shape::async, [](CommandContext& ctx, const Args& args) -> Json {
    const std::string id = args.text("instanceId");
    const std::string manifest = args.text("manifest");
    ArchiveChoice choice{args.flag("content"), args.flag("settings"), args.texts("worlds")};
    const auto progress = [&ctx](const std::string& text) { ctx.emit("export-progress", Json(text)); };
    return path_to_string(export_instance(id, manifest, choice, progress));
  });

  // The preview walks every entry of a possibly huge archive: a task too.
  t.add("read_instance_file", Shape::async, [](CommandContext&, const Args& args) -> Json {
    const InstanceFileInfo info = read_instance_file(args.text("path"));
    return Json{{"manifest", info.manifest}, {"worlds", info.worlds}, {"files", info.files}, {"size", info.size}};
  });

  t.add("extract_instance_file", Shape::async, [](CommandContext& ctx, const Args& args) -> Json {
    const std::string path = args.text("path");
    const std::string id = args.text("instanceId");
    const auto progress = [&ctx](std::uint64_t n) {
      ctx.emit("import-progress", Json{{"text", "Unpacked " + std::to_string(n) + " files..."}});
    };
    return extract_instance_file(path, id, progress);
  });

  t.add("take_inbox", Shape::sync, [](CommandContext& ctx, const Args&) -> Json {
    // The hand-overs belong to the copy that holds the lock; any other copy has none to take.
    if (!ctx.app.takes_inbox) return Json::array();
    std::vector<std::string> paths;
    try {
      paths = take_inbox(data_dir() / "inbox");
    } catch (const std::exception&) {
      return Json::array();
    }
    if (!paths.empty()) bring_forward(ctx);
    return paths;
  });

  // What later starts asked of this copy (show the window; start a shortcut's instance), for the
  // pages to carry out in this window, polled with the archives.
  t.add("take_start_requests", Shape::sync, [](CommandContext& ctx, const Args&) -> Json {
    Json out = Json::array();
    if (!ctx.app.takes_inbox) return out;
    std::vector<StartRequest> requests;
    try {
      requests = take_start_requests(data_dir() / "inbox", ctx.app.inbox_since);
    } catch (const std::exception&) {
      return out;
    }
    for (const StartRequest& r : requests) {
      Json j = Json::object();
      if (r.unknown) j["unknown"] = true;
      if (!r.instance.empty()) j["instance"] = r.instance;
      if (r.account) j["account"] = *r.account;
      if (r.join) j["join"] = *r.join;
      if (r.join_refused) j["joinRefused"] = true;
      out.push_back(std::move(j));
    }
    if (!out.empty()) bring_forward(ctx);
    return out;
  });

  t.add("find_instance_files", Shape::sync, [](CommandContext&, const Args&) -> Json {
    Json out = Json::array();
    const auto profile = platform::user_profile_variable();
    if (!profile) return out;
    for (const FoundInstanceFile& f : find_instance_files(*profile)) {
      out.push_back({{"name", f.name}, {"path", f.path}, {"size", f.size}, {"modified", f.modified}});
    }
    return out;
  });
}

}  // namespace qm
