/*
 * Rebuilds the list from one directory's files on each call. Items are added in the order of
 * files_, so a row's number is also its index there, where names stay bytes.
 */
#include "platform/file_box.h"

#include "platform/folder_listing.h"
#include "platform/path_text.h"

namespace fragtally::platform {

FileBox::FileBox(QWidget* parent) : QListWidget(parent) {
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void FileBox::SetDirectory(const std::string& directory) {
  directory_ = directory;
  files_ = ListEntries(directory, EntryKind::kFiles);
  clear();
  for (const std::string& name : files_) {
    auto* item = new QListWidgetItem(PathFromBytes(name), this);
    item->setSizeHint(QSize(-1, kItemHeight));
  }
}

}  // namespace fragtally::platform
