// fragtally-cli watch LOG... [--html DIR] [--interval MS] [--player NAME]
// [--title TEXT] [--min-games N] [--all-games] [--merge-plain-names]: follows
// dedicated servers' logs as they grow, and client log folders, until
// stopped. Each game is stored once it ends, as parse-server (or parse, for a
// client log the game no longer holds open) stores it, and the web report in
// DIR follows the archive.
//
// The logs are looked at every interval through the file-system seam (size,
// identity, modification time); a log that grew, was replaced (rotated) or
// emptied (truncated) is parsed again, which ParseServerLog resumes where
// the games stored so far end or reads from its start. The data folder's
// lock is taken for one parse at a time and given back between them, so the
// window and other commands can write meanwhile; a busy folder is tried
// again at the next look. SIGINT and SIGTERM only raise a flag: the step
// under way (a parse, whose commit is all-or-nothing anyway, and the report
// of the games it stored) ends first, then the command exits 0.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli/view_command_support.h"
#include "cli/web_report_options.h"
#include "common/file_system.h"
#include "common/open_elsewhere.h"
#include "common/plural.h"
#include "files/formats.h"
#include "files/store.h"
#include "import/log_scan.h"
#include "import/server_import.h"
#include "parse/roster.h"
#include "web/web_report.h"

namespace fragtally::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Set by the stop signals, read by the loop: the handler does nothing else.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int /*signal*/) { stopRequested.store(true, std::memory_order_relaxed); }

// SIGINT and SIGTERM set the flag while the object lives.
class StopSignals {
 public:
  StopSignals() {
    stopRequested.store(false);
    previousInt_ = std::signal(SIGINT, RequestStop);
    previousTerm_ = std::signal(SIGTERM, RequestStop);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals() {
    if (previousInt_ != SIG_ERR) std::signal(SIGINT, previousInt_);
    if (previousTerm_ != SIG_ERR) std::signal(SIGTERM, previousTerm_);
  }

 private:
  using Handler = void (*)(int);
  Handler previousInt_ = SIG_ERR;
  Handler previousTerm_ = SIG_ERR;
};

struct WatchOptions {
  std::vector<std::string> logs;
  std::optional<std::string> html;
  std::int64_t intervalMs = 500;
  std::optional<std::string> player;
  web::WebReportOptions web;
};

// The same state of a file: a file that grew, shrank, was rewritten or was
// replaced by another under its name differs.
bool SameState(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedS == b.modifiedS && a.modifiedNs == b.modifiedNs;
}

// A failure is said once, and tried again after this long (or when the log changes).
constexpr auto kRetryAfterFailure = std::chrono::seconds(5);
// How often a client log that the game holds open is asked about again.
constexpr auto kHolderRecheck = std::chrono::seconds(1);

// One log followed: a server log, or a folder of the game's qconsole.log.
struct Followed {
  std::string logPath;  // the log itself
  bool clientFolder = false;
  std::optional<FileInfo> parsedAs;  // the log as it was when last parsed
  std::optional<FileInfo> heldAs;    // a client log found held open by the game
  Clock::time_point askHoldersAt{};
  bool failing = false;
  Clock::time_point retryAt{};
  std::string lastFailure;
  std::set<std::string> said;  // notes already said
};

// What one look at every log stored.
struct Batch {
  std::vector<std::string> parts;  // "2 games added from LOG"
  std::optional<std::int32_t> inArchive;
  bool stored() const { return !parts.empty(); }
};

class Watcher {
 public:
  Watcher(Context& context, const WatchOptions& options) : context_(context), options_(options) {
    // A folder at the start is a client log folder for good.
    for (const std::string& log : options.logs) {
      Followed followed;
      followed.clientFolder = context.files().OpenDirectory(log, StatusCode::kNoLogFile).ok();
      followed.logPath = followed.clientFolder ? LogPath(log) : log;
      if (!followed.clientFolder && !InfoOfLog(log).ok()) {
        std::cerr << "fragtally-cli: there is no " << log << " yet: waiting for it\n";
      }
      logs_.push_back(std::move(followed));
    }
  }

