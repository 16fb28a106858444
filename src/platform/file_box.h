#pragma once
// The file list: the plain files of one directory, sorted, for display only
// (so that the user can see whether qconsole.log is there). Its mask is "*.*",
// which on this system means every file.

#include <QListWidget>
#include <string>
#include <vector>

namespace fragtally::platform {

class FileBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 13;

  explicit FileBox(QWidget* parent = nullptr);

  // Lists directory's files; an unreadable directory lists none.
  void SetDirectory(const std::string& directory);
  const std::string& directory() const { return directory_; }
  // The listed names, as bytes, in the order shown.
  const std::vector<std::string>& files() const { return files_; }

 private:
  std::string directory_;
  std::vector<std::string> files_;
};

}  // namespace fragtally::platform
