// The window's writes to the archive, one process at a time: every command
// that writes takes the data folder's writer's lock first, waiting behind the
// progress dialog while another fragtally holds it.

#include "files/data_lock.h"
#include "main/background_job.h"
#include "main/form1.h"

namespace fragtally {
namespace {

QString WaitingText(const LockHolder& holder) {
  if (holder.pid == 0) return QStringLiteral("Waiting for another fragtally to finish\u2026");
  return QStringLiteral("Waiting for another fragtally (process %1) to finish\u2026")
      .arg(holder.pid);
}

}  // namespace

struct TForm1::Writer {
  std::optional<DataLock> lock;
  Status failure;
};

Status TForm1::RunWriter(ModalJob job,
                         const std::function<void(JobControl&, Store&, const DataLock&)>& work) {
  auto writer = std::make_shared<Writer>();
  const std::string folder = DataFolder();
  job.ready = [writer, folder](QString* waiting) {
    LockHolder holder;
    Result<DataLock> lock = TryLockDataFolder(folder, &holder);
    if (lock.ok()) {
      writer->lock.emplace(std::move(*lock));
      return true;
    }
    if (lock.status().code() == StatusCode::kDataFolderBusy) {
      *waiting = WaitingText(holder);
      return false;
    }
    writer->failure = lock.status();  // the work does not run
    return true;
  };
  const bool ran = RunModalJob(
      this, job,
      [&](JobControl& control) {
        if (!writer->lock) return;
        // A store of the writer's own, opened under the lock: it reads the
        // archive's state afresh and keeps games.idx up to date.
        Result<Store> store = Store::Open(folder, *files_);
        if (!store.ok()) {
          writer->failure = store.status();
          writer->lock.reset();
          return;
        }
        work(control, *store, *writer->lock);
      },
      &busy_);
  if (!ran) {
    return Status::Error(StatusCode::kCancelled, "cancelled while another fragtally was writing");
  }
  if (!writer->lock) return writer->failure;
  // The window's own store reads what the writer's store wrote afresh; and
  // the watcher need not follow our own change.
  if (store_) store_->Refresh();
  NoteArchiveState();
  return Status::Ok();
}

}  // namespace fragtally
