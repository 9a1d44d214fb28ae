// Folders and entries inside an instance that are links the player made to places outside it:
// what stays on this machine is read through them (listings, hashes, the options file, a world
// backed up or copied whole); a folder the player linked is where what the player asks for is done
// (installs, switches, removals, backups, restores, world changes, the launch log); the program's
// own jobs that write on their own refuse a linked folder by name and change nothing outside; an
// entry that is itself a link is renamed or removed as the link, never what it leads to, also when
// it leads nowhere; an export names the links it left out. The instance's own folder may be a link.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "content_fakes.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "launch/game_log.hpp"
#include "launch/running.hpp"
#include "platform/platform.hpp"
#include "support/links.hpp"
#include "support/wine.hpp"

namespace qm::test {
namespace {

// Every file and folder below `root` (links not followed) with its content, or its link target.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Named with "/" on every system, as the expectations are written.
    std::string rel = path_to_string(fs::relative(it->path(), root));
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (it->is_symlink()) {
      out[rel] = "-> " + path_to_string(fs::read_symlink(it->path()));
    } else if (it->is_directory()) {
      out[rel] = "<folder>";
    } else {
      out[rel] = read_text(it->path());
    }
  }
  return out;
}

class LinkedFolders : public ContentFakes {
 protected:
  void SetUp() override {
    ContentFakes::SetUp();
    // The world commands ask it whether the instance's game runs.
    app.running = std::make_shared<Running>();
    // The paste service is a closed port on this machine: an upload never leaves it.
    const fs::path file = home.root() / "endpoints-links.json";
    Json e = parse_json(read_text(endpoints_file));
    e["pasteApi"] = "http://127.0.0.1:9";
    write_text(file, e.dump());
    ::setenv("QM_ENDPOINTS", path_to_string(file).c_str(), 1);
  }

  // A folder outside the data folder holding something of every kind an instance folder holds.
  fs::path outside(const std::string& name) const {
    const fs::path o = home.root() / "outside" / name;
    write_text(o / "key.jar", "key");
    write_text(o / "key2.jar.disabled", "key2");
    write_text(o / "shot.png", "png");
    write_text(o / "World" / "level.dat", "world");
    write_text(o / "World-100" / "level.dat", "backup");
    write_text(o / "latest.log", "log");
    write_text(o / "crash.txt", "crash");
    write_text(o / "launcher.log", "launch");
    write_text(o / "quillmoramaster.json", "{\"outside\":true}");
    return o;
  }
  void link(const fs::path& at, const fs::path& to) const {
    fs::create_directories(at.parent_path());
    test::make_link(to, at);
  }

  // The command on instance `id` (after `prep`) whose folder `folder` is a link to a folder of the
  // player's own, made by outside(id): what that folder held before, and the reply.
  struct LinkedRun {
    fs::path out;
    std::map<std::string, std::string> before;
    Reply reply;
  };
  LinkedRun run_linked(const std::string& id, const std::string& command, const std::string& folder,
                       const std::function<Json(const std::string&)>& args,
                       const std::function<void(const std::string&)>& prep) {
    LinkedRun run{outside(id), {}, {}};
    run.before = snapshot(run.out);
    if (prep) prep(id);
    link(inst(id) / folder, run.out);
    run.reply = call(command, args(id));
    return run;
  }
};

struct Row {
  const char* command;
  const char* folder;  // the instance's folder that is a link
  std::function<Json(const std::string& id)> args;
  std::function<void(const std::string& id)> prep = {};
};

