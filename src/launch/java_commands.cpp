// The commands of the Java runtimes.
#include "launch/commands.hpp"
#include "launch/java_search.hpp"

namespace qm {

void register_java_commands(CommandTable& t) {
  t.add("find_java", Shape::sync, [](CommandContext&, const Args&) -> Json { return find_java(); });
}

}  // namespace qm
