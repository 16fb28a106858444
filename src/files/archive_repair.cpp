#include "files/archive_repair.h"

namespace fragtally {

Status RepairArchive(Store& /*store*/, const DataLock& /*lock*/, RepairReport* /*report*/,
                     std::string_view /*playerName*/) {
  return Status::Error(StatusCode::kIoError, "repair is not built yet");
}

}  // namespace fragtally
