#pragma once
// The files of a static site in one directory, each written atomically (a
// temporary file beside it, then a rename over it), so that a web server
// serving the directory never hands out half a page.
//
// The manifest (kManifestFile) is the report's own record of what the site
// was made from (web_report.h); this class only reads, removes and writes it
// whole.
//
// What survives a crash: a page is not synced on its own. The manifest is
// removed (and that made durable) before the first page is written, and
// WriteManifest first makes every page written durable (one sync of the
// file system, or each page's where the system has none), then writes the
// manifest and syncs it. So a site with a manifest has every page the
// manifest stands for on the disk; a crash before it leaves a site without
// one, whose pages may be old, new or empty, and which the next report
// makes again in full. A page is only a page: unlike the archive, it is
// made again from the archive at any time, so syncing each of 100,000 pages
// (a file and a folder sync apiece) would buy nothing the manifest does not.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/status.h"

namespace fragtally::web {

inline constexpr const char* kManifestFile = ".fragtally-report";

// FNV-1a, 64 bits, continued from hash: the same value in every build, so a
// manifest stays valid from one build of the program to the next.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull);

class SiteWriter {
 public:
  // Creates dir (and its parents) when missing.
  static Result<SiteWriter> Open(const std::string& dir);

  // The manifest's bytes; empty when it is missing or cannot be read.
  std::string ReadManifest() const;
  // Removes the manifest, so that a report stopped before WriteManifest
  // leaves none (the next report then makes every page).
  Status RemoveManifest();
  // Makes every page written so far durable, then writes the manifest.
  Status WriteManifest(std::string_view content);

  // Writes content to path (relative to the directory, "/"-separated, made
  // by the report: never from a name).
  Status Write(const std::string& path, std::string_view content);
  // Whether the page at path is there.
  bool Has(const std::string& path) const;

  std::int64_t pagesWritten() const { return static_cast<std::int64_t>(writtenPaths_.size()); }
  // The pages written by this writer, in the order written.
  const std::vector<std::string>& writtenPaths() const { return writtenPaths_; }
  // Starts the list of pages written afresh (a report begun again in full).
  void ForgetWritten() { writtenPaths_.clear(); }

 private:
  SiteWriter() = default;
  // The folder a page goes in (made when missing), opened once.
  Result<Directory*> FolderOf(const std::string& folder);
  // Writes the page by a rename over it, unsynced.
  Status WritePage(const std::string& path, std::string_view content);
  // Makes the pages written since the last call durable.
  Status SyncPages();

  std::string dir_;
  std::string suffix_;  // of the temporary files
  std::vector<std::string> writtenPaths_;
  std::vector<std::string> unsynced_;  // the pages written since the last sync
  std::map<std::string, std::unique_ptr<Directory>> folders_;
};

}  // namespace fragtally::web
