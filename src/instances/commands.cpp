#include "instances/commands.hpp"

#include "core/data_dir.hpp"
#include "core/utf8_text.hpp"
#include "instances/instance_folder.hpp"
#include "instances/lost_instances.hpp"
#include "instances/storage.hpp"

namespace qm {

void register_instance_commands(CommandTable& t) {
  // Whole-folder copies and removals can take long: they run as tasks, off the window's thread.
  t.add("copy_instance_files", Shape::async, [](CommandContext& ctx, const Args& a) -> Json {
    const auto from = a.text("fromId");
    const auto to = a.text("toId");
    std::vector<std::string> left_out;
    const SharedPlaces shared = copy_instance_files(from, to, &left_out);
    // Links the copy left out are named to the page beside the reply.
    if (!left_out.empty()) {
      ctx.emit("copy-left-out",
               Json{{"instanceId", from}, {"toId", to}, {"text", links_left_out_text(std::move(left_out))}});
    }
    // The folders ("shared") and files ("files") the copy shares with its source (links kept as
    // links) are the reply, so the page can tell the player; a copy that shares none replies null.
    if (shared.folders.empty() && shared.files.empty()) return nullptr;
    const auto names = [](const std::vector<std::string>& places) {
      Json out = Json::array();
      for (const auto& place : places) out.push_back(printable_text(place));
      return out;
    };
    Json reply{{"shared", names(shared.folders)}};
    if (!shared.files.empty()) reply["files"] = names(shared.files);
    return reply;
  });
  t.add("delete_instance_files", Shape::async, [](CommandContext& ctx, const Args& a) -> Json {
    delete_instance_files(*ctx.app.running, a.text("instanceId"));
    return nullptr;
  });
  t.add("storage_usage", Shape::async,
        [](CommandContext&, const Args&) -> Json { return measure_storage(data_dir()); });
  t.add("disk_usage", Shape::async,
        [](CommandContext&, const Args&) -> Json { return measure_disk_usage(data_dir()); });
  t.add("list_instance_folders", Shape::sync, [](CommandContext&, const Args&) -> Json {
    Json out = Json::array();
    for (const auto& name : list_instance_folders(data_dir())) out.push_back(name);
    return out;
  });
  t.add("find_lost_instances", Shape::async, [](CommandContext&, const Args& a) -> Json {
    const auto known = a.texts("known");
    return scan_lost_instances(data_dir(), known);
  });
}

}  // namespace qm
