#include "launch/libraries.hpp"

namespace qm {

// A file named by two libraries is listed twice; the batch fetches each target once.
void download_libraries(const HttpSettings& settings, const LibraryPlan& plan, const ProgressSink& progress) {
  download_all(settings, plan.items, "libraries", "Downloading libraries", progress);
}

}  // namespace qm