TEST_F(LinkedFolders, WritesOfItsOwnRefuseALinkedFolderByName) {
  const std::string jar = noise(1000, 3);
  cdn_routes.file("/data/a.jar", jar);
  const auto pack = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path file = home.root() / name;
    make_zip(file, entries);
    cdn_routes.file("/packs/" + name, read_text(file));
    return cdn.url("/packs/" + name);
  };
  const Json index = {{"formatVersion", 1},
                      {"game", "minecraft"},
                      {"versionId", "1"},
                      {"name", "P"},
                      {"dependencies", {{"minecraft", "1.20.1"}}},
                      {"files",
                       {{{"path", "mods/a.jar"},
                         {"downloads", {cdn.url("/data/a.jar")}},
                         {"hashes", {{"sha1", digest_hex<Sha1>(jar)}}},
                         {"fileSize", jar.size()}}}}};
  const std::string mods_pack = pack("mods.mrpack", {{"modrinth.index.json", index.dump()}});
  Json no_files = index;
  no_files["files"] = Json::array();
  const std::string config_pack =
      pack("config.mrpack", {{"modrinth.index.json", no_files.dump()}, {"overrides/config/x.json", "{}"}});
  // An instance to copy from, and another launcher's game folder to import from, each holding
  // mods and a world; the target instance exists already (its "options.txt").
  const auto copy_source = [this](const std::string& id) {
    write_text(inst("from" + id) / "mods" / "key.jar", "inside");
    write_text(inst("from" + id) / "saves" / "World" / "level.dat", "inside");
    write_text(inst("from" + id) / "saves" / "World" / "region" / "r.0.0.mca", "inside");
    write_text(inst(id) / "options.txt", "fov:1");
  };
  const fs::path other = home.data().parent_path() / "PrismLauncher" / "instances" / "Pack" / "minecraft";
  write_text(other / "mods" / "key.jar", "inside");
  write_text(other / "saves" / "World" / "level.dat", "inside");
  write_text(other / "saves" / "World" / "region" / "r.0.0.mca", "inside");
  const auto existing = [this](const std::string& id) { write_text(inst(id) / "options.txt", "fov:1"); };
  const auto import_args = [other](const std::string& id, Json parts) {
    return Json{{"instanceId", id}, {"src", path_to_string(other)}, {"parts", std::move(parts)}};
  };
  const auto copy_args = [](const std::string& id) { return Json{{"fromId", "from" + id}, {"toId", id}}; };
  const auto import_both = [&](const std::string& id) { return import_args(id, {"mods", "saves"}); };

  const std::vector<Row> rows = {
      // (What the player asks for in a linked folder is done there: see WhatThePlayerAsksIsDoneInTheLinkedFolder.)
      // The same commands as a job of the pages (the start-up preset move, pending installs and
      // updates at Play) say so, and change nothing through the link.
      {"remove_mod", "mods",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"folder", "mods"}, {"filename", "key.jar"}, {"job", true}};
       }},
      {"remove_mod", "shaderpacks",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"folder", "shaderpacks"}, {"filename", "missing.zip"}, {"job", true}};
       }},
      {"toggle_mod", "mods",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"folder", "mods"}, {"filename", "key.jar"}, {"enable", false}, {"job", true}};
       }},
      {"toggle_mod", "resourcepacks",
       [](const std::string& id) {
         return Json{{"instanceId", id},
                     {"folder", "resourcepacks"},
                     {"filename", "key2.jar.disabled"},
                     {"enable", true},
                     {"job", true}};
       }},
      {"install_mod", "mods",
       [&](const std::string& id) {
         return Json{{"instanceId", id},
                     {"folder", "mods"},
                     {"url", cdn.url("/data/a.jar")},
                     {"filename", "key.jar"},
                     {"job", true}};
       }},
      // (The modpack export leaves a linked folder out and names it: see the modpack tests.)
      {"install_mrpack", "mods",
       [&](const std::string& id) {
         return Json{{"instanceId", id}, {"url", mods_pack}};
       },
       [this](const std::string& id) { write_text(inst(id) / "options.txt", "fov:1"); }},
      {"install_mrpack", "config",
       [&](const std::string& id) {
         return Json{{"instanceId", id}, {"url", config_pack}};
       },
       [this](const std::string& id) { write_text(inst(id) / "options.txt", "fov:1"); }},
      // (Logs in a linked folder are read, shown and shared there: see the log tests.)
      {"install_badge_mod", "mods",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"variant", "new"}};
       }},
      // (The clients' installs skip a linked mods folder by name: see the companion tests.)
      {"write_client_file", "config",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"name", "quillmoramaster.json"}, {"text", "{\"inside\":true}"}};
       }},
      // Copies over an existing instance: a linked folder on the target side, at the top or
      // further down, is refused by its path inside the instance.
      {"copy_instance_files", "mods", copy_args, copy_source},
      {"copy_instance_files", "saves", copy_args, copy_source},
      {"copy_instance_files", "saves/World", copy_args, copy_source},
      {"copy_instance_files", "saves/World/region", copy_args, copy_source},
      {"import_folder", "mods", import_both, existing},
      {"import_folder", "saves", import_both, existing},
      {"import_folder", "saves/World",
       [&](const std::string& id) {
         Json args = import_args(id, {"saves"});
         args["worlds"] = {"World"};
         return args;
       },
       existing},
      {"import_folder", "saves/World/region", [&](const std::string& id) { return import_args(id, {"saves"}); },
       existing},
  };

  int n = 0;
  for (const Row& r : rows) {
    const std::string id = "lk" + std::to_string(n++);
    SCOPED_TRACE(std::string(r.command) + " with " + r.folder + " a link (" + id + ")");
    const LinkedRun run = run_linked(id, r.command, r.folder, r.args, r.prep);
    EXPECT_EQ(error_of(run.reply), linked_folder_text(r.folder)) << run.reply.value.dump();
    EXPECT_EQ(snapshot(run.out), run.before);
    EXPECT_FALSE(fs::exists(home.root() / "mirror" / "Quillmora backups" / id));
  }
  EXPECT_EQ(linked_folder_text("mods"),
            "The mods folder of this instance is a link to another place: Quillmora does not follow it");
}

