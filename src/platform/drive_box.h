#pragma once
// The drive box: the roots of the mounted file systems a user keeps files on.
// On this system that is "/" and the mount points of removable media and home
// volumes. Choosing one opens it in the bound directory list, at the folder
// last opened on it during this run.

#include <QComboBox>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fragtally::platform {

class DirBox;

// The mount points listed in a mounts table (the format of /proc/self/mounts,
// with its octal escapes such as \040 for a space decoded).
std::vector<std::string> ParseMountPoints(std::string_view table);
// The roots the drive box offers: "/" first, then the mount points below
// /home, /media, /run/media and /mnt, sorted, each once.
std::vector<std::string> DriveRootsFrom(const std::vector<std::string>& mountPoints);
// The root among roots that holds directory (the longest that is a prefix at
// a separator); "/" when none is.
std::string DriveOf(const std::string& directory, const std::vector<std::string>& roots);

class DriveBox : public QComboBox {
  Q_OBJECT

 public:
  // Offers the roots of the file systems mounted now.
  explicit DriveBox(QWidget* parent = nullptr);

  void SetRoots(std::vector<std::string> roots);
  const std::vector<std::string>& roots() const { return roots_; }
  // The root shown, the one that holds the directory list's directory.
  std::string drive() const;

  // The directory list this box moves; the box follows it in turn.
  void SetDirList(DirBox* dirBox);

 private:
  void ShowDriveOf(const std::string& directory);
  void Choose(int index);

  std::vector<std::string> roots_;
  std::map<std::string, std::string> lastDirectory_;
  DirBox* dirBox_ = nullptr;
};

}  // namespace fragtally::platform
