#include "launch/libraries.hpp"

namespace qm {

void download_libraries(const HttpSettings& settings, const LibraryPlan& plan, const ProgressSink& progress) {
  download_all(settings, unique_targets(plan.items), "libraries", "Downloading libraries", progress);
}

}  // namespace qm