// A snapshot with the entry `from` (and all below it) under the name `to`.
std::map<std::string, std::string> moved(std::map<std::string, std::string> s, const std::string& from,
                                         const std::string& to) {
  std::map<std::string, std::string> out;
  for (auto& [name, value] : s) {
    if (name == from || name.starts_with(from + "/")) {
      out[to + name.substr(from.size())] = std::move(value);
    } else {
      out[name] = std::move(value);
    }
  }
  return out;
}

// A snapshot without the entry `name` and all below it.
std::map<std::string, std::string> without(std::map<std::string, std::string> s, const std::string& name) {
  std::erase_if(s, [&](const auto& e) { return e.first == name || e.first.starts_with(name + "/"); });
  return s;
}

TEST_F(LinkedFolders, WhatThePlayerAsksIsDoneInTheLinkedFolder) {
  // Each row: a command on an instance whose folder is a link the player made to a folder of their
  // own, and what that folder holds afterwards. Nothing else there changes.
  const std::string jar = noise(1000, 3);
  cdn_routes.file("/data/new.jar", jar);
  const fs::path source = home.root() / "pick" / "picked.jar";
  write_text(source, "picked");
  using Snapshot = std::map<std::string, std::string>;
  struct Change {
    const char* command;
    const char* folder;  // the instance's folder that is a link
    std::function<Json(const std::string& id)> args;
    std::function<Snapshot(Snapshot before, const Json& reply)> after;
    std::function<void(const std::string& id)> prep = {};
  };
  const auto added = [](Snapshot s, const std::string& name, const std::string& bytes) {
    s[name] = "<folder>";
    s[name + "/level.dat"] = bytes;
    return s;
  };
  const std::vector<Change> rows = {
      {"install_mod", "mods",
       [&](const std::string& id) {
         return Json{
             {"instanceId", id}, {"folder", "mods"}, {"url", cdn.url("/data/new.jar")}, {"filename", "new.jar"}};
       },
       [&](Snapshot s, const Json&) {
         s["new.jar"] = jar;
         return s;
       }},
      // A new file only (pending mods at Play, dependencies): made there, and the reply says so.
      {"install_mod", "mods",
       [&](const std::string& id) {
         return Json{{"instanceId", id},
                     {"folder", "mods"},
                     {"url", cdn.url("/data/new.jar")},
                     {"filename", "fresh.jar"},
                     {"onlyNew", true}};
       },
       [&](Snapshot s, const Json& reply) {
         EXPECT_EQ(reply, true);
         s["fresh.jar"] = jar;
         return s;
       }},
      // An update's new file of the same name replaces the old one there, as in a plain folder.
      {"install_mod", "resourcepacks",
       [&](const std::string& id) {
         return Json{{"instanceId", id},
                     {"folder", "resourcepacks"},
                     {"url", cdn.url("/data/new.jar")},
                     {"filename", "key.jar"}};
       },
       [&](Snapshot s, const Json&) {
         s["key.jar"] = jar;
         return s;
       }},
      {"toggle_mod", "mods",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"folder", "mods"}, {"filename", "key2.jar.disabled"}, {"enable", true}};
       },
       [](Snapshot s, const Json& reply) {
         EXPECT_EQ(reply, "key2.jar");
         return moved(std::move(s), "key2.jar.disabled", "key2.jar");
       }},
      {"toggle_mod", "shaderpacks",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"folder", "shaderpacks"}, {"filename", "key.jar"}, {"enable", false}};
       },
       [](Snapshot s, const Json&) { return moved(std::move(s), "key.jar", "key.jar.disabled"); }},
      {"remove_mod", "mods",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"folder", "mods"}, {"filename", "key.jar"}};
       },
       [](Snapshot s, const Json&) { return without(std::move(s), "key.jar"); }},
      // The job switch off is the player's pick as before.
      {"remove_mod", "resourcepacks",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"folder", "resourcepacks"}, {"filename", "key.jar"}, {"job", false}};
       },
       [](Snapshot s, const Json&) { return without(std::move(s), "key.jar"); }},
      {"import_file", "resourcepacks",
       [&](const std::string& id) {
         return Json{{"instanceId", id}, {"folder", "resourcepacks"}, {"path", path_to_string(source)}};
       },
       [](Snapshot s, const Json& reply) {
         EXPECT_EQ(reply, "picked.jar");
         s["picked.jar"] = "picked";
         return s;
       }},
      {"delete_screenshot", "screenshots",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"name", "shot.png"}};
       },
       [](Snapshot s, const Json&) { return without(std::move(s), "shot.png"); }},
      {"delete_world", "saves",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"world", "World"}};
       },
       [](Snapshot s, const Json&) { return without(std::move(s), "World"); }},
      {"world_op", "saves",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"world", "World"}, {"op", "rename"}, {"arg", "Renamed"}};
       },
       [](Snapshot s, const Json& reply) {
         EXPECT_EQ(reply, "Renamed");
         return moved(std::move(s), "World", "Renamed");
       }},
      {"world_op", "saves",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"world", "World"}, {"op", "duplicate"}, {"arg", ""}};
       },
       [&](Snapshot s, const Json& reply) {
         EXPECT_EQ(reply, "World copy");
         return added(std::move(s), "World copy", "world");
       }},
      // A world copied from another instance into one whose "saves" is the link.
      {"world_op", "saves",
       [](const std::string& id) {
         return Json{{"instanceId", "src" + id}, {"world", "World"}, {"op", "copy"}, {"arg", id}};
       },
       [&](Snapshot s, const Json& reply) {
         EXPECT_EQ(reply, "World 2");
         return added(std::move(s), "World 2", "w");
       },
       [this](const std::string& id) { write_text(inst("src" + id) / "saves" / "World" / "level.dat", "w"); }},
      // Backups on another drive: the world of the instance's own "saves" is backed up there.
      {"backup_world", "backups",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"world", "Mine"}};
       },
       [&](Snapshot s, const Json& reply) {
         const std::string name = path_to_string(utf8_path(reply.get<std::string>()).filename());
         EXPECT_TRUE(name.starts_with("Mine-")) << name;
         return added(std::move(s), name, "mine");
       },
       [this](const std::string& id) { write_text(inst(id) / "saves" / "Mine" / "level.dat", "mine"); }},
      // Saves shared between instances: a backup comes back there under a new name.
      {"restore_backup", "saves",
       [](const std::string& id) {
         return Json{{"instanceId", id}, {"backup", "World-100"}};
       },
       [&](Snapshot s, const Json& reply) {
         EXPECT_EQ(reply, "World-restored-100");
         return added(std::move(s), "World-restored-100", "b");
       },
       [this](const std::string& id) { write_text(inst(id) / "backups" / "World-100" / "level.dat", "b"); }},
  };
  int n = 0;
  for (const Change& r : rows) {
    const std::string id = "do" + std::to_string(n++);
    SCOPED_TRACE(std::string(r.command) + " with " + r.folder + " a link (" + id + ")");
    const LinkedRun run = run_linked(id, r.command, r.folder, r.args, r.prep);
    ASSERT_TRUE(run.reply.ok) << error_of(run.reply);
    EXPECT_EQ(snapshot(run.out), r.after(run.before, run.reply.value));
    EXPECT_TRUE(test::is_link(inst(id) / r.folder));
  }
}

