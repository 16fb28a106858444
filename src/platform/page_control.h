#pragma once
// A page control with tab sheets. Each sheet stacks its controls from the
// top at its full width, each at a height of its own that can change later.

#include <QTabWidget>
#include <QWidget>
#include <vector>

namespace fragtally::platform {

class TabSheet : public QWidget {
  Q_OBJECT

 public:
  explicit TabSheet(const QString& objectName, QWidget* parent = nullptr);

  // Places control below the controls added before, height pixels high.
  void AddTop(QWidget* control, int height);
  // Gives a control of this sheet a new height; the ones below move.
  void SetControlHeight(QWidget* control, int height);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void AlignControls();

  std::vector<std::pair<QWidget*, int>> controls_;
};

class PageControl : public QTabWidget {
  Q_OBJECT

 public:
  explicit PageControl(const QString& objectName, QWidget* parent = nullptr);

  // A new sheet at the end, its tab showing caption (plain text).
  TabSheet* AddSheet(const QString& objectName, const QString& caption);
};

}  // namespace fragtally::platform
