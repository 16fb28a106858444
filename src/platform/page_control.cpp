/*
 * Stacks the widgets of a tab sheet by hand, without a Qt layout. A sheet keeps its controls and
 * their heights in the order added; adding a control, changing a height or resizing the sheet
 * places the whole list again from the top.
 */
#include "platform/page_control.h"

#include <QTabBar>

namespace fragtally::platform {

TabSheet::TabSheet(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
}

void TabSheet::AddTop(QWidget* control, int height) {
  control->setParent(this);
  controls_.emplace_back(control, height);
  AlignControls();
}

void TabSheet::SetControlHeight(QWidget* control, int height) {
  for (auto& [each, h] : controls_) {
    if (each == control) h = height;
  }
  AlignControls();
}

void TabSheet::AlignControls() {
  int y = 0;
  for (const auto& [control, h] : controls_) {
    control->setGeometry(0, y, width(), h);
    // A height of 0 hides the control and takes no room: heights 20, 0 and 30 put the third at y =
    // 20.
    control->setVisible(h > 0);
    y += h;
  }
}

void TabSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignControls();
}

PageControl::PageControl(const QString& objectName, QWidget* parent) : QTabWidget(parent) {
  setObjectName(objectName);
  setDocumentMode(false);
  setUsesScrollButtons(true);
}

TabSheet* PageControl::AddSheet(const QString& objectName, const QString& caption) {
  auto* sheet = new TabSheet(objectName);
  // addTab reparents the sheet, so the page control owns it.
  addTab(sheet, caption);
  return sheet;
}

}  // namespace fragtally::platform