  // Looks at every log once, stores what ended, and brings the report up to
  // date. Once a stop is asked for, no further parse begins; the report of
  // games already stored is still written.
  void Look() {
    Batch batch;
    for (Followed& log : logs_) {
      if (stopRequested.load(std::memory_order_relaxed)) break;
      if (log.clientFolder) {
        FollowClientLog(log, batch);
      } else {
        FollowServerLog(log, batch);
      }
    }
    std::string line;
    if (batch.stored()) {
      for (const std::string& part : batch.parts) line += (line.empty() ? "" : ", ") + part;
      if (batch.inArchive) line += ", " + Plural(*batch.inArchive, "game") + " in the archive";
    }
    if (batch.stored() || !stopRequested.load(std::memory_order_relaxed)) {
      const std::string report = UpdateReport(batch.stored());
      if (batch.stored() && !report.empty()) line += "; " + report;
    }
    if (!line.empty()) {
      std::cout << line << '\n';
      std::cout.flush();
    }
  }

 private:
  Result<FileInfo> InfoOfLog(const std::string& path) {
    Result<std::unique_ptr<Directory>> folder =
        context_.files().OpenDirectory(DirectoryOf(path), StatusCode::kNoLogFile);
    if (!folder.ok()) return folder.status();
    return (*folder)->InfoOf(FileNameOf(path), StatusCode::kNoLogFile);
  }

  void Failed(Followed& log, const Status& status) {
    const std::string text = status.ToString();
    if (text != log.lastFailure) {
      std::cerr << "fragtally-cli: " << text << '\n';
      log.lastFailure = text;
    }
    log.failing = true;
    log.retryAt = Clock::now() + kRetryAfterFailure;
  }

  void Succeeded(Followed& log) {
    log.failing = false;
    log.lastFailure.clear();
  }

  void SayOnce(Followed& log, const std::string& note) {
    if (log.said.insert(note).second) std::cerr << "fragtally-cli: " << note << '\n';
  }

  // Whether the log needs a parse: it changed since the last one, or a
  // failure is due to be tried again.
  static bool Due(const Followed& log, const FileInfo& now) {
    if (!log.parsedAs || !SameState(*log.parsedAs, now)) return true;
    return log.failing && Clock::now() >= log.retryAt;
  }

  void FollowServerLog(Followed& log, Batch& batch) {
    const Result<FileInfo> info = InfoOfLog(log.logPath);
    // Not there (yet, or for a moment while it is rotated): nothing to do.
    if (!info.ok()) return;
    if (!Due(log, *info)) return;
    Result<DataLock> lock = context_.TryLockForWriting();
    if (!lock.ok()) {
      if (lock.status().code() != StatusCode::kDataFolderBusy) Failed(log, lock.status());
      return;  // busy: the next look tries again
    }
    // Read at each parse: the window may have been given another name meanwhile.
    const Result<std::string> player = PlayerForTotals(context_, options_.player);
    if (!player.ok()) return Failed(log, player.status());
    Result<Store> store = context_.OpenForWriting();
    if (!store.ok()) return Failed(log, store.status());
    ServerParseReport report;
    const Status parsed =
        ParseServerLog(*store, *lock, context_.files(), log.logPath, *player, &report);
    if (parsed.code() == StatusCode::kNoLogFile) return;
    // Taken before the parse: what was written meanwhile makes the next look parse again.
    log.parsedAs = *info;
    if (!report.readFromStartBecause.empty()) {
      std::cerr << "fragtally-cli: " << log.logPath
                << " read from its beginning: " << report.readFromStartBecause << '\n';
    }
    for (const std::string& note : report.notes) SayOnce(log, note);
    if (parsed.ok()) {
      Succeeded(log);
    } else {
      Failed(log, parsed);
    }
    // A failure of the totals comes after the games were stored.
    if (report.gamesAdded > 0) {
      batch.parts.push_back(Plural(report.gamesAdded, "game") + " added from " + log.logPath);
    }
    if (parsed.ok() || report.gamesAdded > 0) batch.inArchive = report.gamesInArchive;
  }

