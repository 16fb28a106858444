/*
 * Offers mounted file systems as drives and keeps the choice in step with a directory list. The
 * mounts table is parsed into mount points, filtered to the roots worth offering, and matched
 * against directories by longest prefix. Choosing an entry moves the directory list, whose
 * directoryChanged signal comes back to ShowDriveOf; that one path records the last folder for
 * each drive and selects the entry, whoever caused the move.
 */
#include "platform/drive_box.h"

#include <QSignalBlocker>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/dir_box.h"
#include "platform/message_box.h"
#include "platform/path_text.h"

namespace fragtally::platform {
namespace {

std::string DecodeMountField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs a backslash and three octal digits within the field; anything less is copied
    // as it stands. For \040 the value is 0 * 64 + 4 * 8 + 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      out += static_cast<char>(value);
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Strictly below: "/mnt/usb" is below "/mnt", but "/mnt" itself and "/mntx" are not. The separator
// is looked for right after folder, so folder must come without a trailing one.
bool IsBelow(const std::string& path, std::string_view folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::vector<std::string> MountedRoots() {
  std::ifstream in("/proc/self/mounts", std::ios::binary);
  // Read in blocks: GCC 12 takes the inlined istreambuf_iterator for a
  // possible null dereference (-Wnull-dereference) in an optimised build.
  std::string table;
  char block[4096];
  // The last, partly filled block makes read fail but still has a count, so the count is tested
  // too. If the table cannot be opened, nothing is read and "/" alone is offered.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    table.append(block, static_cast<std::size_t>(in.gcount()));
  }
  return DriveRootsFrom(ParseMountPoints(table));
}

}  // namespace

std::vector<std::string> ParseMountPoints(std::string_view table) {
  std::vector<std::string> points;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    const std::string_view line = table.substr(start, end - start);
    start = end + 1;
    // device, mount point, type, options, ...
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) continue;
    std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) second = line.size();
    // In "tmpfs /mnt/a tmpfs rw" the spaces are at 5 and 12, so the mount point is the 6
    // characters from position 6. An empty field is skipped.
    if (second > first + 1)
      points.push_back(DecodeMountField(line.substr(first + 1, second - first - 1)));
  }
  return points;
}

std::vector<std::string> DriveRootsFrom(const std::vector<std::string>& mountPoints) {
  // "/" first, put there at the start: GCC 12's optimiser takes an insert at
  // the front of a vector of strings for a possible null dereference.
  std::vector<std::string> kept = {"/"};
  for (const std::string& point : mountPoints) {
    if (point == "/home" || IsBelow(point, "/home") || IsBelow(point, "/media") ||
        IsBelow(point, "/run/media") || IsBelow(point, "/mnt")) {
      kept.push_back(point);
    }
  }
  // Sorting and removing duplicates start after the first element, which keeps "/" in front. The
  // loop above never adds "/", so it cannot occur twice.
  std::sort(kept.begin() + 1, kept.end());
  kept.erase(std::unique(kept.begin() + 1, kept.end()), kept.end());
  return kept;
}

std::string DriveOf(const std::string& directory, const std::vector<std::string>& roots) {
  // "/" is the starting answer because IsBelow does not match ordinary paths against it. With
  // roots "/home" and "/home/ann", the directory "/home/ann/logs" belongs to the longer one.
  std::string best = "/";
  for (const std::string& root : roots) {
    if ((directory == root || IsBelow(directory, root)) && root.size() > best.size()) best = root;
  }
  return best;
}

DriveBox::DriveBox(QWidget* parent) : QComboBox(parent) {
  // Qt emits activated for a choice by the user, not for setCurrentIndex, so ShowDriveOf does not
  // lead back into Choose.
  connect(this, &QComboBox::activated, this, &DriveBox::Choose);
  SetRoots(MountedRoots());
}

void DriveBox::SetRoots(std::vector<std::string> roots) {
  roots_ = std::move(roots);
  // Clearing and refilling change the current index several times; listeners are spared those
  // passing states.
  const QSignalBlocker blocker(this);
  clear();
  for (const std::string& root : roots_) addItem(PathFromBytes(root));
  if (dirBox_ != nullptr) ShowDriveOf(dirBox_->directory());
}

std::string DriveBox::drive() const {
  const int index = currentIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= roots_.size()) return {};
  return roots_[static_cast<std::size_t>(index)];
}

void DriveBox::SetDirList(DirBox* dirBox) {
  dirBox_ = dirBox;
  connect(dirBox, &DirBox::directoryChanged, this,
          [this](const QByteArray& dir) { ShowDriveOf(dir.toStdString()); });
  ShowDriveOf(dirBox->directory());
}

void DriveBox::ShowDriveOf(const std::string& directory) {
  const std::string root = DriveOf(directory, roots_);
  lastDirectory_[root] = directory;
  const auto it = std::find(roots_.begin(), roots_.end(), root);
  if (it == roots_.end()) return;
  const QSignalBlocker blocker(this);
  setCurrentIndex(static_cast<int>(it - roots_.begin()));
}

void DriveBox::Choose(int index) {
  if (dirBox_ == nullptr || index < 0 || static_cast<std::size_t>(index) >= roots_.size()) return;
  const std::string& root = roots_[static_cast<std::size_t>(index)];
  const auto last = lastDirectory_.find(root);
  // A copy, because a successful SetDirectory calls ShowDriveOf through the signal, and that
  // writes to lastDirectory_ while the path is still in use.
  std::string target = last != lastDirectory_.end() ? last->second : root;
  Status status = dirBox_->SetDirectory(target);
  // The remembered folder may be gone while the drive is still there, so the root is tried next,
  // unless it was what just failed.
  if (!status.ok() && target != root) status = dirBox_->SetDirectory(root);
  if (!status.ok()) {
    // The box already shows the entry the user chose; this puts it back to the drive that is still
    // open before the message appears.
    ShowDriveOf(dirBox_->directory());
    ShowMessage(this, MessageKind::kWarning, window()->windowTitle(),
                QStringLiteral("The drive is not ready.\n") + PathFromBytes(status.message()));
  }
}

}  // namespace fragtally::platform
