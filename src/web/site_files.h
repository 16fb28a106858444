#pragma once
// The files of a static site in one directory, each written atomically (a
// temporary file beside it, then a rename over it), so that a web server
// serving the directory never hands out half a page.
//
// The manifest (kManifestFile) is the report's own record of what the site
// was made from (web_report.h); this class only reads, removes and writes it
// whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  Status WriteAtomically(const std::string& path, std::string_view content);

  std::string dir_;
  std::vector<std::string> writtenPaths_;
  std::vector<std::string> madeDirs_;
};

}  // namespace fragtally::web
