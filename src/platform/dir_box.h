#pragma once
// The directory list: the folder tree of one directory, its ancestors from the
// root down to it, then its sub-folders one level deeper. A double click opens
// an entry; a single click only highlights it. The list moves the process's
// current directory with it, and tells its file list and label where it is.

#include <QByteArray>
#include <QTreeWidget>
#include <string>

#include "common/status.h"

namespace fragtally::platform {

class FileBox;
class PathLabel;

class DirBox : public QTreeWidget {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 16;

  // Starts at the process's current directory.
  explicit DirBox(QWidget* parent = nullptr);

  // The opened directory (bytes of the file system), never a merely
  // highlighted entry.
  const std::string& directory() const { return directory_; }
  QString directoryText() const;

  // Opens path: makes it the process's current directory and lists it. On
  // failure nothing changes and the reason is returned.
  Status SetDirectory(const std::string& path);

  // The file list and the label that follow this list's directory.
  void SetFileList(FileBox* fileBox);
  void SetDirLabel(PathLabel* label);

  // The directory an entry stands for.
  static std::string DirectoryOf(const QTreeWidgetItem* item);

 signals:
  // After every opening, with the opened directory's bytes.
  void directoryChanged(const QByteArray& directory);

 protected:
  // The levels show by indentation and icons alone, without expand marks.
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  void Fill();
  void OpenItem(QTreeWidgetItem* item);

  std::string directory_;
};

}  // namespace fragtally::platform
