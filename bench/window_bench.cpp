// bench_window [RUNS]: the main window's start-up to the first shown game and
// one browse click, measured inside the program over the archive in the
// current directory (run with QT_QPA_PLATFORM=offscreen). Prints one line per
// figure, "what|median ms". Each start-up forgets the kept places of the
// archive's games, as a new process has none.

#include <QApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "files/archive_reader.h"
#include "common/file_io.h"
#include "main/form1.h"
#include "main/setup_form_dialog.h"
#include "platform/application.h"
#include "platform/window_font.h"
#include "settings/settings.h"
#include "setup/setup_form.h"

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  fragtally::platform::Application app(argc, argv);
  QApplication::setFont(fragtally::platform::WindowFont());

  // Settings in place, so that start-up shows the newest game rather than
  // the first run's setup dialog.
  fragtally::Settings settings{};
  static_cast<void>(fragtally::SetLogDirectory(settings, std::filesystem::current_path().string()));
  fragtally::SetPlayerName(settings, "Player");
  if (!fragtally::SettingsFile::InCurrentDirectory().SaveSettings(settings).ok()) {
    std::fprintf(stderr, "cannot write the settings file\n");
    return 1;
  }

  std::vector<double> startups;
  std::vector<double> clicks;
  for (int run = 0; run <= runs; ++run) {
    const Clock::time_point start = Clock::now();
    fragtally::TForm1 form(QStringList{});
    fragtally::TSetupForm setupForm(&form);
    fragtally::SetupFormDialog setupDialog(setupForm);
    form.SetSetupDialog(&setupDialog);
    form.show();
    form.FormActivate();
    QApplication::processEvents();  // painted
    const Clock::time_point shown = Clock::now();
    form.UpClick();
    QApplication::processEvents();
    const Clock::time_point clicked = Clock::now();
    if (run == 0) continue;  // warm-up
    startups.push_back(Milliseconds(shown - start));
    clicks.push_back(Milliseconds(clicked - shown));
  }
  std::printf("start-up to the first shown game|%.1f\n", Median(startups));
  std::printf("one browse click (Up)|%.1f\n", Median(clicks));
  return 0;
}
