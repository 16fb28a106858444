#pragma once
// The files of a static site in one directory, each written atomically (a
// temporary file beside it, then a rename over it), so that a web server
// serving the directory never hands out half a page.
//
// A manifest (kManifestFile) remembers a hash of each page's bytes; a page
// whose new bytes hash the same as when it was last written, and whose file
// is still there, is left alone. A second report after a few new games thus
// writes only the pages that changed. A missing or unreadable manifest, or one
// made with another stamp, rewrites everything.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/status.h"

namespace fragtally::web {

inline constexpr const char* kManifestFile = ".fragtally-report";

// FNV-1a, 64 bits, continued from hash: the same value in every build, so a
// manifest stays valid from one version of the program to the next.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull);

class SiteWriter {
 public:
  // Creates dir (and its parents) when missing. stamp names what every page
  // depends on besides its own content (the site's format, the title).
  static Result<SiteWriter> Open(const std::string& dir, std::string_view stamp);

  // Writes content to path (relative to the directory, "/"-separated, made
  // by the report: never from a name) unless it is unchanged.
  Status Emit(const std::string& path, std::string_view content);

  // The same for a page known by what it is made from: when madeFrom (a hash
  // of everything the page's bytes depend on) is what the manifest holds for
  // path and the file is there, the page is not even made.
  Status EmitMadeFrom(const std::string& path, std::uint64_t madeFrom,
                      const std::function<std::string()>& make);

  // Writes the manifest of every page emitted.
  Status Finish();

  std::int64_t pagesWritten() const { return written_; }
  std::int64_t pagesKept() const { return kept_; }
  // The pages written by this writer, in the order written.
  const std::vector<std::string>& writtenPaths() const { return writtenPaths_; }

 private:
  SiteWriter() = default;
  Status WriteAtomically(const std::string& path, std::string_view content);
  Status Record(const std::string& path, std::uint64_t hash, std::string_view content, bool same);

  std::string dir_;
  std::string stamp_;
  std::unordered_map<std::string, std::uint64_t> previous_;
  std::string manifest_;
  std::int64_t written_ = 0;
  std::int64_t kept_ = 0;
  std::vector<std::string> writtenPaths_;
  std::vector<std::string> madeDirs_;
};

}  // namespace fragtally::web
