/*
 * Shows one directory as a tree that is rebuilt whole on each move. A double click runs through
 * OpenItem to SetDirectory, which changes the process's current directory, refills the tree and
 * emits directoryChanged; the bound file list and label follow that signal. Each item carries its
 * full path as bytes, so a path is never rebuilt from screen text, which may be lossy.
 */
#include "platform/dir_box.h"

#include <unistd.h>

#include <QHeaderView>
#include <QStyle>
#include <cerrno>

#include "common/file_io.h"
#include "platform/file_box.h"
#include "platform/folder_listing.h"
#include "platform/message_box.h"
#include "platform/path_label.h"
#include "platform/path_text.h"

namespace fragtally::platform {
namespace {
constexpr int kPathRole = Qt::UserRole;

QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& text,
                         const std::string& path, const QIcon& icon) {
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, text);
  item->setIcon(0, icon);
  item->setData(0, kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
  item->setSizeHint(0, QSize(-1, DirBox::kItemHeight));
  return item;
}
}  // namespace

DirBox::DirBox(QWidget* parent) : QTreeWidget(parent), directory_(CurrentDirectory()) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  // The tree stays fully expanded: with expanding turned off here and for double clicks, a double
  // click is left to mean opening alone.
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setIndentation(10);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { OpenItem(item); });
  Fill();
}

QString DirBox::directoryText() const { return PathFromBytes(directory_); }

Status DirBox::SetDirectory(const std::string& path) {
  if (path.empty()) {
    return Status::Error(StatusCode::kIoError, "no directory given");
  }
  // This is the step that can fail, so it comes before any member is touched; a failure leaves the
  // list, the label and the current directory as they were.
  if (::chdir(path.c_str()) != 0) return Status::FromErrno(StatusCode::kIoError, path, errno);
  // The directory as the system reports it once current: absolute, without
  // "." or ".." and without a trailing separator except at the root.
  std::string opened = CurrentDirectory();
  if (opened.empty()) opened = path;
  directory_ = std::move(opened);
  Fill();
  // Sent last, so that receivers asking this list for its directory already get the new one.
  emit directoryChanged(QByteArray(directory_.data(), static_cast<qsizetype>(directory_.size())));
  return Status::Ok();
}

// The signal reports later moves only, so the present directory is handed over directly as well.
// With fileBox as the connection's context, Qt drops the connection when the file box is
// destroyed.
void DirBox::SetFileList(FileBox* fileBox) {
  connect(this, &DirBox::directoryChanged, fileBox,
          [fileBox](const QByteArray& dir) { fileBox->SetDirectory(dir.toStdString()); });
  fileBox->SetDirectory(directory_);
}

void DirBox::SetDirLabel(PathLabel* label) {
  connect(this, &DirBox::directoryChanged, label,
          [label](const QByteArray& dir) { label->SetPath(PathFromBytes(dir.toStdString())); });
  label->SetPath(directoryText());
}

void DirBox::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

std::string DirBox::DirectoryOf(const QTreeWidgetItem* item) {
  return item->data(0, kPathRole).toByteArray().toStdString();
}

void DirBox::Fill() {
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

  // The ancestors, one level deeper each, ending at the directory itself.
  const std::string root(1, kPathSeparator);
  QTreeWidgetItem* current = AddItem(nullptr, this, PathFromBytes(root), root, open);
  std::string sofar;
  std::size_t start = 1;
  // For "/home/ann" the first pass finds "home" and makes sofar "/home", the second finds "ann"
  // and makes it "/home/ann". For the root the loop does not run, and the root item stays current.
  while (start < directory_.size()) {
    std::size_t end = directory_.find(kPathSeparator, start);
    if (end == std::string::npos) end = directory_.size();
    // Empty parts, from doubled or trailing separators, add no level.
    if (end > start) {
      const std::string name = directory_.substr(start, end - start);
      sofar += kPathSeparator + name;
      current = AddItem(current, this, PathFromBytes(name), sofar, open);
    }
    start = end + 1;
  }

  // Hidden folders too: the game keeps its log below one (~/.q3a).
  const std::string prefix = directory_ == root ? directory_ : directory_ + kPathSeparator;
  for (const std::string& name : ListEntries(directory_, EntryKind::kFolders)) {
    AddItem(current, this, PathFromBytes(name), prefix + name, closed);
  }
  expandAll();
  setCurrentItem(current);
  scrollToItem(current);
}

void DirBox::OpenItem(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  // The path is copied out first, because a successful SetDirectory clears the tree and deletes
  // item; item must not be used after that call.
  const std::string path = DirectoryOf(item);
  if (path == directory_) return;
  const Status status = SetDirectory(path);
  if (!status.ok()) {
    ShowMessage(this, MessageKind::kWarning, window()->windowTitle(),
                QStringLiteral("The folder cannot be opened.\n") + PathFromBytes(status.message()));
  }
}

}  // namespace fragtally::platform