TEST_F(LinkedFolders, ALinkedFolderThatLeadsNowhereIsNamedAndNothingIsMade) {
  // A drive that is not plugged in: an install, an import or a backup there is refused by name, and
  // nothing is made where the link leads or in the link's place.
  if (test::under_wine()) GTEST_SKIP() << "Wine shows a host link that leads nowhere as no entry at all";
  cdn_routes.file("/data/new.jar", "new");
  const fs::path source = home.root() / "pick" / "picked.jar";
  write_text(source, "picked");
  write_text(inst("nw") / "saves" / "Mine" / "level.dat", "mine");
  const fs::path gone = home.root() / "unplugged";
  for (const char* folder : {"mods", "resourcepacks", "backups"}) link(inst("nw") / folder, gone / folder);
  const struct {
    const char* command;
    const char* folder;
    Json args;
  } rows[] = {
      {"install_mod",
       "mods",
       {{"instanceId", "nw"}, {"folder", "mods"}, {"url", cdn.url("/data/new.jar")}, {"filename", "new.jar"}}},
      {"import_file",
       "resourcepacks",
       {{"instanceId", "nw"}, {"folder", "resourcepacks"}, {"path", path_to_string(source)}}},
      {"backup_world", "backups", {{"instanceId", "nw"}, {"world", "Mine"}}},
      {"world_op", "saves", {{"instanceId", "nw"}, {"world", "Mine"}, {"op", "copy"}, {"arg", "nw2"}}},
  };
  link(inst("nw2") / "saves", gone / "saves");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    EXPECT_EQ(error_of(call(r.command, r.args)), unreachable_folder_text(r.folder));
  }
  EXPECT_EQ(unreachable_folder_text("mods"),
            "The mods folder of this instance is a link to a place that is not there: Quillmora cannot put anything "
            "into it");
  EXPECT_FALSE(fs::exists(gone));
  for (const fs::path& p : {inst("nw") / "mods", inst("nw") / "backups", inst("nw2") / "saves"})
    EXPECT_TRUE(test::is_link(p)) << p;
  // A link to a file in a folder's place is no folder to put anything into.
  write_text(home.root() / "a-file", "file");
  link(inst("nw") / "shaderpacks", home.root() / "a-file");
  EXPECT_EQ(error_of(call("import_file",
                          {{"instanceId", "nw"}, {"folder", "shaderpacks"}, {"path", path_to_string(source)}})),
            not_a_folder_text("shaderpacks"));
  EXPECT_EQ(read_text(home.root() / "a-file"), "file");
}