  // The game's own log is parsed (and moved to its qconsoleNNN.log, as parse
  // does) only once no process holds it open: the running game writes on.
  void FollowClientLog(Followed& log, Batch& batch) {
    const Result<FileInfo> info = InfoOfLog(log.logPath);
    if (!info.ok()) {
      log.heldAs.reset();
      return;
    }
    if (!Due(log, *info)) return;
    if (log.heldAs && SameState(*log.heldAs, *info) && Clock::now() < log.askHoldersAt) return;
    const Result<std::vector<FileHolder>> holders = ProcessesHoldingOpen(log.logPath);
    if (holders.ok() && !holders->empty()) {
      log.heldAs = *info;
      log.askHoldersAt = Clock::now() + kHolderRecheck;
      return;
    }
    log.heldAs.reset();
    Result<DataLock> lock = context_.TryLockForWriting();
    if (!lock.ok()) {
      if (lock.status().code() != StatusCode::kDataFolderBusy) Failed(log, lock.status());
      return;
    }
    const Result<std::string> player = PlayerForTotals(context_, options_.player);
    if (!player.ok()) return Failed(log, player.status());
    Result<Store> store = context_.OpenForWriting();
    if (!store.ok()) return Failed(log, store.status());
    ParseReport report;
    const Status parsed =
        ParseLogFile(*store, *lock, context_.files(), log.logPath, LogPlace::kGamesLog, &report);
    if (parsed.code() == StatusCode::kNoLogFile) return;
    log.parsedAs = *info;
    if (parsed.code() == StatusCode::kServerLogGiven) {
      // Left in place, and left alone until it changes.
      SayOnce(log,
              parsed.message() + ": follow it as a server log, fragtally-cli watch " + log.logPath);
      return;
    }
    if (!parsed.ok()) return Failed(log, parsed);
    for (const std::string& note : report.notes) SayOnce(log, note);
    const Status totals = store->RebuildTotals(StoredName(*player));
    if (totals.ok()) {
      Succeeded(log);
    } else {
      Failed(log, Status::Error(totals.code(), totals.message() + " (" +
                                                   Plural(report.gamesAdded, "game") +
                                                   " added, but totals.dat was not rebuilt)"));
    }
    if (report.gamesAdded > 0) {
      std::string part = Plural(report.gamesAdded, "game") + " added from " + log.logPath;
      if (!report.rotatedTo.empty()) part += " (moved to " + report.rotatedTo + ")";
      batch.parts.push_back(std::move(part));
    }
    batch.inArchive = store->GameCount();
  }

  // games.dat as a report sees it: which file, and its game count. A writer
  // raises the count last, in a write that may leave the file's size and
  // modification time as its append left them.
  struct ArchiveState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int32_t count = 0;
    bool operator==(const ArchiveState&) const = default;
  };

  std::optional<ArchiveState> ArchiveStateNow() {
    Result<std::unique_ptr<Directory>> folder =
        context_.files().OpenDirectory(context_.DataDir(), StatusCode::kArchiveNotReadable);
    if (!folder.ok()) return std::nullopt;
    Result<std::unique_ptr<File>> file =
        (*folder)->Open(kGamesFile, OpenMode::kRead, StatusCode::kArchiveNotReadable);
    if (!file.ok()) return std::nullopt;
    const Result<FileInfo> info = (*file)->Info(StatusCode::kArchiveNotReadable);
    unsigned char count[format::kCounterSize] = {};
    const Result<std::size_t> read = (*file)->ReadAt(count, sizeof count, format::kGameCountOffset,
                                                     StatusCode::kArchiveNotReadable);
    if (!info.ok() || !read.ok() || *read != sizeof count) return std::nullopt;
    return ArchiveState{info->device, info->inode, format::GetInt32(count)};
  }

