#pragma once
// The one TSetupForm as the main window's setup dialog.

#include "main/form1.h"
#include "setup/setup_form.h"

namespace fragtally {

class SetupFormDialog : public SetupDialog {
 public:
  explicit SetupFormDialog(TSetupForm& form) : form_(form) {}
  bool Execute() override { return form_.Execute(); }
  void MarkFirstRun() override { form_.MarkFirstRun(); }
  bool StartedOnFoundGame() const override { return form_.startedOnFoundGame(); }
  const SettingsFile& File() const override { return form_.settingsFile(); }

 private:
  TSetupForm& form_;
};

}  // namespace fragtally
