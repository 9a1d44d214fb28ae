/*
 * Ties command names to the log functions and turns their results into JSON. The handlers keep no
 * state between calls, so a caller following the launch log must bring back its own offset. None
 * of them catches an Error; it passes on to whoever ran the command.
 */
#include "instances/log_commands.hpp"

#include "instances/log_files.hpp"
#include "instances/log_upload.hpp"

namespace qm {

void register_log_commands(CommandTable& t) {
  t.add("read_log", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const LogChunk chunk = read_log(id, a.opt_whole("offset"));
    // "next" counts bytes in the file, not in "text": lossy decoding can change the length, so a
    // follower has to send "next" back as "offset" instead of adding up text sizes.
    return Json{{"text", chunk.text}, {"next", chunk.next}, {"start", chunk.start}};
  });
  t.add("list_logs", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    Json out = Json::array();
    for (const LogFileInfo& f : list_logs(a.text("instanceId"))) {
      Json entry{{"kind", f.kind}, {"name", f.name}, {"size", f.size}, {"modified", f.modified}};
      // Present only when true; such an entry opens with read_log_file, but the masked read and
      // the upload refuse it.
      if (f.link) entry["link"] = true;
      out.push_back(std::move(entry));
    }
    return out;
  });
  t.add("read_log_file", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const std::string kind = a.text("kind");
    const std::string name = a.text("name");
    // Both calls need the same use: with `send` in the second, a linked log would pass the path
    // check and then fail to open.
    return read_log_tail(log_file_path(id, kind, name, LogUse::show), LogUse::show);
  });
  // The end of a log for a support text: masked whole with a margin read before what it keeps,
  // and whether the file was cut.
  t.add("read_log_file_masked", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const std::string kind = a.text("kind");
    const std::string name = a.text("name");
    const MaskedLogTail tail = read_masked_log_tail(log_file_path(id, kind, name, LogUse::send));
    return Json{{"text", tail.text}, {"cut", tail.cut}};
  });
  t.add("clean_old_logs", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const OldLogsCleaned done = clean_old_logs(a.whole("days"));
    Json out = Json::array({done.count, done.bytes});
    // Log folders left alone because they are links are named after the two counts.
    if (!done.linked.empty()) {
      Json linked = Json::array();
      for (const auto& [instance, folder] : done.linked) linked.push_back({{"instanceId", instance}, {"folder", folder}});
      // Gives [2, 5000] normally and [2, 5000, [...]] when folders were skipped, so the third
      // element may be absent.
      out.push_back(std::move(linked));
    }
    return out;
  });
  t.add("upload_log", Shape::async,
        [](CommandContext&, const Args& a) -> Json { return upload_log(a.text("instanceId")); });
  t.add("upload_log_file", Shape::async, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const std::string kind = a.text("kind");
    const std::string name = a.text("name");
    return upload_log_file(id, kind, name);
  });
}

}  // namespace qm