  // Rewrites the report when this look stored games, and when games.dat is
  // another file or holds another number of games than when the report was
  // last written (another writer stored or removed some; or the first look).
  // Returns the words of the pages written, "" when no report was written.
  std::string UpdateReport(bool stored) {
    if (!options_.html) return {};
    const std::optional<ArchiveState> archive = ArchiveStateNow();
    if (!archive) return {};  // no archive yet
    const bool retry = reportFailing_ && Clock::now() >= reportRetryAt_;
    if (!stored && !retry && reportedFrom_ == archive) return {};
    Result<Store> store = context_.OpenForReading();
    if (!store.ok()) return FailedReport(store.status());
    web::WebReportResult result;
    if (const Status s = web::WriteWebReport(*store, *options_.html, options_.web, &result);
        !s.ok()) {
      return FailedReport(s);
    }
    // As seen before the report: a count raised meanwhile makes the next look report again.
    reportedFrom_ = archive;
    reportFailing_ = false;
    lastReportFailure_.clear();
    return "web report in " + *options_.html + ": " + std::to_string(result.pagesWritten) +
           " pages written, " + std::to_string(result.pagesKept) + " unchanged";
  }

  std::string FailedReport(const Status& status) {
    const std::string text = status.ToString();
    if (text != lastReportFailure_) {
      std::cerr << "fragtally-cli: the web report in " << *options_.html
                << " was not updated: " << text << '\n';
      lastReportFailure_ = text;
    }
    reportFailing_ = true;
    reportRetryAt_ = Clock::now() + kRetryAfterFailure;
    return {};
  }

  Context& context_;
  const WatchOptions& options_;
  std::vector<Followed> logs_;
  std::optional<ArchiveState> reportedFrom_;
  bool reportFailing_ = false;
  Clock::time_point reportRetryAt_{};
  std::string lastReportFailure_;
};

// Sleeps for the interval, or less when a stop is asked for.
void Pause(std::chrono::milliseconds interval) {
  constexpr auto kSlice = std::chrono::milliseconds(50);
  const auto until = Clock::now() + interval;
  while (!stopRequested.load(std::memory_order_relaxed)) {
    const auto now = Clock::now();
    if (now >= until) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, until - now));
  }
}

int RunWatch(Context& context, const WatchOptions& options) {
  // fragtally.ini is read again at each parse; one that cannot be read at
  // the start is a mistake to fix before following anything.
  if (const Result<std::string> player = PlayerForTotals(context, options.player); !player.ok()) {
    return Fail(player.status());
  }
  const StopSignals signals;
  Watcher watcher(context, options);
  while (!stopRequested.load(std::memory_order_relaxed)) {
    watcher.Look();
    Pause(std::chrono::milliseconds(options.intervalMs));
  }
  return kExitOk;
}

}  // namespace

Command AddWatchCommand(CLI::App& app, Context& context) {
  auto options = std::make_shared<WatchOptions>();
  CLI::App* sub = app.add_subcommand(
      "watch",
      "Follow dedicated servers' logs until stopped (SIGINT, SIGTERM): store each game once it "
      "ends, as parse-server does, and keep the web report in DIR up to date. A LOG that is a "
      "folder is the game's own log folder: its qconsole.log is parsed, as parse does, once the "
      "game no longer holds it open.");
  sub->add_option("LOG", options->logs,
                  "A server's games.log or qconsole.log, or a folder holding the game's "
                  "qconsole.log")
      ->required()
      ->type_name("");
  sub->add_option_function<std::string>(
         "--html", [options](const std::string& value) { options->html = value; },
         "Keep the web report in DIR up to date (as report --html DIR writes it)")
      ->type_name("DIR");
  sub->add_option("--interval", options->intervalMs,
                  "How often the logs are looked at, in milliseconds (default 500)")
      ->type_name("MS")
      ->check(CLI::Range(10, 60000));
  AddRebuiltPlayerOption(*sub, options->player);
  AddWebReportOptions(*sub, options->web);
  return {sub, [&context, options] { return RunWatch(context, *options); }};
}

}  // namespace fragtally::cli