TEST_F(LinkedFolders, RemovingALinkNeverReachesWhatItLeadsTo) {
  // Mods, worlds and pictures that are links (to the player's folder, or to nothing: a drive
  // unplugged, or a link that leads back to itself) are removed as the links; deleting the
  // instance takes its linked folders as links.
  // The player's folder is the same, byte for byte, before and after.
  const fs::path out = outside("removed");
  const auto before = snapshot(out);
  // (Wine shows a host link that leads nowhere as no entry at all: those cannot be made there.)
  const bool dangling = !test::under_wine();
  const fs::path gone = home.root() / "unplugged";
  link(inst("rm") / "mods" / "linked.jar", out / "key.jar");
  link(inst("rm") / "saves" / "Far", out / "World");
  if (dangling) {
    link(inst("rm") / "mods" / "gone.jar", gone / "gone.jar");
    link(inst("rm") / "saves" / "Gone", gone / "Gone");
    link(inst("rm") / "screenshots" / "gone.png", gone / "gone.png");
    link(inst("rm") / "mods" / "loop.jar", "loop.jar");
    link(inst("rm") / "saves" / "Loop", "Loop");
  }
  link(inst("rm") / "resourcepacks", out);
  link(inst("rm") / "backups", out);
  link(inst("rm") / "logs", out);
  const auto done = [this](const std::string& command, const Json& args) {
    const Reply r = call(command, args);
    EXPECT_EQ(error_of(r), "") << command << " " << args.dump();
    EXPECT_EQ(r.value, nullptr) << command << " " << args.dump();
  };
  done("remove_mod", {{"instanceId", "rm"}, {"folder", "mods"}, {"filename", "linked.jar"}});
  done("delete_world", {{"instanceId", "rm"}, {"world", "Far"}});
  if (dangling) {
    done("remove_mod", {{"instanceId", "rm"}, {"folder", "mods"}, {"filename", "gone.jar"}});
    done("delete_world", {{"instanceId", "rm"}, {"world", "Gone"}});
    done("delete_screenshot", {{"instanceId", "rm"}, {"name", "gone.png"}});
    done("remove_mod", {{"instanceId", "rm"}, {"folder", "mods"}, {"filename", "loop.jar"}});
    done("delete_world", {{"instanceId", "rm"}, {"world", "Loop"}});
  }
  for (const char* entry :
       {"mods/linked.jar", "mods/gone.jar", "mods/loop.jar", "saves/Far", "saves/Gone", "saves/Loop",
        "screenshots/gone.png"})
    EXPECT_FALSE(platform::entry_info(inst("rm") / entry).has_value()) << entry;
  // Gone from the lists as well: nothing loads again once the drive is back.
  EXPECT_EQ(call("list_files", {{"instanceId", "rm"}, {"folder", "mods"}}).value, Json::array());
  EXPECT_EQ(snapshot(out), before);

  const Reply r = call("delete_instance_files", {{"instanceId", "rm"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_FALSE(platform::entry_info(inst("rm")).has_value());
  EXPECT_EQ(snapshot(out), before);
}

TEST_F(LinkedFolders, WritesThroughALinkedEntryRefuseItByName) {
  cdn_routes.file("/data/key.jar", noise(500, 5));
  const struct {
    const char* command;
    const char* entry;  // the entry that is a link, below the instance's folder
    Json args;
  } rows[] = {
      {"restore_backup", "backups/World-100", {{"instanceId", "en"}, {"backup", "World-100"}}},
      {"upload_log_file", "logs/latest.log", {{"instanceId", "en"}, {"kind", "log"}, {"name", "latest.log"}}},
      {"write_options", "options.txt", {{"instanceId", "en"}, {"text", "fov:1"}}},
      {"write_client_file",
       "config/quillmoramaster.json",
       {{"instanceId", "en"}, {"name", "quillmoramaster.json"}, {"text", "{}"}}},
      {"install_badge_mod", "mods/quillmora-badge.jar", {{"instanceId", "en"}, {"variant", "new"}}},
      // A job of the pages acts on no entry that is a link, not even on the link itself.
      {"remove_mod",
       "mods/key.jar",
       {{"instanceId", "en"}, {"folder", "mods"}, {"filename", "key.jar"}, {"job", true}}},
      {"toggle_mod",
       "mods/key.jar",
       {{"instanceId", "en"}, {"folder", "mods"}, {"filename", "key.jar"}, {"enable", false}, {"job", true}}},
      {"install_mod",
       "mods/key.jar",
       {{"instanceId", "en"},
        {"folder", "mods"},
        {"url", cdn.url("/data/key.jar")},
        {"filename", "key.jar"},
        {"job", true}}},
  };
  const fs::path out = outside("entries");
  const auto before = snapshot(out);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    const fs::path at = inst("en") / r.entry;
    const std::string name = path_to_string(at.filename());
    link(at, out / (name == "World" || name == "World-100" ? name : "key.jar"));
    EXPECT_EQ(error_of(call(r.command, r.args)), linked_entry_text(name));
    EXPECT_TRUE(test::is_link(at));
    EXPECT_EQ(snapshot(out), before);
    test::remove_link(at);
  }
}

TEST_F(LinkedFolders, RenamingOrRemovingALinkedEntryActsOnTheLink) {
  // Each row: the entry that is a link, the command, and what stands in the instance afterwards
  // (the link under its new name, or nothing). What the link leads to never changes.
  const struct {
    const char* command;
    const char* entry;
    Json args;
    const char* after;  // the link's new place, or "" when it is gone
  } rows[] = {
      {"remove_mod", "mods/key.jar", {{"instanceId", "ae"}, {"folder", "mods"}, {"filename", "key.jar"}}, ""},
      {"toggle_mod",
       "mods/key.jar",
       {{"instanceId", "ae"}, {"folder", "mods"}, {"filename", "key.jar"}, {"enable", false}},
       "mods/key.jar.disabled"},
      {"toggle_mod",
       "resourcepacks/key.zip.disabled",
       {{"instanceId", "ae"}, {"folder", "resourcepacks"}, {"filename", "key.zip.disabled"}, {"enable", true}},
       "resourcepacks/key.zip"},
      {"delete_screenshot", "screenshots/shot.png", {{"instanceId", "ae"}, {"name", "shot.png"}}, ""},
      // (A world that is a link: see the worlds tests.)
  };
  const fs::path out = outside("acted");
  const auto before = snapshot(out);
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.command) + " " + r.entry);
    const fs::path at = inst("ae") / r.entry;
    const std::string name = path_to_string(at.filename());
    link(at, out / (name == "shot.png" ? "shot.png" : "key.jar"));
    const Reply reply = call(r.command, r.args);
    ASSERT_TRUE(reply.ok) << error_of(reply);
    EXPECT_FALSE(test::is_link(at));
    if (*r.after != 0) {
      EXPECT_TRUE(test::is_link(inst("ae") / r.after));
      test::remove_link(inst("ae") / r.after);
    }
    EXPECT_EQ(snapshot(out), before);
  }
}

