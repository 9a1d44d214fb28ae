#include "instances/log_commands.hpp"

#include "instances/log_files.hpp"
#include "instances/log_upload.hpp"

namespace qm {

void register_log_commands(CommandTable& t) {
  t.add("read_log", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const LogChunk chunk = read_log(id, a.opt_whole("offset"));
    return Json{{"text", chunk.text}, {"next", chunk.next}, {"start", chunk.start}};
  });
  t.add("list_logs", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    Json out = Json::array();
    for (const LogFileInfo& f : list_logs(a.text("instanceId"))) {
      Json entry{{"kind", f.kind}, {"name", f.name}, {"size", f.size}, {"modified", f.modified}};
      if (f.link) entry["link"] = true;
      out.push_back(std::move(entry));
    }
    return out;
  });
  t.add("read_log_file", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const std::string id = a.text("instanceId");
    const std::string kind = a.text("kind");
    const std::string name = a.text("name");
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
    const auto [count, bytes] = clean_old_logs(a.whole("days"));
    return Json::array({count, bytes});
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