TEST_F(LinkedFolders, ReadsGoThroughTheLinksThePlayerMade) {
  // Linked content, screenshots and saves folders are listed and hashed through; a world in a
  // linked saves folder is backed up and copied to another instance; a linked options.txt is read
  // and copied from. Nothing is written where they lead.
  const fs::path out = outside("read");
  write_text(out / "World" / "region" / "r.0.0.mca", "region");
  write_text(out / "options.txt", "fov:90\n");
  const auto before = snapshot(out);
  for (const char* folder : {"mods", "resourcepacks", "shaderpacks", "screenshots", "saves"})
    link(inst("rd") / folder, out);
  link(inst("rd") / "options.txt", out / "options.txt");

  Reply r = call("list_files", {{"instanceId", "rd"}, {"folder", "mods"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value, Json::array({"crash.txt", "key.jar", "key2.jar.disabled", "latest.log", "launcher.log",
                                  "options.txt", "quillmoramaster.json", "shot.png"}));
  r = call("hash_files", {{"instanceId", "rd"}, {"folder", "shaderpacks"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  bool hashed = false;
  for (const Json& h : r.value) hashed = hashed || (h["file"] == "key.jar" && h["sha1"] == digest_hex<Sha1>("key"));
  EXPECT_TRUE(hashed) << r.value.dump();
  r = call("list_screenshots", {{"instanceId", "rd"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_EQ(r.value[0]["name"], "shot.png");
  r = call("list_worlds", {{"instanceId", "rd"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  Json names = Json::array();
  for (const Json& w : r.value) names.push_back(w["name"]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, Json::array({"World", "World-100"}));
  r = call("backup_world", {{"instanceId", "rd"}, {"world", "World"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(read_text(utf8_path(r.value.get<std::string>()) / "region" / "r.0.0.mca"), "region");
  r = call("world_op", {{"instanceId", "rd"}, {"world", "World"}, {"op", "copy"}, {"arg", "rd2"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(read_text(inst("rd2") / "saves" / "World" / "level.dat"), "world");
  r = call("read_options", {{"instanceId", "rd"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value, "fov:90\n");
  r = call("copy_options", {{"fromId", "rd"}, {"toId", "rd3"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value, 1);
  EXPECT_EQ(read_text(inst("rd3") / "options.txt"), "fov:90\n");
  EXPECT_FALSE(test::is_link(inst("rd3") / "options.txt"));
  // What writes there is refused by name, and the rest of the copy goes on.
  write_text(inst("rd") / "optionsof.txt", "of:1");
  r = call("copy_options", {{"fromId", "rd3"}, {"toId", "rd"}});
  EXPECT_EQ(error_of(r), linked_entry_text("options.txt"));
  write_text(inst("rd3") / "optionsof.txt", "of:2");
  r = call("copy_options", {{"fromId", "rd3"}, {"toId", "rd"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value, (Json{{"copied", 1}, {"skipped", {linked_entry_text("options.txt")}}}));
  EXPECT_EQ(read_text(inst("rd") / "optionsof.txt"), "of:2");
  EXPECT_EQ(error_of(call("write_options", {{"instanceId", "rd"}, {"text", "fov:1"}})),
            linked_entry_text("options.txt"));
  EXPECT_EQ(snapshot(out), before);
}

TEST_F(LinkedFolders, LogsAndBackupsInLinkedFoldersAreShownAndRestoredButNeverSent) {
  // Logs and crash reports moved elsewhere are listed, shown and shared; backups moved elsewhere
  // are listed, restored and mirrored. Nothing is written where the links lead.
  const fs::path out = outside("logs-backups");
  const auto before = snapshot(out);
  for (const char* folder : {"logs", "crash-reports", "backups"}) link(inst("lb") / folder, out);

  Reply r = call("list_logs", {{"instanceId", "lb"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  std::set<std::string> listed;
  for (const Json& f : r.value) listed.insert(f["kind"].get<std::string>() + " " + f["name"].get<std::string>());
  EXPECT_TRUE(listed.count("log latest.log") == 1 && listed.count("crash crash.txt") == 1) << r.value.dump();
  r = call("read_log_file", {{"instanceId", "lb"}, {"kind", "log"}, {"name", "latest.log"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value, "log");
  r = call("read_log_file", {{"instanceId", "lb"}, {"kind", "crash"}, {"name", "crash.txt"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value, "crash");
  // The bug report and the upload read them there too (the paste service here is a closed port).
  r = call("read_log_file_masked", {{"instanceId", "lb"}, {"kind", "crash"}, {"name", "crash.txt"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value["text"], "crash");
  const std::string upload =
      error_of(call("upload_log_file", {{"instanceId", "lb"}, {"kind", "log"}, {"name", "latest.log"}}));
  EXPECT_TRUE(upload.starts_with("Upload failed: ")) << upload;

  r = call("list_backups", {{"instanceId", "lb"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  ASSERT_EQ(r.value.size(), 1u) << r.value.dump();
  EXPECT_EQ(r.value[0]["name"], "World-100");
  r = call("restore_backup", {{"instanceId", "lb"}, {"backup", "World-100"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(read_text(inst("lb") / "saves" / "World-restored-100" / "level.dat"), "backup");
  r = call("mirror_backups", {{"instanceId", "lb"}, {"dest", path_to_string(home.root() / "mirror")}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(read_text(home.root() / "mirror" / "Quillmora backups" / "lb" / "World-100" / "level.dat"), "backup");
  EXPECT_EQ(snapshot(out), before);
  // A backup goes where the player keeps the backups.
  write_text(inst("lb") / "saves" / "Mine" / "level.dat", "mine");
  r = call("backup_world", {{"instanceId", "lb"}, {"world", "Mine"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  const fs::path made = utf8_path(r.value.get<std::string>());
  EXPECT_EQ(made.parent_path(), inst("lb") / "backups");
  EXPECT_EQ(read_text(out / made.filename() / "level.dat"), "mine");
}

TEST_F(LinkedFolders, ListingsShowLinkedWorldsPicturesAndLogs) {
  const fs::path out = outside("listed");
  write_text(inst("ls") / "saves" / "Mine" / "level.dat", "w");
  link(inst("ls") / "saves" / "Linked", out / "World");
  write_text(inst("ls") / "screenshots" / "mine.png", "p");
  link(inst("ls") / "screenshots" / "linked.png", out / "shot.png");
  write_text(inst("ls") / "logs" / "mine.log", "l");
  link(inst("ls") / "logs" / "linked.log", out / "latest.log");
  const Reply worlds = call("list_worlds", {{"instanceId", "ls"}});
  ASSERT_TRUE(worlds.ok) << error_of(worlds);
  ASSERT_EQ(worlds.value.size(), 2u);
  for (const Json& w : worlds.value) EXPECT_EQ(w.value("link", false), w["name"] == "Linked") << w.dump();
  const Reply shots = call("list_screenshots", {{"instanceId", "ls"}});
  ASSERT_TRUE(shots.ok) << error_of(shots);
  std::vector<std::string> shown;
  for (const Json& shot : shots.value) shown.push_back(shot["name"]);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"linked.png", "mine.png"}));
  const Reply logs = call("list_logs", {{"instanceId", "ls"}});
  ASSERT_TRUE(logs.ok) << error_of(logs);
  std::set<std::string> logged;
  for (const Json& f : logs.value)
    logged.insert(f["name"].get<std::string>() + (f.value("link", false) ? " (link)" : ""));
  EXPECT_EQ(logged, (std::set<std::string>{"linked.log (link)", "mine.log"}));
}

TEST_F(LinkedFolders, OldLogsAreNotDeletedThroughALink) {
  const fs::path out = outside("old-logs");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(out / "crash.txt", old);
  write_text(inst("ol") / "logs" / "old.log", "old");
  fs::last_write_time(inst("ol") / "logs" / "old.log", old);
  link(inst("ol") / "crash-reports", out);
  link(inst("ol") / "logs" / "linked.txt", out / "crash.txt");
  link(inst("nw") / "logs", out);
  const Reply r = call("clean_old_logs", {{"days", 30u}});
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_FALSE(fs::exists(inst("ol") / "logs" / "old.log"));
  EXPECT_EQ(read_text(out / "crash.txt"), "crash");
  // The linked log folders it left are named after the counts, in name order.
  EXPECT_EQ(r.value, Json::array({1, 3,
                                  Json::array({{{"instanceId", "nw"}, {"folder", "logs"}},
                                               {{"instanceId", "ol"}, {"folder", "crash-reports"}}})}));
}

TEST_F(LinkedFolders, ExportNamesTheLinksItLeftOut) {
  const fs::path out = outside("export");
  write_text(inst("ex") / "saves" / "Mine" / "level.dat", "w");
  link(inst("ex") / "saves" / "Mine" / "linked.dat", out / "key.jar");
  link(inst("ex") / "saves" / "Linked", out / "World");
  link(inst("ex") / "mods", out);
  const Reply r = call("export_instance", {{"instanceId", "ex"},
                                           {"manifest", "{\"name\":\"Ex\"}"},
                                           {"content", true},
                                           {"settings", false},
                                           {"worlds", {"Mine", "Linked"}}});
  ASSERT_TRUE(r.ok) << error_of(r);
  std::string last;
  for (const auto& [name, payload] : host.events()) {
    if (name == "export-progress" && payload.is_string()) last = payload.get<std::string>();
  }
  // The ticked world that is a link is read through it; what the walk meets on its own is not.
  EXPECT_EQ(last, "Left out 2 links to other places, which Quillmora does not follow: mods; saves/Mine/linked.dat");
  std::vector<std::string> names;
  for (const auto& [name, data] : read_zip(utf8_path(r.value.get<std::string>()))) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"instance.json", "files/saves/Mine/level.dat", "files/saves/Linked/level.dat"}));
}

TEST_F(LinkedFolders, TheInstanceItselfMayBeALink) {
  const fs::path elsewhere = home.root() / "other-disk" / "me";
  write_text(elsewhere / "mods" / "a.jar", "a");
  write_text(elsewhere / "saves" / "W" / "level.dat", "w");
  link(inst("me"), elsewhere);
  const Reply files = call("list_files", {{"instanceId", "me"}, {"folder", "mods"}});
  ASSERT_TRUE(files.ok) << error_of(files);
  EXPECT_EQ(files.value, Json::array({"a.jar"}));
  EXPECT_TRUE(call("remove_mod", {{"instanceId", "me"}, {"folder", "mods"}, {"filename", "a.jar"}}).ok);
  EXPECT_FALSE(fs::exists(elsewhere / "mods" / "a.jar"));
  const Reply backup = call("backup_world", {{"instanceId", "me"}, {"world", "W"}});
  ASSERT_TRUE(backup.ok) << error_of(backup);
}

TEST_F(LinkedFolders, TheLaunchLogIsWrittenInALinkedLogsFolder) {
  // The logs folder on another disk: the launch's own log is written there, in place of the last one.
  const fs::path out = outside("launch");
  auto expected = snapshot(out);
  link(inst("la") / "logs", out);
  std::string skipped;
  EXPECT_EQ(start_game_log(inst("la"), "java -jar game.jar", "", &skipped), inst("la") / "logs" / "launcher.log");
  EXPECT_EQ(skipped, "");
  expected["launcher.log"] = "[Quillmora] java -jar game.jar\n\n";
  EXPECT_EQ(snapshot(out), expected);
  EXPECT_TRUE(test::is_link(inst("la") / "logs"));

  // A logs folder that leads nowhere, or a launcher.log that is a link: the game starts without the
  // log, told why; nothing is made or written there, and the link stays. (Wine shows a host link
  // that leads nowhere as no entry at all: that one cannot be made there.)
  if (!test::under_wine()) {
    link(inst("ln") / "logs", home.root() / "unplugged" / "logs");
    EXPECT_EQ(start_game_log(inst("ln"), "java -jar game.jar", "", &skipped), std::nullopt);
    EXPECT_EQ(skipped, unreachable_folder_text("logs"));
    EXPECT_FALSE(fs::exists(home.root() / "unplugged"));
  }
  link(inst("lf") / "logs" / "launcher.log", out / "latest.log");
  EXPECT_EQ(start_game_log(inst("lf"), "java -jar game.jar", "", &skipped), std::nullopt);
  EXPECT_EQ(skipped, linked_entry_text("logs/launcher.log"));
  EXPECT_TRUE(test::is_link(inst("lf") / "logs" / "launcher.log"));
  EXPECT_EQ(snapshot(out), expected);
  EXPECT_EQ(launcher_log_skipped_text("x"),
            "The game started without its launcher log (the console has nothing to show): x");
}

}  // namespace
}  // namespace qm::test
